#pragma once
// The player's inventory: at most a pistol, a rifle and three access tools. Selects the current
// item, draws and puts it away, places the items on the body and fires the drawn gun.
//
// On creation: the player's Vesk_Controller and Animator and the scene's Vesk_DisplayHelp;
// registers the operations "FireWeapon" (the shot event of the firing animation), "SelectGun"
// and "SelectPistol" (touch controls).
// Each frame, in order:
//   1. selection by the "Mouse ScrollWheel" axis (up positive): in wheel slot 0 the scroll moves
//      WeaponSlotID between the pistol (0) and the rifle (1), in slot 1 AccessToolSlotID among
//      lock pick (0), key card (1) and key (2), and CurrentItem follows (none for an empty slot);
//      the rules run in order, so in the frame of a change the later one wins. Slot 2 keeps the
//      current item;
//   2. SetupWeapon(): with a current item, the "Holster" button or equipGun toggles Holster
//      (trigger "Holster"; the shoot and aim touch buttons are on exactly while drawn); a drawn
//      current gun with the shootPressed latch set clears it and sets the trigger "Fire".
//      Without a current item Holster is false. Then the guns are placed: outside wheel slot 0
//      the pistol is hidden in WeaponStorage and the rifle shown on RiflePosition; in slot 0
//      the current, drawn gun is shown in WeaponHandPos (the controller's WeaponID 0 for the
//      pistol, 1 for the rifle), a current undrawn rifle sits on RiflePosition with WeaponID 0,
//      and the rest is stowed (pistol hidden in WeaponStorage, rifle shown on RiflePosition).
//      Each carried gun without a User gets the player's node as User;
//   3. access tools: in slot 1 WeaponID = 0 and the current, drawn tool is shown in
//      WeaponHandPos; every other tool (all of them outside slot 1) is hidden in
//      AccessToolStorage. Each carried tool without a User gets the player's node.
// Placing re-parents the item and resets its local pose, except the pistol stowed outside slot 0,
// which keeps its world pose. Shown / hidden is the item node's active state.
// FireWeapon(): with w the current item's Vesk_WeaponInfo (no current gun: nothing). Empty
// magazine: EmptyShot plays at the player at volume 0.9, nothing else. Otherwise one muzzle
// particle, one cartridge, gunShot at the player at 0.9, and a ray from bulletspawn along its
// forward axis, 1000 m, against CastLayer:
//   - a hit box (Hitmark) of another character: hitEffect spawned at the hit point with the
//     player's rotation under the hit node (never removed); a live character takes Damage +
//     DamageMultiplier (damage = Damage). A hit on the player's own hit box does nothing;
//   - anything else: a dynamic body is pushed with 500 N along the unit vector from the player
//     to the hit node, and the surface's effect (SurfaceType on the hit collider's node, else
//     missEffect) is spawned 0.01 m off the surface facing along the normal, under the hit node,
//     and destroyed after missEffectDestroyTime.
// SelectGun(state): equipGun = true and the scene's Vesk_GameManager opens or closes the weapon
// wheel. SelectPistol(state): CurrentItem = PrimaryGun. Both ignore state.
//
// Main thread only.

#include <cstdint>
#include <memory>

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Template.h"
#include "mission/input/IInventoryControls.h"

namespace engine
{
class Animator;
}  // namespace engine
class Vesk_Controller;
class Vesk_DisplayHelp;

class Vesk_Inventory : public engine::Component, public IInventoryControls
{
public:
    static constexpr float k_shotRange = 1000.0f;    // metres
    static constexpr float k_pushForce = 500.0f;     // newtons
    static constexpr float k_shotVolume = 0.9f;
    static constexpr float k_effectLift = 0.01f;     // metres off the hit surface

    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnUpdate() override;

    void FireWeapon();
    void SelectGun(bool state) override;
    void SelectPistol(bool state) override;
    void SetupWeapon() override;

    engine::Handle<engine::Node> CurrentItem;
    int SelectedSlot = 0;
    bool Holster = false;
    int WeaponSlotID = 0;
    engine::Handle<engine::Node> PrimaryGun;
    engine::Handle<engine::Node> SecondaryGun;
    int AccessToolSlotID = 0;
    engine::Handle<engine::Node> AccessToolLockPick;
    engine::Handle<engine::Node> AccessToolKeyCard;
    engine::Handle<engine::Node> AccessToolKey;
    engine::Handle<engine::Node> WeaponStorage;
    engine::Handle<engine::Node> WeaponHandPos;
    engine::Handle<engine::Node> RiflePosition;
    engine::Handle<engine::Node> AccessToolStorage;
    std::uint32_t CastLayer = 0;
    float damage = 0.0f;
    std::shared_ptr<engine::Template> hitEffect;
    std::shared_ptr<engine::Template> missEffect;
    std::shared_ptr<engine::Template> BrickEffect;
    std::shared_ptr<engine::Template> MetalEffect;
    std::shared_ptr<engine::Template> woodEffect;
    std::shared_ptr<engine::Template> waterEffect;
    std::shared_ptr<engine::Template> glassEffect;
    std::shared_ptr<engine::Template> dirtEffect;
    float missEffectDestroyTime = 1.0f;  // seconds
    bool equipGun = false;

    engine::Handle<Vesk_Controller> controller;
    engine::Handle<engine::Animator> anim;
    engine::Handle<Vesk_DisplayHelp> displayHelp;

private:
    void Select();
    void SetupAccessTools();
    // Puts a carried item under a_place and shows or hides it; a_resetPose zeroes its local pose.
    void Place(engine::Node& a_item, engine::Node* a_place, bool a_shown, bool a_resetPose = true);
    void ClaimForPlayer(engine::Node& a_item);
};
