/*
 * Turns player input into movement state, body rotation, takedowns, body dragging, item pickup and
 * parkour, and hands the result to the animator, which plays the matching clips. The frame update
 * reads input first, then handles nearby guards and items, then parkour and aiming; gravity,
 * parameter writes and target matching follow even while input is off. The steps talk through
 * member state such as Aim, DragBody, Sprint, ParkourID and m_Target, so their order decides
 * whether a value is from this frame or the last. After the animation pass the spine is bent
 * toward the aim point.
 */
#include "stealth/Vesk_Controller.h"

#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/core/Quat.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Joystick.h"
#include "mission/input/MobileInputKeys.h"
#include "stealth/Vesk_AIBrain.h"
#include "stealth/Vesk_CharacterHieght.h"
#include "stealth/Vesk_DisplayHelp.h"
#include "stealth/Vesk_GameManager.h"
#include "stealth/Vesk_Health.h"
#include "stealth/Vesk_Inventory.h"
#include "stealth/Vesk_ItemAutoSel.h"
#include "stealth/Vesk_Ragdoll.h"
#include "stealth/Vesk_UnlockDoor.h"
#include "stealth/Vesk_WeaponInfo.h"

namespace
{
using engine::Quat;
using engine::Vec3;

// The yaw part of the look rotation of a direction: its x and z components zeroed, renormalised.
Quat YawLook(const Vec3& a_direction)
{
    const Quat look = Quat::LookRotation(a_direction);
    // Dropping x and z shortens the quaternion, so it is scaled back to unit length: y 0.36 and w
    // 0.48 have length 0.6 and become 0.6 and 0.8. If both are zero no yaw is left, and identity
    // avoids a division by zero.
    const Quat yaw{0.0f, look.y, 0.0f, look.w};
    const float length = std::sqrt(yaw.y * yaw.y + yaw.w * yaw.w);
    return length > 0.0f ? Quat{0.0f, yaw.y / length, 0.0f, yaw.w / length} : Quat::Identity();
}

// Rotations that are the same up to rounding (how "the candidate differs" is decided).
bool SameRotation(const Quat& a_a, const Quat& a_b)
{
    // The dot product of unit quaternions is the cosine of half the angle between them, so this
    // limit treats turns below roughly 0.16 degrees as none.
    return Dot(a_a, a_b) > 0.999999f;
}

// The unsigned angle from a_forward to a_direction, negative when a_direction lies to the left;
// a_cross receives the cross product that signs it.
float SignedTurn(const Vec3& a_forward, const Vec3& a_direction, Vec3& a_cross)
{
    // With forward (0, 0, 1) and direction (-1, 0, 0) the cross product's y is -1, which gives
    // -90; direction (1, 0, 0) gives +90. Directly ahead or behind y is 0 and the angle stays
    // positive.
    a_cross = Cross(a_forward, a_direction);
    const float angle = engine::Angle(a_forward, a_direction);
    return a_cross.y < 0.0f ? -angle : angle;
}
}  // namespace

void OtherSettings::DescribeFields(engine::RecordFields<OtherSettings>& a_fields)
{
    a_fields.Add("lookSpeed", &OtherSettings::lookSpeed);
    a_fields.Add("lookDistance", &OtherSettings::lookDistance);
}

void Vesk_Controller::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("GetInput", &Vesk_Controller::GetInput);
    a_fields.Add("spine", &Vesk_Controller::spine);
    a_fields.Add("aimingZ", &Vesk_Controller::aimingZ);
    a_fields.Add("aimingY", &Vesk_Controller::aimingY);
    a_fields.Add("aimingX", &Vesk_Controller::aimingX);
    a_fields.Add("aimingZR", &Vesk_Controller::aimingZR);
    a_fields.Add("aimingYR", &Vesk_Controller::aimingYR);
    a_fields.Add("aimingXR", &Vesk_Controller::aimingXR);
    a_fields.Add("point", &Vesk_Controller::point);
    a_fields.Add("other", &Vesk_Controller::other);
    a_fields.Add("Mcamera", &Vesk_Controller::Mcamera);
    a_fields.Add("MCameraPivot", &Vesk_Controller::MCameraPivot);
    a_fields.Add("HandGrabber", &Vesk_Controller::HandGrabber);
    a_fields.Add("target", &Vesk_Controller::target);
    a_fields.Add("ParkourDetector", &Vesk_Controller::ParkourDetector);
    a_fields.Add("ParkourDetectorTop", &Vesk_Controller::ParkourDetectorTop);
    a_fields.Add("ParkourDetectorDense", &Vesk_Controller::ParkourDetectorDense);
    a_fields.Add("ParkourDetectorStep", &Vesk_Controller::ParkourDetectorStep);
    a_fields.Add("ParkourDetectorJump", &Vesk_Controller::ParkourDetectorJump);
    a_fields.Add("prkrdtector", &Vesk_Controller::prkrdtector);
    a_fields.Add("gravity", &Vesk_Controller::gravity);
    a_fields.Add("Aim", &Vesk_Controller::Aim);
}

