#include "stealth/StealthTypes.h"

#include "engine/scene/ComponentRegistry.h"
#include "mission/input/MissionInputTypes.h"
#include "stealth/Vesk_DisplayHelp.h"

void RegisterStealthTypes()
{
    RegisterMissionInputTypes();
    engine::ComponentRegistry::Register<Vesk_DisplayHelp>("Vesk_DisplayHelp");
}
