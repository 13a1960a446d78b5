#pragma once
// The prompt board of the HUD (one per scene, on the game manager's object): five floating
// prompts (interact, disguise, drag body, knock out, pick up), each a UI element with a text
// label put at the main camera's screen point of the thing it refers to, and the HUD's touch
// button groups switched on and off. The gameplay components decide what to show.
//
// Each physics step: each prompt's object is active exactly while its show flag is set (in the
// order interact, disguise, drag body, knock out, pick up). Show_*(WorldPosition, text) sets
// the flag and the label and puts the prompt's pivot at the main camera's WorldToScreenPoint of
// the position (pixels, the camera depth as third value); a point behind the camera gives a
// mirrored point with a negative depth and the prompt is not hidden for it. Without a main
// camera the prompt keeps its place. Hide_* clears the flag.
// EnableDisable_{Interact,Disguise,KnockOut}Button(true) activates the group when it is not
// active in the hierarchy, false deactivates it; the DragBody and PickUp forms also clear the
// dragbodyPressed / pickupPressed latch of MobileInputKeys on false, so a tap made while the
// button disappears is not acted on later; the Shoot and Aim forms set the group's active
// state. Missing references are authoring faults: the operation skips them silently.
//
// Authored fields: the show flags (false), buttons (UI element nodes), texts (Text) of the five
// prompts, and the seven touch button groups (nodes). Main thread only.

#include <string>

#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"
#include "engine/ui/Text.h"

class Vesk_DisplayHelp : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnPhysicsStep() override;

    void Show_Interact(engine::Vec3 WorldPosition, const std::string& Action);
    void Show_Disguise(engine::Vec3 WorldPosition, const std::string& Style);
    void Show_DragBody(engine::Vec3 WorldPosition, const std::string& Action);
    void Show_KnockOut(engine::Vec3 WorldPosition, const std::string& Action);
    void Show_PickUp(engine::Vec3 WorldPosition, const std::string& Style);

    void Hide_Interact() { Interact_Show = false; }
    void Hide_Disguise() { Disguise_Show = false; }
    void Hide_DragBody() { DragBody_Show = false; }
    void Hide_KnockOut() { KnockOut_Show = false; }
    void Hide_PickUp() { PickUp_Show = false; }

    void EnableDisable_InteractButton(bool state);
    void EnableDisable_DisguiseButton(bool state);
    void EnableDisable_DragBodyButton(bool state);
    void EnableDisable_KnockOutButton(bool state);
    void EnableDisable_PickUpButton(bool state);
    void EnableDisable_ShootButton(bool state);
    void EnableDisable_AimButton(bool state);

    bool Interact_Show = false;
    engine::Handle<engine::Node> Interact_Button;
    engine::Handle<engine::Text> Interact_Text;
    bool Disguise_Show = false;
    engine::Handle<engine::Node> Disguise_Button;
    engine::Handle<engine::Text> Disguise_Text;
    bool DragBody_Show = false;
    engine::Handle<engine::Node> DragBody_Button;
    engine::Handle<engine::Text> DragBody_Text;
    bool KnockOut_Show = false;
    engine::Handle<engine::Node> KnockOut_Button;
    engine::Handle<engine::Text> KnockOut_Text;
    bool PickUp_Show = false;
    engine::Handle<engine::Node> PickUp_Button;
    engine::Handle<engine::Text> PickUp_Text;

    engine::Handle<engine::Node> interactInteraction;
    engine::Handle<engine::Node> disguiseInteraction;
    engine::Handle<engine::Node> dragBodyInteraction;
    engine::Handle<engine::Node> knockOutInteraction;
    engine::Handle<engine::Node> pickUpInteraction;
    engine::Handle<engine::Node> shootInteraction;
    engine::Handle<engine::Node> aimInteraction;

private:
    void Show(bool& a_flag, const engine::Handle<engine::Node>& a_button, const engine::Handle<engine::Text>& a_text,
              const engine::Vec3& a_worldPosition, const std::string& a_label);
};