// Components on this node are looked up once, and the help display is taken from the manager's
// node. A manager that is already set is kept. Lookups may come back empty, so the methods below
// test the handles before use.
void Vesk_Controller::OnCreate()
{
    anim = GetComponent<engine::Animator>();
    CH_SCRPT = GetComponent<Vesk_CharacterHieght>();
    Health_script = GetComponent<Vesk_Health>();
    VeskInventory = GetComponent<Vesk_Inventory>();
    if (VeskManager.Get() == nullptr)
    {
        VeskManager = Vesk_GameManager::Instance(GetWorld());
    }
    if (Vesk_GameManager* manager = VeskManager.Get())
    {
        VeskDisplayHelp = manager->GetComponent<Vesk_DisplayHelp>();
    }
}

// With GetInput off, Speed, Dir, Aim, Crouch and the parkour flags keep their last values, and
// those values still go to the animator. Code that switches input off in mid-stride has to clear
// what should stop.
void Vesk_Controller::OnUpdate()
{
    engine::World& world = GetWorld();
    engine::Input* input = engine::Input::Of(world);
    const float dt = GetTime().DeltaTime();
    if (input != nullptr && input->GetKeyDown(engine::EKey::M))
    {
        world.RequestSceneLoad(0);
    }
    if (GetInput)
    {
        float v = 0.0f;
        float h = 0.0f;
        // Both axes come from one source: an on-screen stick, even at rest, shuts out the input
        // axes.
        if (const engine::Joystick* stick = engine::Joystick::Current(world))
        {
            v = stick->Vertical();
            h = stick->Horizontal();
        }
        else if (input != nullptr)
        {
            // No on-screen stick: the stick's fallback axes.
            v = input->GetAxis("Vertical");
            h = input->GetAxis("Horizontal");
        }
        InputControls(v, h);
        CharacterLook(v, h, dt);
        // Runs before the DragBody tests below, so grabbing a body blocks parkour and aiming in
        // the same frame.
        NearGuyCheck(dt);
        NearItemCheck();
        if (!DragBody)
        {
            // Acts on the flags that ParkourDetection left in the previous frame, since detection
            // runs after it. While a body is dragged neither runs, and the flags, DisableSprint
            // among them, stay as they were.
            ParkourSystem();
            ParkourDetection();
        }
        const Vesk_Inventory* inventory = VeskInventory.Get();
        const engine::Node* item = inventory != nullptr ? inventory->CurrentItem.Get() : nullptr;
        // Aiming needs an item with weapon info in hand, no dragged body, and Holster true.
        // Takedown and dragging set Holster to false, which therefore ends aiming here in the same
        // frame.
        if (item != nullptr && !DragBody && item->GetComponent<Vesk_WeaponInfo>() != nullptr && inventory->Holster)
        {
            AimToggle();
        }
        else
        {
            Aim = false;
        }
    }
    // From here on the steps do not depend on GetInput, so a character without control still falls
    // and animates.
    GroundedCheck(dt);
    IdleTurnMeasure(dt);
    WriteAnimatorParameters(dt);
    MatchTargets();
}

