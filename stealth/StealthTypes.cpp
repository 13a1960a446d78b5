#include "stealth/StealthTypes.h"

#include "engine/animation/Animator.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/scene/ComponentRegistry.h"
#include "mission/input/MissionInputTypes.h"
#include "stealth/Vesk_CameraReposition.h"
#include "stealth/Vesk_CameraRig.h"
#include "stealth/Vesk_CharacterHieght.h"
#include "stealth/Vesk_Controller.h"
#include "stealth/Vesk_DisplayHelp.h"
#include "stealth/Vesk_Health.h"
#include "stealth/Vesk_Ragdoll.h"

void RegisterStealthTypes()
{
    RegisterMissionInputTypes();
    engine::RegisterPhysicsComponents();
    engine::Animator::RegisterTypes();
    engine::ComponentRegistry::Register<Vesk_DisplayHelp>("Vesk_DisplayHelp");
    engine::ComponentRegistry::Register<Vesk_Controller>("Vesk_Controller");
    engine::ComponentRegistry::Register<Vesk_Health>("Vesk_Health");
    engine::ComponentRegistry::Register<Vesk_Ragdoll>("Vesk_Ragdoll");
    engine::ComponentRegistry::Register<Vesk_CharacterHieght>("Vesk_CharacterHieght");
    engine::ComponentRegistry::Register<Vesk_CameraRig>("Vesk_CameraRig");
    engine::ComponentRegistry::Register<Vesk_CameraReposition>("Vesk_CameraReposition");
}
