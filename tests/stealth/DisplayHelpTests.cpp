// The prompt board: prompts follow their targets' screen points, show and hide one physics step
// after their flags, stay shown for targets behind the camera; the touch-button switches and
// the latches they clear.

#include <gtest/gtest.h>

#include <string>

#include "engine/render/Camera.h"
#include "engine/render/Display.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "mission/input/MobileInputKeys.h"
#include "engine/ui/Button.h"
#include "stealth/StealthTypes.h"
#include "stealth/Vesk_DisplayHelp.h"

namespace
{

// Drives a Vesk_DisplayHelp board in a small world and compares its flags, prompt nodes and label
// texts with what the calls should leave behind. Most tests build a Board, which wires a camera, a
// canvas and one manager node holding both the help and the touch keys. Some results appear at
// once after a call, while prompt visibility needs world steps, so the tests step the world only
// where that matters. The last test skips the fixture and loads the same wiring from scene text,
// then follows a button click through to the keys.
constexpr float k_step = 1.0f / 50.0f;

struct Board
{
    engine::World world;
    // Built from world, so world has to stay declared above it: members are constructed in
    // declaration order and destroyed in reverse.
    engine::Display display{world, {1280.0f, 720.0f}};
    engine::Camera* camera = nullptr;
    Vesk_DisplayHelp* help = nullptr;
    MobileInputKeys* keys = nullptr;
    engine::Node* canvas = nullptr;

    Board()
    {
        // Same length as the Step(k_step) calls in the tests, so each of those calls runs one
        // physics step and the tests can count steps.
        world.SetPhysicsDelta(k_step);
        engine::Node& cameraNode = world.CreateNode("Main Camera");
        cameraNode.SetTag("MainCamera");
        // The camera looks along +z from z = -5: a target at z = 3 is 8 m ahead, one at z = -9 is
        // 4 m behind.
        cameraNode.SetPosition({0, 1.6f, -5});
        camera = &cameraNode.AddComponent<engine::Camera>();
        canvas = &world.CreateNode("HUD");
        canvas->AddComponent<engine::Canvas>().m_referenceResolution = {1280.0f, 720.0f};
        engine::Node& manager = world.CreateNode("GameManager");
        help = &manager.AddComponent<Vesk_DisplayHelp>();
        keys = &manager.AddComponent<MobileInputKeys>();
        // Prompt fills the text handle through its reference parameter and returns the node for
        // the button field. Only the pick-up and drag-body prompts are wired.
        help->PickUp_Button = &Prompt("PickUpPrompt", help->PickUp_Text);
        help->DragBody_Button = &Prompt("DragBodyPrompt", help->DragBody_Text);
        help->pickUpInteraction = &world.CreateNode("PickUpButton", canvas);
        help->dragBodyInteraction = &world.CreateNode("DragBodyButton", canvas);
        help->shootInteraction = &world.CreateNode("ShootButton", canvas);
    }