void Vesk_Controller::InputControls(float a_v, float a_h)
{
    // Aiming keeps forward and sideways apart because the body faces the camera and strafes: v 0.5
    // and h -1 while sprinting give Speed 1 and Dir -2. Otherwise the body turns toward the stick,
    // so one magnitude is enough, and even a deflection of 0.1 gives a Speed of 1.
    if (Aim)
    {
        const float boost = Sprint ? 2.0f : 1.0f;
        Speed = a_v * boost;
        Dir = a_h * boost;
    }
    else
    {
        if (a_v > 0.0f || a_h > 0.0f)
        {
            allDir = Sprint ? 2.0f : 1.0f;
        }
        if (a_v < 0.0f || a_h < 0.0f)
        {
            allDir = Sprint ? 2.0f : 1.0f;
        }
        if (a_v == 0.0f && a_h == 0.0f)
        {
            allDir = 0.0f;
        }
        Speed = allDir;
        Dir = 0.0f;
    }
    // Set after Speed has been worked out, so sprinting takes effect one frame later. Only the
    // forward axis counts: a full sideways push does not sprint.
    Sprint = !DisableSprint && a_v > 0.8f;
    engine::Input* input = engine::Input::Of(GetWorld());
    if (input != nullptr && input->GetButtonDown("Crouch"))
    {
        Crouch = !Crouch;
    }
}

void Vesk_Controller::CharacterLook(float a_v, float a_h, float a_dt)
{
    engine::Node& self = GetNode();
    if (Aim)
    {
        other.lookSpeed = 30.0f;
        const engine::Node* pivot = MCameraPivot.Get();
        if (pivot == nullptr)
        {
            return;
        }
        // The goal is a point lookDistance ahead of the camera pivot, taken relative to the body,
        // so the body faces the spot the camera looks at although the two stand apart.
        const Vec3 desired = pivot->Position() + pivot->Forward() * other.lookDistance - self.Position();
        // At dt 0.02 a lookSpeed of 30 covers 0.6 of the remaining turn in a frame, against 0.1 at
        // the walking speed of 5.
        self.SetRotation(engine::Lerp(self.Rotation(), YawLook(desired), a_dt * other.lookSpeed));
        return;
    }
    other.lookSpeed = 5.0f;
    const engine::Camera* camera = Mcamera.Get();
    // Leaves before Turn is written, so the last measured turn stays in force without stick input.
    if ((a_v == 0.0f && a_h == 0.0f) || camera == nullptr)
    {
        return;
    }
    const engine::Node& view = camera->GetNode();
    // Stick input is read relative to the camera: h 1 with v 0 heads to the right of the view. The
    // camera's pitch is still in this vector, and YawLook takes it out for the rotation.
    const Vec3 d = view.Right() * a_h + view.Forward() * a_v;
    const Quat candidate = engine::Slerp(self.Rotation(), YawLook(d), a_dt * other.lookSpeed);
    // Measured against the full direction d, not the eased candidate, so the animator gets the
    // whole turn still to make. The candidate serves only to tell whether there is a turn at all.
    Turn = SameRotation(candidate, self.Rotation()) ? 0.0f : SignedTurn(self.Forward(), d, cross);
    // Outside the "Movement" state the body is not rotated here, which leaves its heading to the
    // playing clip; Turn is still updated.
    if (CurrentStateIs("Movement"))
    {
        self.SetRotation(candidate);
    }
}

