/*
 * Ties each component class of the kit to the string name that scene files use for it. One
 * function does the work in two stages: first the type sets that the kit borrows from the mission
 * layer and the engine, then the kit's own classes. It keeps no state itself, so a repeated call
 * is as harmless as the registration calls it makes.
 */
#include "stealth/StealthTypes.h"

#include "engine/animation/AnimationComponent.h"
#include "engine/animation/Animator.h"
#include "engine/navigation/NavigationComponents.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/scene/ComponentRegistry.h"
#include "mission/effects/SceneEffectTypes.h"
#include "mission/input/MissionInputTypes.h"
#include "stealth/Hitmark.h"
#include "stealth/Vesk_AIBrain.h"
#include "stealth/Vesk_AIDisguise.h"
#include "stealth/Vesk_CameraReposition.h"
#include "stealth/Vesk_CameraRig.h"
#include "stealth/Vesk_CharacterHieght.h"
#include "stealth/Vesk_Controller.h"
#include "stealth/Vesk_Disguise.h"
#include "stealth/Vesk_DisplayHelp.h"
#include "stealth/Vesk_Door.h"
#include "stealth/Vesk_GameManager.h"
#include "stealth/Vesk_Health.h"
#include "stealth/Vesk_Inventory.h"
#include "stealth/Vesk_ItemAutoSel.h"
#include "stealth/Vesk_OutFit.h"
#include "stealth/Vesk_Ragdoll.h"
#include "stealth/Vesk_RestrictedArea.h"
#include "stealth/Vesk_UnlockDoor.h"
#include "stealth/Vesk_WeaponInfo.h"

void RegisterStealthTypes()
{
    // These sets cover types from outside the kit that its objects are authored with, such as
    // colliders, navigation agents and animators, so a caller needs no separate calls for them.
    RegisterMissionInputTypes();
    RegisterSceneEffectTypes();
    engine::RegisterPhysicsComponents();
    engine::RegisterNavigationComponents();
    engine::AnimationComponent::RegisterTypes();
    engine::Animator::RegisterTypes();
    // The string is the key and the template argument the class behind it. Renaming a class leaves
    // scene files readable as long as its string stays; changing a string, even the spelling of
    // "Vesk_CharacterHieght", cuts off the scenes that use it. A new component of the kit needs
    // its own line here.
    engine::ComponentRegistry::Register<Vesk_DisplayHelp>("Vesk_DisplayHelp");
    engine::ComponentRegistry::Register<Vesk_Controller>("Vesk_Controller");
    engine::ComponentRegistry::Register<Vesk_Health>("Vesk_Health");
    engine::ComponentRegistry::Register<Vesk_Ragdoll>("Vesk_Ragdoll");
    engine::ComponentRegistry::Register<Vesk_CharacterHieght>("Vesk_CharacterHieght");
    engine::ComponentRegistry::Register<Vesk_CameraRig>("Vesk_CameraRig");
    engine::ComponentRegistry::Register<Vesk_CameraReposition>("Vesk_CameraReposition");
    engine::ComponentRegistry::Register<Hitmark>("Hitmark");
    engine::ComponentRegistry::Register<Vesk_OutFit>("Vesk_OutFit");
    engine::ComponentRegistry::Register<Vesk_Disguise>("Vesk_Disguise");
    engine::ComponentRegistry::Register<Vesk_Door>("Vesk_Door");
    engine::ComponentRegistry::Register<Vesk_UnlockDoor>("Vesk_UnlockDoor");
    engine::ComponentRegistry::Register<Vesk_RestrictedArea>("Vesk_RestrictedArea");
    engine::ComponentRegistry::Register<Vesk_Inventory>("Vesk_Inventory");
    engine::ComponentRegistry::Register<Vesk_WeaponInfo>("Vesk_WeaponInfo");
    engine::ComponentRegistry::Register<Vesk_ItemAutoSel>("Vesk_ItemAutoSel");
    engine::ComponentRegistry::Register<Vesk_GameManager>("Vesk_GameManager");
    engine::ComponentRegistry::Register<Vesk_AIBrain>("Vesk_AIBrain");
    engine::ComponentRegistry::Register<Vesk_AIDisguise>("Vesk_AIDisguise");
}
