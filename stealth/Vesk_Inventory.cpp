/*
 * Decides which gun or tool the player carries, puts the item models in the hand or in storage,
 * and resolves shots. Each update turns the slot ids into CurrentItem, then settles Holster, then
 * places guns and tools by those two values. Firing is split: SetupWeapon() only sets the
 * animator's trigger, and the shot itself happens when the "FireWeapon" operation runs. The ids
 * are also written from outside by Vesk_GameManager, and Vesk_Door reads CurrentItem and Holster
 * to judge an unlock.
 */
#include "stealth/Vesk_Inventory.h"

#include "engine/animation/Animator.h"
#include "engine/core/Quat.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/AudioSource.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "mission/effects/SurfaceType.h"
#include "mission/input/MobileInputKeys.h"
#include "stealth/Hitmark.h"
#include "stealth/Vesk_Controller.h"
#include "stealth/Vesk_DisplayHelp.h"
#include "stealth/Vesk_GameManager.h"
#include "stealth/Vesk_Health.h"
#include "stealth/Vesk_UnlockDoor.h"
#include "stealth/Vesk_WeaponInfo.h"

void Vesk_Inventory::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("CurrentItem", &Vesk_Inventory::CurrentItem);
    a_fields.Add("SelectedSlot", &Vesk_Inventory::SelectedSlot);
    a_fields.Add("Holster", &Vesk_Inventory::Holster);
    a_fields.Add("WeaponSlotID", &Vesk_Inventory::WeaponSlotID);
    a_fields.Add("PrimaryGun", &Vesk_Inventory::PrimaryGun);
    a_fields.Add("SecondaryGun", &Vesk_Inventory::SecondaryGun);
    a_fields.Add("AccessToolSlotID", &Vesk_Inventory::AccessToolSlotID);
    a_fields.Add("AccessToolLockPick", &Vesk_Inventory::AccessToolLockPick);
    a_fields.Add("AccessToolKeyCard", &Vesk_Inventory::AccessToolKeyCard);
    a_fields.Add("AccessToolKey", &Vesk_Inventory::AccessToolKey);
    a_fields.Add("WeaponStorage", &Vesk_Inventory::WeaponStorage);
    a_fields.Add("WeaponHandPos", &Vesk_Inventory::WeaponHandPos);
    a_fields.Add("RiflePosition", &Vesk_Inventory::RiflePosition);
    a_fields.Add("AccessToolStorage", &Vesk_Inventory::AccessToolStorage);
    a_fields.Add("CastLayer", &Vesk_Inventory::CastLayer);
    a_fields.Add("hitEffect", &Vesk_Inventory::hitEffect);
    a_fields.Add("missEffect", &Vesk_Inventory::missEffect);
    a_fields.Add("BrickEffect", &Vesk_Inventory::BrickEffect);
    a_fields.Add("MetalEffect", &Vesk_Inventory::MetalEffect);
    a_fields.Add("woodEffect", &Vesk_Inventory::woodEffect);
    a_fields.Add("waterEffect", &Vesk_Inventory::waterEffect);
    a_fields.Add("glassEffect", &Vesk_Inventory::glassEffect);
    a_fields.Add("dirtEffect", &Vesk_Inventory::dirtEffect);
    a_fields.Add("missEffectDestroyTime", &Vesk_Inventory::missEffectDestroyTime);
    a_fields.Add("equipGun", &Vesk_Inventory::equipGun);
}

void Vesk_Inventory::OnCreate()
{
    controller = GetComponent<Vesk_Controller>();
    anim = GetComponent<engine::Animator>();
    displayHelp = GetWorld().FindFirst<Vesk_DisplayHelp>();
    RegisterOperation("FireWeapon", [this] { FireWeapon(); });
    RegisterOperation("SelectGun", [this](bool a_state) { SelectGun(a_state); });
    RegisterOperation("SelectPistol", [this](bool a_state) { SelectPistol(a_state); });
}

void Vesk_Inventory::OnUpdate()
{
    // The order matters: SetupWeapon() needs this frame's CurrentItem, and SetupAccessTools()
    // needs both that and the Holster value SetupWeapon() leaves. Swapped, items would be placed
    // by the previous frame's choice.
    Select();
    SetupWeapon();
    SetupAccessTools();
}

