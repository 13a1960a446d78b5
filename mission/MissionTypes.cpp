/*
 * Ties each mission component class to the name it is registered under, with the stealth types
 * registered first.
 */
#include "mission/MissionTypes.h"

#include "engine/scene/ComponentRegistry.h"
#include "mission/BossIndicator.h"
#include "mission/Quests.h"
#include "mission/UIManager.h"
#include "mission/enemy.h"
#include "stealth/StealthTypes.h"

void RegisterMissionTypes()
{
    RegisterStealthTypes();
    // Singleton looks this name up when it has to create the node itself, giving "[SINGLETON
    // UIManager]".
    engine::ComponentRegistry::Register<UIManager>("UIManager");
    engine::ComponentRegistry::Register<Quests>("Quests");
    engine::ComponentRegistry::Register<BossIndicator>("BossIndicator");
    engine::ComponentRegistry::Register<enemy>("enemy");
}