// Sorts the frame into three cases: no guard or aiming, a guard gone limp, and a guard still
// standing. Each one also switches off the prompts or buttons of the others, so stale ones do not
// linger.
void Vesk_Controller::NearGuyCheck(float a_dt)
{
    Vesk_DisplayHelp* help = VeskDisplayHelp.Get();
    MobileInputKeys* keys = MobileInputKeys::Instance(GetWorld());
    engine::Input* input = engine::Input::Of(GetWorld());
    const auto pressed = [&](const char* a_button, bool MobileInputKeys::*a_latch)
    { return (input != nullptr && input->GetButtonDown(a_button)) || (keys != nullptr && keys->*a_latch); };
    engine::Node* guard = AutoTarget.Get();
    // Raising the weapon or losing the guard also lets go of a dragged body, so the hand joint and
    // DragBody are cleared together.
    if (guard == nullptr || Aim)
    {
        if (help != nullptr)
        {
            help->Hide_DragBody();
            help->EnableDisable_DragBodyButton(false);
            help->Hide_KnockOut();
            help->EnableDisable_KnockOutButton(false);
        }
        if (engine::Joint* hand = HandGrabber.Get())
        {
            hand->SetConnectedBody(nullptr);
        }
        DragBody = false;
        return;
    }
    const Vesk_Ragdoll* ragdoll = guard->GetComponent<Vesk_Ragdoll>();
    if (ragdoll != nullptr && ragdoll->Ragdoll)
    {
        if (help != nullptr)
        {
            help->Hide_KnockOut();
            help->EnableDisable_KnockOutButton(false);
        }
        if (!DragBody)
        {
            if (help != nullptr)
            {
                help->Show_DragBody(guard->Position(), "Drag Body");
                help->EnableDisable_DragBodyButton(true);
            }
            if (pressed("DragBody", &MobileInputKeys::dragbodyPressed))
            {
                DragBodyAction(true, guard);
            }
        }
        else
        {
            // Repeated on each frame of the drag, so a weapon drawn meanwhile is put down again.
            if (Vesk_Inventory* inventory = VeskInventory.Get())
            {
                inventory->Holster = false;
            }
            const Vec3 from = guard->Position();
            // Closes a share of the gap to the player per frame, a tenth at dt 0.02. The clamp
            // stops the body from overshooting when a frame lasts longer than 0.2 s.
            guard->SetPosition(from + (GetNode().Position() - from) * engine::Clamp01(a_dt * 5.0f));
            if (help != nullptr)
            {
                help->Show_DragBody(guard->Position(), "Drop Body");
                help->EnableDisable_DragBodyButton(true);
            }
            if (pressed("DragBody", &MobileInputKeys::dragbodyPressed))
            {
                DragBodyAction(false, nullptr);
            }
        }
        return;
    }
    // The player's offset along the guard's facing: for a guard at the origin looking along +z, a
    // player at z 2 gives 2 (in front) and one at z -2 gives -2 (behind).
    const float dot = Dot(GetNode().Position() - guard->Position(), guard->Forward());
    // AnimatorFloat yields 0 without a usable animator, so the takedown is offered then as well.
    // NearItemCheck uses the same parameter as its gate.
    if (AnimatorFloat("BZWep") == 0.0f)
    {
        if (help != nullptr)
        {
            help->EnableDisable_KnockOutButton(true);
        }
        if (pressed("Melee", &MobileInputKeys::knockoutPressed))
        {
            MeleeAttack(dot);
        }
    }
    if (help != nullptr)
    {
        help->EnableDisable_DragBodyButton(false);
    }
    // Dragging applies to limp guards, so a standing one ends the drag and frees the hand joint,
    // on every frame spent in this case.
    DragBodyAction(false, nullptr);
}

// Changes the drag flag and the hand joint together, so they cannot disagree. A null target, or
// one without a ragdoll, leaves the joint with no connected body. The button goes off here, and
// NearGuyCheck lights it again on the next frame if it still applies.
void Vesk_Controller::DragBodyAction(bool a_state, engine::Node* a_target)
{
    DragBody = a_state;
    if (engine::Joint* hand = HandGrabber.Get())
    {
        const Vesk_Ragdoll* ragdoll = a_target != nullptr ? a_target->GetComponent<Vesk_Ragdoll>() : nullptr;
        hand->SetConnectedBody(ragdoll != nullptr ? ragdoll->GrabBone.Get() : nullptr);
    }
    if (Vesk_DisplayHelp* help = VeskDisplayHelp.Get())
    {
        help->EnableDisable_DragBodyButton(false);
    }
}

void Vesk_Controller::MeleeAttack(float a_dot)
{
    if (Vesk_Inventory* inventory = VeskInventory.Get())
    {
        inventory->Holster = false;
    }
    // One id goes to both animators so that the two clips pair up: 0 from behind, 1 from the front
    // or exactly side-on. MatchTargets reads it back to pick the mark on the guard.
    const float id = a_dot < 0.0f ? 0.0f : 1.0f;
    if (engine::Animator* animator = anim.Get(); animator != nullptr && animator->Controller() != nullptr)
    {
        animator->SetTrigger("Subdue");
        animator->SetFloat("TakeDownID", id);
    }
    if (engine::Node* guard = AutoTarget.Get())
    {
        if (engine::Animator* guardAnimator = guard->GetComponent<engine::Animator>();
            guardAnimator != nullptr && guardAnimator->Controller() != nullptr)
        {
            guardAnimator->SetTrigger("Subdued");
            guardAnimator->SetBool("TakedDown", true);
            guardAnimator->SetFloat("TakeDownID", id);
        }
    }
    MobileInputKeys* keys = MobileInputKeys::Instance(GetWorld());
    if (keys != nullptr)
    {
        // The touch latch is cleared once used, otherwise a single tap would fire the takedown
        // again.
        keys->knockoutPressed = false;
    }
    engine::Log::Info(std::string("KNOCKOUT - ") + (keys != nullptr && keys->knockoutPressed ? "True" : "False"));
    if (Vesk_DisplayHelp* help = VeskDisplayHelp.Get())
    {
        help->EnableDisable_KnockOutButton(false);
    }
}

