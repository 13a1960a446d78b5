/*
 * Runs a hinged door in two loops that share Door_State, Locked and Dir. The trigger callbacks
 * hand a player to Interact(), which picks the prompt for the door's state and changes that state
 * on a press. OnUpdate() then turns Pivot toward the yaw that fits the new state, so a press never
 * rotates anything itself. Dir has to be settled before OnUpdate() meets an Opened door, since it
 * gives the sign of the angle.
 */
#include "stealth/Vesk_Door.h"

#include "engine/animation/Animator.h"
#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "mission/input/MobileInputKeys.h"
#include "stealth/PlayerQueries.h"
#include "stealth/Vesk_Controller.h"
#include "stealth/Vesk_DisplayHelp.h"
#include "stealth/Vesk_GameManager.h"
#include "stealth/Vesk_Inventory.h"
#include "stealth/Vesk_UnlockDoor.h"

void Vesk_Door::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("Pivot", &Vesk_Door::Pivot);
    a_fields.Add("Locked", &Vesk_Door::Locked);
    a_fields.Add("Door_State", &Vesk_Door::Door_State);
    a_fields.Add("OpenAngle", &Vesk_Door::OpenAngle);
    a_fields.Add("OpenSpeed", &Vesk_Door::OpenSpeed);
    a_fields.Add("Dir", &Vesk_Door::Dir);
}

void Vesk_Door::OnCreate()
{
    Global_Script = stealth::FindGlobalManager(GetWorld());
}

void Vesk_Door::OnUpdate()
{
    float targetYaw = 0.0f;
    if (Door_State == Door_Int::Opened)
    {
        Locked = false;  // an open door never locks again
        // The exact float comparison works because Interact() assigns the literals 1 and -1. With
        // OpenAngle 90 and Dir -1 the target is -90 degrees.
        if (Dir == 1.0f || Dir == -1.0f)
        {
            targetYaw = OpenAngle * Dir;
        }
        else
        {
            return;  // no target for any other direction: the pivot stays where it is
        }
    }
    if (engine::Node* pivot = Pivot.Get())
    {
        // Starts from the current rotation, so the steps shrink near the target: with OpenSpeed
        // 0.5 and a target of 90 degrees the yaw goes 0, 45, 67.5.
        pivot->SetLocalRotation(engine::Lerp(pivot->LocalRotation(), engine::Quat::FromYaw(targetYaw), OpenSpeed));
    }
}

void Vesk_Door::OnTriggerStay(engine::Collider& a_other)
{
    if (Vesk_Controller* player = a_other.GetNode().GetComponent<Vesk_Controller>())
    {
        Interact(*player);
    }
}

void Vesk_Door::OnTriggerExit(engine::Collider& a_other)
{
    // Another object leaving the volume must not hide a prompt meant for the player.
    if (a_other.GetNode().GetComponent<Vesk_Controller>() == nullptr)
    {
        return;
    }
    if (Vesk_DisplayHelp* help = stealth::PromptBoard(Global_Script))
    {
        help->Hide_Interact();
    }
}

void Vesk_Door::Interact(Vesk_Controller& a_player)
{
    Vesk_DisplayHelp* help = stealth::PromptBoard(Global_Script);
    engine::Node& playerNode = a_player.GetNode();
    // Tested before the press is read, so a busy player cannot work the door and interactPressed
    // is left as it is.
    if (stealth::Busy(playerNode) != 0.0f)
    {
        if (help != nullptr)
        {
            help->Hide_Interact();
        }
        return;
    }
    MobileInputKeys* keys = MobileInputKeys::Instance(GetWorld());
    const std::uint64_t frame = GetTime().FrameCount();
    const int step = GetWorld().PhysicsStepIndex();
    const bool actedThisStep = frame == m_actedFrame && step == m_actedStep;
    const bool pressed = !actedThisStep &&
                         stealth::Pressed(GetWorld(), "Interact", keys != nullptr ? &keys->interactPressed : nullptr);
    engine::Animator* animator = playerNode.GetComponent<engine::Animator>();
    // One press acts once: the latch goes with the action, a physics step sees a button press
    // only once however many steps the frame runs, and this step takes no second action.
    const auto act = [&](const char* a_trigger)
    {
        m_actedFrame = frame;
        m_actedStep = step;
        if (keys != nullptr)
        {
            keys->interactPressed = false;
        }
        if (animator != nullptr)
        {
            animator->SetTrigger(a_trigger);
        }
    };
    const engine::Vec3 doorPosition = GetNode().Position();
    const auto show = [&](const char* a_text)
    {
        if (help != nullptr)
        {
            help->Show_Interact(doorPosition, a_text);
        }
    };

    if (Door_State == Door_Int::Opened)
    {
        show("Close Door");
        if (pressed)
        {
            act("Interact");
            Door_State = Door_Int::Closed;
        }
        // Without this return the same press would run on to the closed branches and open the door
        // again.
        return;
    }
    if (Locked)
    {
        const Vesk_Inventory* inventory = playerNode.GetComponent<Vesk_Inventory>();
        const engine::Node* item = inventory != nullptr ? inventory->CurrentItem.Get() : nullptr;
        const Vesk_UnlockDoor* tool = item != nullptr ? item->GetComponent<Vesk_UnlockDoor>() : nullptr;
        // The order matters: a non-null tool implies a non-null inventory, so Holster is read only
        // when there is one.
        if (tool == nullptr || !inventory->Holster)
        {
            show("Door Locked");
            return;
        }
        if (!tool->Unlocks(*this))
        {
            return;  // a tool for other doors says nothing here
        }
        show("Unlock Door");
        if (pressed)
        {
            const engine::Vec3 playerPosition = playerNode.Position();
            // Keeping the player's own y makes this a turn about the vertical; aiming at the
            // door's y could tilt the body.
            playerNode.LookAt({doorPosition.x, playerPosition.y, doorPosition.z});
            act("AccessTrig");
            if (animator != nullptr)
            {
                animator->SetFloat("AccessType", static_cast<float>(inventory->AccessToolSlotID));
            }
            // Door_State stays Closed, so opening takes another press.
            Locked = false;
        }
        return;
    }
    show("Open Door");
    if (pressed)
    {
        act("Interact");
        // There is no return here, so Dir is still set below in the same call. With the door at x
        // 0, its right along +x and the player at x 2, the dot product is -2 and Dir becomes 1; a
        // product of 0 also gives 1.
        Door_State = Door_Int::Opened;
    }
    // Swing away from the player: recomputed on every step spent at the closed door, so the side
    // the player stands on now decides.
    Dir = engine::Dot(doorPosition - playerNode.Position(), GetNode().Right()) > 0.0f ? -1.0f : 1.0f;
}