    // Builds a prompt under the canvas with its label as a child. It starts inactive, so a test
    // that later finds it active knows the board switched it on. The UIElement is what the tests
    // read the screen position from.
    engine::Node& Prompt(const std::string& a_name, engine::Handle<engine::Text>& a_text)
    {
        engine::Node& node = world.CreateNode(a_name, canvas);
        node.AddComponent<engine::UIElement>();
        node.SetActive(false);
        a_text = &world.CreateNode("Label", &node).AddComponent<engine::Text>();
        return node;
    }
};

// Shows the pick-up prompt at its target every physics step while it is near, like the player
// controller does for items in reach.
class NearItem : public engine::Component
{
public:
    // Reads the node's position anew in each step, so the prompt follows a moving target. It never
    // hides the prompt: when near goes false it just stops calling, and the flag stays as it was.
    void OnPhysicsStep() override
    {
        if (near)
        {
            help->Show_PickUp(GetNode().Position(), "Pistol");
        }
    }
    Vesk_DisplayHelp* help = nullptr;
    bool near = true;
};

// The z of a screen point is its depth, and the prompt carries it too, so it is compared as well,
// including when negative.
void ExpectAt(const engine::UIElement& a_prompt, const engine::Vec3& a_screen)
{
    const engine::Vec3 position = a_prompt.Position();
    EXPECT_NEAR(position.x, a_screen.x, 1e-3f);
    EXPECT_NEAR(position.y, a_screen.y, 1e-3f);
    EXPECT_FLOAT_EQ(position.z, a_screen.z);
}

TEST(DisplayHelp, APromptFollowsItsTargetsScreenPointAndShowsAStepAfterItsFlag)
{
    Board board;
    engine::Node& pistol = board.world.CreateNode("Pistol");
    pistol.SetPosition({1, 0.5f, 3});
    auto& item = pistol.AddComponent<NearItem>();
    item.help = board.help;
    engine::Node& prompt = *board.help->PickUp_Button.Get();
    const auto* element = prompt.GetComponent<engine::UIElement>();

    // The board runs before the item in each step: the flag set in step 1 shows in step 2.
    board.world.Step(k_step);
    EXPECT_TRUE(board.help->PickUp_Show);
    EXPECT_FALSE(prompt.ActiveSelf());
    board.world.Step(k_step);
    EXPECT_TRUE(prompt.ActiveSelf());
    EXPECT_EQ(board.help->PickUp_Text->m_text, "Pistol");
    for (int i = 0; i < 5; ++i)
    {
        // Moved before the step and compared after the same step: the position has no one-step
        // delay, unlike the visibility.
        pistol.Translate({0.3f, 0.1f, 0.5f});
        board.world.Step(k_step);
        ExpectAt(*element, board.camera->WorldToScreenPoint(pistol.Position()));
    }
    // Behind the camera: still a screen point (negative depth), and the prompt stays shown.
    pistol.SetPosition({2, 1, -9});
    board.world.Step(k_step);
    const engine::Vec3 behind = board.camera->WorldToScreenPoint(pistol.Position());
    EXPECT_LT(behind.z, 0.0f);
    ExpectAt(*element, behind);
    EXPECT_TRUE(prompt.ActiveSelf());

    // Needed along with clearing the flag: the item runs after the board, so while near it would
    // raise the flag again in the same step.
    item.near = false;
    board.help->PickUp_Show = false;  // the controller clears the flag directly
    board.world.Step(k_step);
    EXPECT_FALSE(prompt.ActiveSelf());
}

TEST(DisplayHelp, ShowingTwiceKeepsTheLastTextAndPositionAndWorksWithoutACamera)
{
    Board board;
    // No world step runs before the checks below, so text and position must come straight from the
    // Show calls.
    board.help->Show_DragBody({0, 1, 5}, "Drag Body");
    board.help->Show_DragBody({1, 1, 5}, "Drop Body");
    const auto* element = board.help->DragBody_Button->GetComponent<engine::UIElement>();
    EXPECT_EQ(board.help->DragBody_Text->m_text, "Drop Body");
    ExpectAt(*element, board.camera->WorldToScreenPoint({1, 1, 5}));
    board.help->Hide_DragBody();
    EXPECT_FALSE(board.help->DragBody_Show);

    board.camera->SetEnabled(false);  // no main camera: flag and text change, the prompt stays
    const engine::Vec3 before = element->Position();
    // This point projects elsewhere than {1, 1, 5}, so an unchanged position shows that the move
    // was skipped.
    board.help->Show_DragBody({5, 5, 5}, "Drag Body");
    EXPECT_TRUE(board.help->DragBody_Show);
    EXPECT_EQ(element->Position(), before);
    // A board without buttons or texts (an authoring fault) does nothing.
    Vesk_DisplayHelp& bare = board.world.CreateNode("Bare").AddComponent<Vesk_DisplayHelp>();
    bare.Show_Interact({0, 0, 0}, "Open Door");
    bare.EnableDisable_InteractButton(true);
    // Runs the bare board's own physics step too, with its flag up and no button to show.
    board.world.Step(k_step);
    EXPECT_TRUE(bare.Interact_Show);
}

TEST(DisplayHelp, TouchButtonSwitchesAndTheLatchesTheyClear)
{
    Board board;
    engine::Node& pickUp = *board.help->pickUpInteraction.Get();
    engine::Node& drag = *board.help->dragBodyInteraction.Get();
    // A pending pick-up tap is dropped when the button goes, even with nothing in reach.
    board.keys->pickupPressed = true;
    board.keys->dragbodyPressed = true;
    board.help->EnableDisable_PickUpButton(false);
    EXPECT_FALSE(pickUp.ActiveSelf());
    EXPECT_FALSE(board.keys->pickupPressed);
    // Each button clears its own latch: hiding pick-up leaves the drag-body tap pending.
    EXPECT_TRUE(board.keys->dragbodyPressed);
    board.help->EnableDisable_DragBodyButton(true);  // showing clears nothing
    EXPECT_TRUE(board.keys->dragbodyPressed);
    board.help->EnableDisable_DragBodyButton(false);
    EXPECT_FALSE(board.keys->dragbodyPressed);
    EXPECT_FALSE(drag.ActiveSelf());

    // True activates a group that is not active in the hierarchy, also under an inactive HUD.
    board.help->EnableDisable_PickUpButton(true);
    EXPECT_TRUE(pickUp.ActiveSelf());
    board.canvas->SetActive(false);
    // Turns off the group's own flag as well, so the call below has to set it. Under the inactive
    // HUD, ActiveSelf then becomes true while ActiveInHierarchy stays false.
    pickUp.SetActive(false);
    board.help->EnableDisable_PickUpButton(true);
    EXPECT_TRUE(pickUp.ActiveSelf());
    EXPECT_FALSE(pickUp.ActiveInHierarchy());
    board.canvas->SetActive(true);

    board.help->EnableDisable_ShootButton(false);
    EXPECT_FALSE(board.help->shootInteraction->ActiveSelf());
    board.help->EnableDisable_ShootButton(true);
    EXPECT_TRUE(board.help->shootInteraction->ActiveSelf());
}

}  // namespace