void Vesk_Controller::NearItemCheck()
{
    engine::Node* item = AutoItem.Get();
    Vesk_Inventory* inventory = VeskInventory.Get();
    // A non-zero "BZWep" blocks pickups just like a missing item, and the prompt is taken down in
    // both cases.
    if (item == nullptr || AnimatorFloat("BZWep") != 0.0f || inventory == nullptr)
    {
        HidePickUp();
        return;
    }
    MobileInputKeys* keys = MobileInputKeys::Instance(GetWorld());
    engine::Input* input = engine::Input::Of(GetWorld());
    const bool pressing = (input != nullptr && input->GetButtonDown("PickUp")) || (keys != nullptr && keys->pickupPressed);
    const Vesk_ItemAutoSel* autoSel = item->GetComponent<Vesk_ItemAutoSel>();
    const std::string name = autoSel != nullptr ? autoSel->ItemName : std::string();
    Vesk_DisplayHelp* help = VeskDisplayHelp.Get();
    // Offers the item for a free slot; a press takes it. Weapons also light the touch button.
    const auto offer = [&](engine::Handle<engine::Node>& a_slot, bool a_touchButton)
    {
        // Runs on each frame the slot is free; once a press fills the slot, the callers' null
        // tests stop further offers.
        if (help != nullptr)
        {
            help->Show_PickUp(item->Position(), name);
            if (a_touchButton)
            {
                help->EnableDisable_PickUpButton(true);
            }
        }
        if (pressing)
        {
            PickUpAnimation(item->Position());
            a_slot = item;
            HidePickUp();
        }
    };
    // Weapon info is tested first, so an item carrying both components is handled as a weapon. An
    // occupied slot is not swapped: the item is simply not offered.
    if (const Vesk_WeaponInfo* weapon = item->GetComponent<Vesk_WeaponInfo>())
    {
        if (weapon->TypeID == 0 && inventory->PrimaryGun.Get() == nullptr)
        {
            offer(inventory->PrimaryGun, true);
        }
        else if (weapon->TypeID == 1 && inventory->SecondaryGun.Get() == nullptr)
        {
            offer(inventory->SecondaryGun, true);
        }
        return;
    }
    if (const Vesk_UnlockDoor* tool = item->GetComponent<Vesk_UnlockDoor>())
    {
        // Tools show the prompt without the touch button, yet a press through either input still
        // takes them. Each access type has its own slot, so the player can hold one of each.
        switch (tool->AccessType)
        {
            case AccessToolType::LockPick:
                if (inventory->AccessToolLockPick.Get() == nullptr)
                {
                    offer(inventory->AccessToolLockPick, false);
                }
                break;
            case AccessToolType::KeyCard:
                if (inventory->AccessToolKeyCard.Get() == nullptr)
                {
                    offer(inventory->AccessToolKeyCard, false);
                }
                break;
            case AccessToolType::Key:
                if (inventory->AccessToolKey.Get() == nullptr)
                {
                    offer(inventory->AccessToolKey, false);
                }
                break;
        }
    }
}

void Vesk_Controller::HidePickUp()
{
    if (Vesk_DisplayHelp* help = VeskDisplayHelp.Get())
    {
        help->Hide_PickUp();
        help->EnableDisable_PickUpButton(false);
    }
}

void Vesk_Controller::PickUpAnimation(const Vec3& a_itemPosition)
{
    engine::Animator* animator = anim.Get();
    if (animator == nullptr || animator->Controller() == nullptr)
    {
        return;
    }
    // The item's height is compared with this node's own, so the choice between bending down and
    // reaching out works the same on any floor.
    animator->SetTrigger(a_itemPosition.y <= GetNode().Position().y + k_pickUpGroundReach ? "PickUp_Ground"
                                                                                          : "PickUp_Surface");
}

void Vesk_Controller::PickUpAction(engine::Node& a_item)
{
    PickUpAnimation(a_item.Position());
    if (Vesk_Inventory* inventory = VeskInventory.Get())
    {
        inventory->PrimaryGun = &a_item;
    }
    HidePickUp();
}