void Vesk_Inventory::Select()
{
    engine::Input* input = engine::Input::Of(GetWorld());
    // Without an input object the scroll reads 0, which leaves the ids alone while CurrentItem is
    // still refreshed from them.
    const float scroll = input != nullptr ? input->GetAxis("Mouse ScrollWheel") : 0.0f;
    // The rules run one after the other on purpose: in the frame of a change the later wins.
    if (SelectedSlot == 0)
    {
        if (WeaponSlotID == 0)
        {
            // Scrolling up from 0 sets the id to 1, so the next test also runs and the frame ends
            // on SecondaryGun.
            WeaponSlotID = scroll > 0.0f ? 1 : WeaponSlotID;
            CurrentItem = PrimaryGun;
        }
        if (WeaponSlotID == 1)
        {
            // Scrolling down sets the id to 0 but still picks SecondaryGun for this frame;
            // PrimaryGun follows on the next update.
            WeaponSlotID = scroll < 0.0f ? 0 : WeaponSlotID;
            CurrentItem = SecondaryGun;
        }
    }
    else if (SelectedSlot == 1)
    {
        if (AccessToolSlotID == 0)
        {
            AccessToolSlotID = scroll > 0.0f ? 1 : AccessToolSlotID;
            CurrentItem = AccessToolLockPick;
        }
        if (AccessToolSlotID == 1)
        {
            // Upward changes carry on through the tests below: from id 0 one frame of upward
            // scroll sets 1 above, 2 here, and ends on AccessToolKey. Downward ones move a single
            // id per frame: 2 becomes 1, and the next frame starts from there.
            AccessToolSlotID = scroll < 0.0f ? 0 : (scroll > 0.0f ? 2 : AccessToolSlotID);
            CurrentItem = AccessToolKeyCard;
        }
        if (AccessToolSlotID == 2)
        {
            AccessToolSlotID = scroll < 0.0f ? 1 : AccessToolSlotID;
            CurrentItem = AccessToolKey;
        }
    }
}

void Vesk_Inventory::SetupWeapon()
{
    engine::Node* current = CurrentItem.Get();
    if (current != nullptr)
    {
        engine::Input* input = engine::Input::Of(GetWorld());
        // equipGun acts like one press of the button. It is read only while there is a current
        // item, so a request made without one waits until an item is set.
        if ((input != nullptr && input->GetButtonDown("Holster")) || equipGun)
        {
            if (engine::Animator* animator = anim.Get())
            {
                animator->SetTrigger("Holster");
            }
            // Cleared with the toggle; left set, it would flip Holster on every update.
            equipGun = false;
            Holster = !Holster;
            if (Vesk_DisplayHelp* help = displayHelp.Get())
            {
                help->EnableDisable_ShootButton(Holster);
                help->EnableDisable_AimButton(Holster);
            }
        }
        MobileInputKeys* keys = MobileInputKeys::Instance(GetWorld());
        // The Vesk_WeaponInfo test keeps a tool in hand from firing. The latch is cleared only
        // when a drawn gun takes the press, so one press sets "Fire" once.
        if (current->GetComponent<Vesk_WeaponInfo>() != nullptr && Holster && keys != nullptr && keys->shootPressed)
        {
            keys->shootPressed = false;
            if (engine::Animator* animator = anim.Get())
            {
                animator->SetTrigger("Fire");
            }
        }
    }
    else
    {
        // With nothing current there is nothing to draw, and a stale true would put the next item
        // straight into the hand.
        Holster = false;
    }

    Vesk_Controller* player = controller.Get();
    engine::Node* pistol = PrimaryGun.Get();
    engine::Node* rifle = SecondaryGun.Get();
    // Taken after the toggle above, so a draw or holster shows in the same frame.
    const bool drawn = Holster;
    if (SelectedSlot != 0)
    {
        if (pistol != nullptr)
        {
            // The pistol is hidden in storage, so its pose is left alone; the rifle below stays
            // visible at its own place and does get its pose reset.
            Place(*pistol, WeaponStorage.Get(), false, false);
        }
        if (rifle != nullptr)
        {
            Place(*rifle, RiflePosition.Get(), true);
        }
    }
    else
    {
        if (pistol != nullptr)
        {
            const bool selected = pistol == current;
            if (selected && player != nullptr)
            {
                player->WeaponID = 0.0f;
            }
            // The pistol is visible only in the hand, whereas the rifle further down is always
            // shown and just changes its parent.
            const bool inHand = selected && drawn;
            Place(*pistol, inHand ? WeaponHandPos.Get() : WeaponStorage.Get(), inHand);
        }
        if (rifle != nullptr)
        {
            const bool selected = rifle == current;
            if (selected && player != nullptr)
            {
                // A holstered rifle gives 0, the same value as the pistol, so 1 reaches the
                // controller only while the rifle is drawn.
                player->WeaponID = drawn ? 1.0f : 0.0f;
            }
            Place(*rifle, selected && drawn ? WeaponHandPos.Get() : RiflePosition.Get(), true);
        }
    }
    for (engine::Node* gun : {pistol, rifle})
    {
        if (gun != nullptr)
        {
            ClaimForPlayer(*gun);
        }
    }
}