namespace
{

TEST(DisplayHelp, TheBoardAndTheTouchKeysAreAuthoredInSceneFiles)
{
    // Comes before the load, because the scene names its component types as strings.
    RegisterStealthTypes();
    engine::World world;
    // The button's click targets GameManager, which is listed after it, so references must resolve
    // across the whole scene whatever the node order. PickUp_Text gives a node path, though the
    // field holds that node's Text component.
    ASSERT_TRUE(world.LoadSceneFromText(R"({"nodes": [
        {"name": "HUD", "components": [{"type": "Canvas"}], "children": [
          {"name": "PickUpPrompt", "active": false, "components": [{"type": "UIElement"}],
           "children": [{"name": "Label", "components": [{"type": "Text"}]}]},
          {"name": "PickUpButton", "components": [{"type": "Image"}, {"type": "Button", "fields": {
             "m_onClick": [{"target": "GameManager", "operation": "OnClickButton", "argument": 1}]}}]}]},
        {"name": "GameManager", "tag": "GlobalManager", "components": [
          {"type": "MobileInputKeys"}, {"type": "LimitCameraRotation", "fields": {"TouchSensitivity_x": 8}},
          {"type": "Vesk_DisplayHelp", "fields": {"PickUp_Button": "HUD/PickUpPrompt",
             "PickUp_Text": "HUD/PickUpPrompt/Label", "pickUpInteraction": "HUD/PickUpButton"}}]}]})",
                                        "hud"));
    auto* help = world.FindByName("GameManager")->GetComponent<Vesk_DisplayHelp>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->PickUp_Text->m_text, "");
    // This world has no camera, so only the text is checked; it is written even though the label
    // sits under an inactive prompt.
    help->Show_PickUp({0, 0, 5}, "Key Card");
    EXPECT_EQ(help->PickUp_Text->m_text, "Key Card");
    // The click calls OnClickButton with the authored argument 1, which raises pickupPressed.
    world.FindByPath("HUD/PickUpButton")->GetComponent<engine::Button>()->Click();
    EXPECT_TRUE(MobileInputKeys::Instance(world)->pickupPressed);
    // No scene field links the board to the keys, yet hiding the button still clears their latch.
    help->EnableDisable_PickUpButton(false);
    EXPECT_FALSE(MobileInputKeys::Instance(world)->pickupPressed);
}

}  // namespace