// Turns the detector flags into a move id, a target point and a start request. Ids: 1 step, 2 and
// 3 vault, 4 climb, 0 nothing; MatchTargets uses the same numbers.
void Vesk_Controller::ParkourSystem()
{
    // A move is already playing: the request is dropped so that the animator does not start it
    // again, and aiming ends unless crouched.
    if (AnimatorFloat("ParkourState") != 0.0f)
    {
        if (!Crouch)
        {
            Aim = false;
        }
        Parkour = false;
        return;
    }
    // New moves start from "Movement" alone. Returning here also leaves ParkourID and m_Target
    // untouched while the chosen clip plays and MatchTargets needs them.
    if (!CurrentStateIs("Movement"))
    {
        Parkour = false;
        return;
    }
    // The target is the hit point raised to the obstacle's top: its bounds' half height above its
    // node, which stands at the obstacle's centre.
    const auto topOf = [](const ParkourHit& a_hit)
    {
        Vec3 p = a_hit.point;
        const engine::Collider* collider = a_hit.collider.Get();
        const engine::Node* node = a_hit.node.Get();
        if (collider != nullptr && node != nullptr)
        {
            // An obstacle whose node is at y 1 with a half height of 0.5 gives a target at y 1.5.
            // The x and z of the hit are kept, so the limb lands on the near edge.
            p.y = collider->WorldBounds().extents.y + node->Position().y;
        }
        return p;
    };
    const bool l = PLow;
    const bool h = PHigh;
    const bool s = PStep;
    // Blocked low but open above is a vault; the dense detector picks between its two variants.
    if (l && !h)
    {
        m_Target = topOf(VaultHit);
        ParkourID = PDense ? 3.0f : 2.0f;
    }
    if (!l && !h && s)
    {
        m_Target = topOf(StepHit);
        ParkourID = 1.0f;
        // A step starts by itself, while vaults and climbs wait for "Jump" below.
        Parkour = true;
    }
    if (l && h && s)
    {
        // The extra 0.1 raises the hand target slightly above the obstacle's top.
        m_Target = topOf(ClimbHit) + Vec3{0.0f, 0.1f, 0.0f};
        ParkourID = 4.0f;
    }
    if (!l && !h && !s)
    {
        ParkourID = 0.0f;
    }
    else
    {
        engine::Input* input = engine::Input::Of(GetWorld());
        if (input != nullptr && input->GetButtonDown("Jump"))
        {
            // The request stays up until the animator leaves "Movement" or "ParkourState" becomes
            // non-zero, when the early returns above clear it.
            Parkour = true;
        }
    }
    // An obstacle met by the top ray alone is climbed as well, just like one that all three rays
    // meet.
    if (!l && h && !s)
    {
        m_Target = topOf(ClimbHit) + Vec3{0.0f, 0.1f, 0.0f};
        ParkourID = 4.0f;
    }
}

bool Vesk_Controller::Cast(engine::Node* a_detector, engine::Ray& a_ray, ParkourHit& a_hit) const
{
    // Cleared before the checks, so a failed cast cannot leave the previous frame's obstacle
    // behind.
    a_hit = ParkourHit{};
    engine::PhysicsWorld* physics = engine::PhysicsWorld::Of(GetWorld());
    if (a_detector == nullptr || physics == nullptr)
    {
        return false;
    }
    a_ray = {a_detector->Position(), a_detector->Forward()};
    engine::RaycastHit hit;
    if (!physics->Raycast(a_ray.origin, a_ray.direction, hit, prkrdtector))
    {
        return false;
    }
    a_hit.hit = true;
    a_hit.point = hit.point;
    a_hit.collider = hit.collider;
    a_hit.node = hit.node;
    return true;
}

// Refreshes the four detector results for the next ParkourSystem call. A flag needs a hit on a
// node tagged "Parkour", whereas DisableSprint takes whatever the vault ray hits: a plain wall
// stops sprinting but offers no move.
void Vesk_Controller::ParkourDetection()
{
    const auto parkour = [](const ParkourHit& a_hit)
    { return a_hit.hit && a_hit.node.Get() != nullptr && a_hit.node.Get()->CompareTag("Parkour"); };
    DisableSprint = Cast(ParkourDetector.Get(), VaultRay, VaultHit);
    PLow = parkour(VaultHit);
    Cast(ParkourDetectorTop.Get(), ClimbRay, ClimbHit);
    PHigh = parkour(ClimbHit);
    Cast(ParkourDetectorDense.Get(), DenseRay, DenseHit);
    PDense = parkour(DenseHit);
    Cast(ParkourDetectorStep.Get(), StepRay, StepHit);
    PStep = parkour(StepHit);
}