void Vesk_Inventory::SetupAccessTools()
{
    if (SelectedSlot == 1)
    {
        if (Vesk_Controller* player = controller.Get())
        {
            // SetupWeapon() does not write WeaponID while the tool slot is selected, so without
            // this a drawn rifle's 1 would remain.
            player->WeaponID = 0.0f;
        }
    }
    for (engine::Node* tool : {AccessToolLockPick.Get(), AccessToolKeyCard.Get(), AccessToolKey.Get()})
    {
        if (tool == nullptr)
        {
            continue;
        }
        // All three conditions must hold, so at most the selected tool is in the hand. With the
        // key current and drawn, the lock pick and key card go to AccessToolStorage and are
        // switched off.
        const bool inHand = SelectedSlot == 1 && tool == CurrentItem.Get() && Holster;
        Place(*tool, inHand ? WeaponHandPos.Get() : AccessToolStorage.Get(), inHand);
        ClaimForPlayer(*tool);
    }
}

// Moves an item under a_place and shows or hides it. Safe to repeat every frame, since parent and
// active state are touched only when they differ.
void Vesk_Inventory::Place(engine::Node& a_item, engine::Node* a_place, bool a_shown, bool a_resetPose)
{
    // Re-parenting every frame would reorder the place's children each time: only on a change.
    if (a_item.Parent() != a_place)
    {
        a_item.SetParent(a_place, true);
    }
    // Done on every call, not just after a move, so the item stays aligned with its place even if
    // something shifted it.
    if (a_resetPose)
    {
        a_item.SetLocalPosition(engine::Vec3::Zero());
        a_item.SetLocalRotation(engine::Quat::Identity());
    }
    if (a_item.ActiveSelf() != a_shown)
    {
        a_item.SetActive(a_shown);
    }
}

void Vesk_Inventory::ClaimForPlayer(engine::Node& a_item)
{
    // Only an item without a valid User is claimed; one that already has a user keeps it.
    if (Vesk_WeaponInfo* gun = a_item.GetComponent<Vesk_WeaponInfo>(); gun != nullptr && !gun->User.IsValid())
    {
        gun->User = &GetNode();
    }
    if (Vesk_UnlockDoor* tool = a_item.GetComponent<Vesk_UnlockDoor>(); tool != nullptr && !tool->User.IsValid())
    {
        tool->User = &GetNode();
    }
}

