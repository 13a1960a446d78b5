/*
 * Keeps five world-anchored prompts and seven touch button groups in the state that gameplay code
 * asks for. Show_* calls go through one shared helper that sets a flag, writes the label and
 * places the element, while Hide_* calls only clear the flag. OnPhysicsStep then turns the flags
 * into node activity, so a prompt appears or disappears at the next step and not inside the call.
 * The touch groups do not depend on those flags and change at once through the EnableDisable_*
 * calls.
 */
#include "stealth/Vesk_DisplayHelp.h"

#include "engine/render/Camera.h"
#include "engine/scene/Node.h"
#include "engine/ui/UIElement.h"
#include "mission/input/MobileInputKeys.h"

namespace
{
// Switches a group on only when it is not already active in the hierarchy, so callers can repeat
// the request every step. A group that is active itself but sits under an inactive parent still
// counts as inactive, and SetActive(true) is then called again on each request. Switching off is
// passed on unconditionally.
void ShowIfInactive(const engine::Handle<engine::Node>& a_group, bool a_state)
{
    engine::Node* group = a_group.Get();
    if (group == nullptr)
    {
        return;
    }
    if (!a_state)
    {
        group->SetActive(false);
    }
    else if (!group->ActiveInHierarchy())
    {
        group->SetActive(true);
    }
}

// Passes the state straight on, without the hierarchy test of ShowIfInactive; an empty handle is
// skipped.
void SetActive(const engine::Handle<engine::Node>& a_node, bool a_state)
{
    if (engine::Node* node = a_node.Get())
    {
        node->SetActive(a_state);
    }
}
}  // namespace

void Vesk_DisplayHelp::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("Interact_Show", &Vesk_DisplayHelp::Interact_Show);
    a_fields.Add("Interact_Button", &Vesk_DisplayHelp::Interact_Button);
    a_fields.Add("Interact_Text", &Vesk_DisplayHelp::Interact_Text);
    a_fields.Add("Disguise_Show", &Vesk_DisplayHelp::Disguise_Show);
    a_fields.Add("Disguise_Button", &Vesk_DisplayHelp::Disguise_Button);
    a_fields.Add("Disguise_Text", &Vesk_DisplayHelp::Disguise_Text);
    a_fields.Add("DragBody_Show", &Vesk_DisplayHelp::DragBody_Show);
    a_fields.Add("DragBody_Button", &Vesk_DisplayHelp::DragBody_Button);
    a_fields.Add("DragBody_Text", &Vesk_DisplayHelp::DragBody_Text);
    a_fields.Add("KnockOut_Show", &Vesk_DisplayHelp::KnockOut_Show);
    a_fields.Add("KnockOut_Button", &Vesk_DisplayHelp::KnockOut_Button);
    a_fields.Add("KnockOut_Text", &Vesk_DisplayHelp::KnockOut_Text);
    a_fields.Add("PickUp_Show", &Vesk_DisplayHelp::PickUp_Show);
    a_fields.Add("PickUp_Button", &Vesk_DisplayHelp::PickUp_Button);
    a_fields.Add("PickUp_Text", &Vesk_DisplayHelp::PickUp_Text);
    a_fields.Add("interactInteraction", &Vesk_DisplayHelp::interactInteraction);
    a_fields.Add("disguiseInteraction", &Vesk_DisplayHelp::disguiseInteraction);
    a_fields.Add("dragBodyInteraction", &Vesk_DisplayHelp::dragBodyInteraction);
    a_fields.Add("knockOutInteraction", &Vesk_DisplayHelp::knockOutInteraction);
    a_fields.Add("pickUpInteraction", &Vesk_DisplayHelp::pickUpInteraction);
    a_fields.Add("shootInteraction", &Vesk_DisplayHelp::shootInteraction);
    a_fields.Add("aimInteraction", &Vesk_DisplayHelp::aimInteraction);
}

void Vesk_DisplayHelp::OnCreate()
{
    // Operations for authored buttons and events.
    RegisterOperation("Hide_Interact", [this] { Hide_Interact(); });
    // Only the hide calls are registered; the Show_* calls need a position and a label, which
    // these argument-free callbacks do not supply.
    RegisterOperation("Hide_Disguise", [this] { Hide_Disguise(); });
    RegisterOperation("Hide_DragBody", [this] { Hide_DragBody(); });
    RegisterOperation("Hide_KnockOut", [this] { Hide_KnockOut(); });
    RegisterOperation("Hide_PickUp", [this] { Hide_PickUp(); });
}