void Vesk_Controller::AimToggle()
{
    MobileInputKeys* keys = MobileInputKeys::Instance(GetWorld());
    engine::Input* input = engine::Input::Of(GetWorld());
    if ((input != nullptr && input->GetButtonDown("Fire2")) || (keys != nullptr && keys->aimPressed))
    {
        Aim = !Aim;
        if (keys != nullptr)
        {
            // Clearing the latch makes one tap one toggle; left set, it would flip Aim back on the
            // next frame.
            keys->aimPressed = false;
        }
    }
}

void Vesk_Controller::GroundedCheck(float a_dt)
{
    engine::PhysicsWorld* physics = engine::PhysicsWorld::Of(GetWorld());
    const engine::Node* detector = ParkourDetectorJump.Get();
    if (physics == nullptr || detector == nullptr)
    {
        return;  // no ground ray authored: the character neither falls nor lands
    }
    engine::RaycastHit hit;
    // The ray follows the detector's forward axis, so the way that node points decides what counts
    // as ground.
    PJump = physics->Raycast(detector->Position(), detector->Forward(), hit, k_groundRayLength);
    // Standing, the fall speed restarts from one step of gravity each frame, which keeps the
    // capsule pressed onto the ground; in the air it grows without bound.
    VerticalVelocity = PJump ? -gravity * a_dt : VerticalVelocity - gravity * a_dt;
    // With gravity 10 and dt 0.02 the fall speed is -0.2 on the ground, then -0.4 and -0.6 over
    // the first two frames in the air. Gravity is thus a positive amount that is subtracted.
    Falling = !PJump;
    const Vesk_CharacterHieght* height = CH_SCRPT.Get();
    // The capsule is borrowed from Vesk_CharacterHieght. Without it nothing moves, but Falling is
    // still reported to the animator.
    if (engine::CapsuleController* capsule = height != nullptr ? height->ControllerC.Get() : nullptr)
    {
        capsule->Move({0.0f, VerticalVelocity * a_dt, 0.0f});
    }
}

void Vesk_Controller::IdleTurnMeasure(float a_dt)
{
    const engine::Camera* camera = Mcamera.Get();
    if (camera == nullptr)
    {
        return;
    }
    const engine::Node& view = camera->GetNode();
    const engine::Node& self = GetNode();
    // Equal parts right and forward point 45 degrees to the right of the view, so TurnInt is
    // measured from that diagonal and not from the view direction itself.
    const Vec3 d = view.Right() + view.Forward();
    const Quat candidate = engine::Slerp(self.Rotation(), YawLook(d), 2.0f * a_dt);
    TurnInt = SameRotation(candidate, self.Rotation()) ? 0.0f : SignedTurn(self.Forward(), d, crossInt);
}

void Vesk_Controller::WriteAnimatorParameters(float a_dt)
{
    engine::Animator* animator = anim.Get();
    if (animator == nullptr || animator->Controller() == nullptr)
    {
        return;
    }
    const Vesk_Inventory* inventory = VeskInventory.Get();
    animator->SetFloat("TurnAngle", Turn, 0.1f, a_dt);
    // "InputY" gets the raw speed at once, while "SPD" gets the same value damped.
    animator->SetFloat("InputY", Speed);
    // The longer damping time without aim makes speed changes blend more slowly; aiming responds
    // faster.
    animator->SetFloat("SPD", Speed, Aim ? 0.1f : 0.7f, a_dt);
    animator->SetFloat("DIR", Dir, 0.1f, a_dt);
    animator->SetBool("Aim", Aim);
    animator->SetBool("Jump", Parkour);
    animator->SetFloat("JumpID", ParkourID);
    animator->SetBool("Sprint", Sprint);
    animator->SetBool("Crouch", Crouch);
    animator->SetBool("Fall", Falling);
    // With a level camera, a body facing along the view has a TurnInt of 45 and sends 90; one
    // facing 90 degrees to the right of it has -45 and sends 0.
    animator->SetFloat("AngleDir", TurnInt + 45.0f);
    animator->SetBool("BodyDrag", DragBody);
    animator->SetFloat("WeaponType", WeaponID);
    animator->SetBool("Holstered", inventory != nullptr && inventory->Holster);
}