void Vesk_Inventory::FireWeapon()
{
    // The shot event comes some time after "Fire": by then the current item may be a tool or
    // none, and then there is nothing to fire.
    const engine::Node* item = CurrentItem.Get();
    Vesk_WeaponInfo* gun = item != nullptr ? item->GetComponent<Vesk_WeaponInfo>() : nullptr;
    if (gun == nullptr)
    {
        return;
    }
    engine::World& world = GetWorld();
    const engine::Vec3 shooter = GetNode().Position();
    // Returns before the flash and the decrement, so an empty gun only clicks and AmmoLeft does
    // not go below 0 here.
    if (gun->AmmoLeft <= 0)
    {
        engine::AudioSource::PlayClipAtPoint(world, gun->EmptyShot, shooter, k_shotVolume);
        return;
    }
    if (engine::ParticleSystem* flash = gun->Muzzle.Get())
    {
        flash->Emit(1);
    }
    // Spent before the ray is cast, so a shot that hits nothing costs a round as well. With
    // AmmoLeft 1 this shot leaves 0 and the next call plays EmptyShot.
    --gun->AmmoLeft;
    engine::AudioSource::PlayClipAtPoint(world, gun->gunShot, shooter, k_shotVolume);

    const engine::Node* muzzle = gun->bulletspawn.Get();
    engine::PhysicsWorld* physics = engine::PhysicsWorld::Of(world);
    engine::RaycastHit hit;
    // The null tests must stay ahead of the cast, which uses both pointers; hit is read only after
    // the cast reports true.
    if (muzzle == nullptr || physics == nullptr ||
        !physics->Raycast(muzzle->Position(), muzzle->Forward(), hit, k_shotRange, CastLayer))
    {
        return;
    }
    engine::Node& hitNode = *hit.node;
    if (const Hitmark* box = hitNode.GetComponent<Hitmark>())
    {
        Vesk_Health* health = box->HealthScript.Get();
        // Compared by node, so any hit box linked to the shooter's own Vesk_Health is ignored. The
        // round is already spent by then.
        if (health != nullptr && &health->GetNode() == &GetNode())
        {
            return;  // the shooter's own hit box
        }
        if (hitEffect)
        {
            hitEffect->Instantiate(world, hit.point, GetNode().Rotation(), &hitNode);
        }
        // A dead character still gets the hit effect but takes no more damage.
        if (health != nullptr && health->Alive)
        {
            damage = gun->Damage;
            // DamageMultiplier is added, not multiplied: a Damage of 20 and a value of 15 take 35
            // health. The damage field keeps just the gun's 20.
            health->TakeDamage(gun->Damage + box->DamageMultiplier);
        }
        // Hit boxes end here, so characters get neither the push nor a surface effect.
        return;
    }
    if (hit.body != nullptr && !hit.body->IsKinematic())
    {
        // The direction runs from the shooter's node to the hit node's position, not along the
        // ray. Normalising makes the force independent of distance: a node 5 units straight ahead
        // gets the same push as one at 50.
        hit.body->AddForce((hitNode.Position() - shooter).Normalized() * k_pushForce);
    }
    // Stays in use when the hit node has no SurfaceType or its value matches no case. A pointer is
    // enough, as it refers to a member and avoids copying the shared_ptr.
    const std::shared_ptr<engine::Template>* effect = &missEffect;
    if (const SurfaceType* surface = hitNode.GetComponent<SurfaceType>())
    {
        switch (surface->TypeOfSurface)
        {
            case Surface::metal: effect = &MetalEffect; break;
            case Surface::wood: effect = &woodEffect; break;
            case Surface::brick: effect = &BrickEffect; break;
            case Surface::water: effect = &waterEffect; break;
            case Surface::glass: effect = &glassEffect; break;
            case Surface::dirt: effect = &dirtEffect; break;
        }
    }
    // An effect that was not assigned is skipped, without falling back to missEffect.
    if (*effect)
    {
        // The offset along the surface normal separates the effect from the surface it marks.
        const engine::Vec3 at = hit.point + hit.normal * k_effectLift;
        if (engine::Node* spawned = (*effect)->Instantiate(world, at, engine::Quat::LookRotation(hit.normal), &hitNode))
        {
            // The delay gives each surface effect a limited life, so repeated shots do not pile up
            // nodes.
            spawned->Destroy(missEffectDestroyTime);
        }
    }
}

void Vesk_Inventory::SelectGun(bool state)
{
    (void)state;
    // Only a request: the next SetupWeapon() with a current item flips Holster, so calling this
    // with an item already drawn puts it away.
    equipGun = true;
    if (Vesk_GameManager* manager = Vesk_GameManager::Instance(GetWorld()))
    {
        // OpenInventory() toggles, so this closes the wheel when it is open.
        manager->OpenInventory();
    }
}

void Vesk_Inventory::SelectPistol(bool state)
{
    (void)state;
    CurrentItem = PrimaryGun;
}