void Vesk_DisplayHelp::OnPhysicsStep()
{
    // The flags are read here and never reset, so a prompt stays up until its Hide_* call even if
    // nobody calls Show_* again.
    SetActive(Interact_Button, Interact_Show);
    SetActive(Disguise_Button, Disguise_Show);
    SetActive(DragBody_Button, DragBody_Show);
    SetActive(KnockOut_Button, KnockOut_Show);
    SetActive(PickUp_Button, PickUp_Show);
}

// Common path of the five Show_* calls. The flag comes by reference, so the helper changes the
// member of whichever prompt the caller passes in.
void Vesk_DisplayHelp::Show(bool& a_flag, const engine::Handle<engine::Node>& a_button,
                            const engine::Handle<engine::Text>& a_text, const engine::Vec3& a_worldPosition,
                            const std::string& a_label)
{
    // Set before any lookup, so a missing label, element or camera does not keep the prompt from
    // being activated at the next physics step.
    a_flag = true;
    if (engine::Text* text = a_text.Get())
    {
        text->m_text = a_label;
    }
    engine::Node* button = a_button.Get();
    const engine::Camera* camera = engine::Camera::Main(GetWorld());
    engine::UIElement* element = button != nullptr ? button->GetComponent<engine::UIElement>() : nullptr;
    if (element != nullptr && camera != nullptr)
    {
        // The screen point is computed only during this call. When the camera or the subject
        // moves, the caller has to call Show_* again to keep the prompt in place, as Vesk_Disguise
        // does on each trigger step.
        element->SetPosition(camera->WorldToScreenPoint(a_worldPosition));
    }
}

void Vesk_DisplayHelp::Show_Interact(engine::Vec3 WorldPosition, const std::string& Action)
{
    Show(Interact_Show, Interact_Button, Interact_Text, WorldPosition, Action);
}

void Vesk_DisplayHelp::Show_Disguise(engine::Vec3 WorldPosition, const std::string& Style)
{
    Show(Disguise_Show, Disguise_Button, Disguise_Text, WorldPosition, Style);
}

void Vesk_DisplayHelp::Show_DragBody(engine::Vec3 WorldPosition, const std::string& Action)
{
    Show(DragBody_Show, DragBody_Button, DragBody_Text, WorldPosition, Action);
}

void Vesk_DisplayHelp::Show_KnockOut(engine::Vec3 WorldPosition, const std::string& Action)
{
    Show(KnockOut_Show, KnockOut_Button, KnockOut_Text, WorldPosition, Action);
}

void Vesk_DisplayHelp::Show_PickUp(engine::Vec3 WorldPosition, const std::string& Style)
{
    Show(PickUp_Show, PickUp_Button, PickUp_Text, WorldPosition, Style);
}

void Vesk_DisplayHelp::EnableDisable_InteractButton(bool state)
{
    ShowIfInactive(interactInteraction, state);
}

void Vesk_DisplayHelp::EnableDisable_DisguiseButton(bool state)
{
    // Separate from Disguise_Show, so withdrawing an offer completely takes both this call with
    // false and Hide_Disguise. The disguisePressed latch is left alone here; Vesk_Disguise clears
    // it when it accepts a press.
    ShowIfInactive(disguiseInteraction, state);
}

void Vesk_DisplayHelp::EnableDisable_KnockOutButton(bool state)
{
    ShowIfInactive(knockOutInteraction, state);
}

void Vesk_DisplayHelp::EnableDisable_DragBodyButton(bool state)
{
    ShowIfInactive(dragBodyInteraction, state);
    // The latch is cleared on every call with false, even if the group is already off or its
    // handle is empty. A call with true leaves a waiting tap in place.
    if (!state)
    {
        if (MobileInputKeys* keys = MobileInputKeys::Instance(GetWorld()))
        {
            keys->dragbodyPressed = false;
        }
    }
}

void Vesk_DisplayHelp::EnableDisable_PickUpButton(bool state)
{
    ShowIfInactive(pickUpInteraction, state);
    // Same rule as for the drag button: a caller that still wants to act on a tap must read
    // pickupPressed before switching the button off.
    if (!state)
    {
        if (MobileInputKeys* keys = MobileInputKeys::Instance(GetWorld()))
        {
            keys->pickupPressed = false;
        }
    }
}

void Vesk_DisplayHelp::EnableDisable_ShootButton(bool state)
{
    // This group and the aim group have no latch handling here, so hiding them leaves the state in
    // MobileInputKeys unchanged.
    SetActive(shootInteraction, state);
}

void Vesk_DisplayHelp::EnableDisable_AimButton(bool state)
{
    SetActive(aimInteraction, state);
}