void Vesk_Controller::MatchTargets()
{
    engine::Animator* animator = anim.Get();
    // Nothing is matched during a transition, so the state tested below is one that has fully
    // taken over.
    if (animator == nullptr || animator->Controller() == nullptr || animator->IsInTransition(0))
    {
        return;
    }
    const engine::AnimatorStateInfo state = animator->GetCurrentAnimatorStateInfo(0);
    if (state.IsName("Jump_Action"))
    {
        // Full position weight and no rotation weight: the limb is drawn to m_Target, and the
        // identity rotation passed below has no effect.
        const engine::MatchTargetWeights weights{Vec3::One(), 0.0f};
        // Exact float comparison works here because ParkourSystem assigns nothing but whole
        // numbers.
        if (ParkourID == 2.0f || ParkourID == 3.0f)
        {
            animator->MatchTarget(m_Target, Quat::Identity(), engine::EBodyPart::LeftHand, weights,
                                  m_VaultMatchTargetStart, m_VaultMatchTargetStop);
        }
        else if (ParkourID == 1.0f)
        {
            animator->MatchTarget(m_Target, Quat::Identity(), engine::EBodyPart::RightFoot, weights,
                                  m_StepMatchTargetStart, m_StepMatchTargetStop);
        }
        else if (ParkourID == 4.0f)
        {
            animator->MatchTarget(m_Target, Quat::Identity(), engine::EBodyPart::LeftHand, weights,
                                  m_ClimbMatchTargetStart, m_ClimbMatchTargetStop);
        }
        return;
    }
    const engine::Node* guard = AutoTarget.Get();
    if (!state.IsName("TakeDown") || guard == nullptr)
    {
        return;
    }
    const Vesk_AIBrain* brain = guard->GetComponent<Vesk_AIBrain>();
    const float id = animator->GetFloat("TakeDownID");
    // The mark follows the takedown side chosen in MeleeAttack; another id, or a guard without a
    // brain, gives no mark and the clip plays unmatched.
    const engine::Node* mark = brain == nullptr ? nullptr
                               : id == 0.0f     ? brain->KOPOS.Get()
                               : id == 1.0f     ? brain->KOPOS2.Get()
                                                : nullptr;
    if (mark != nullptr)
    {
        // Here rotation has full weight too, so the player takes on the mark's heading and lines
        // up with the guard's own clip.
        animator->MatchTarget(mark->Position(), mark->Rotation(), engine::EBodyPart::LeftHand,
                              {Vec3::One(), 1.0f}, m_TakeDownMatchTargetStart, m_TakeDownMatchTargetStop);
    }
}

// Has to run after the animation pass, which would otherwise overwrite the spine rotation with the
// clip's pose.
void Vesk_Controller::OnAfterAnimation()
{
    engine::Node* bone = spine.Get();
    const engine::Camera* camera = engine::Camera::Main(GetWorld());
    if (!Aim || bone == nullptr || camera == nullptr)
    {
        return;
    }
    const float weapon = AnimatorFloat("WeaponType");
    // Weapon types 0 and 1 each have their own authored correction; other types bend the spine
    // without one.
    const Vec3 offset = weapon == 0.0f   ? Vec3{aimingX, aimingY, aimingZ}
                        : weapon == 1.0f ? Vec3{aimingXR, aimingYR, aimingZR}
                                         : Vec3::Zero();
    const engine::Node& view = camera->GetNode();
    const engine::Ray ray{view.Position() + view.Forward() * k_aimRayStart, view.Forward()};
    bone->LookAt(ray.GetPoint(point));
    // Multiplying on the right applies the correction in the bone's own axes, after it has been
    // turned to the aim point. The other order would turn it about world axes.
    bone->SetRotation(bone->Rotation() * Quat::Euler(offset));
}

bool Vesk_Controller::CurrentStateIs(const char* a_name) const
{
    const engine::Animator* animator = anim.Get();
    return animator != nullptr && animator->Controller() != nullptr &&
           animator->GetCurrentAnimatorStateInfo(0).IsName(a_name);
}

// Falls back to 0, the value the callers treat as idle: no parkour running and no "BZWep" block.
float Vesk_Controller::AnimatorFloat(const char* a_name) const
{
    const engine::Animator* animator = anim.Get();
    return animator != nullptr && animator->Controller() != nullptr ? animator->GetFloat(a_name) : 0.0f;
}
