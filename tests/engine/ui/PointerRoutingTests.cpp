// Pointer routing: touches and the mouse pressed, dragged and released on UI receivers, two
// fingers at once, buttons with authored bindings, and the on-screen stick.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/UITypes.h"
#include "tests/engine/ui/UITestKit.h"

namespace engine::uitest
{
namespace
{

// Records every pointer event it receives as "<what> <pointer id>".
class Recorder : public Component, public IPointerDownHandler, public IPointerUpHandler, public IDragHandler
{
public:
    explicit Recorder(std::vector<std::string>& a_log) : m_log(a_log) {}
    void OnPointerDown(const PointerEventData& a_e) override { Write("down", a_e); }
    void OnPointerUp(const PointerEventData& a_e) override { Write("up", a_e); }
    void OnDrag(const PointerEventData& a_e) override { Write("drag", a_e); }

private:
    void Write(const char* a_what, const PointerEventData& a_e)
    {
        m_log.push_back(Str(GetNode().Name(), " ", a_what, " ", a_e.pointerId, " dx=", a_e.delta.x));
    }
    std::vector<std::string>& m_log;
};

TEST(UIPointers, TwoFingersPressDragAndReleaseDifferentReceiversInTheSameFrames)
{
    UIScene scene;
    std::vector<std::string> log;
    Node& canvas = scene.AddCanvas("Canvas");
    Image& area = scene.Add<Image>(canvas, "DragArea", {400, 0}, {400, 600});
    area.GetNode().AddComponent<Recorder>(log);
    Image& buttonImage = scene.Add<Image>(canvas, "Button", {0, 0}, {100, 100});
    auto& button = buttonImage.GetNode().AddComponent<Button>();
    int clicks = 0;
    button.m_onClickListeners.Add([&] { ++clicks; });
    buttonImage.GetNode().AddComponent<Recorder>(log);

    // Frame 1: finger 3 on the button, finger 7 on the drag area. Frame 2: both move (the
    // button finger stays within the button). Frame 3: both lift.
    scene.device.SetTouches(1, {{3, {50, 50}}, {7, {500, 300}}});
    scene.device.SetTouches(2, {{3, {60, 50}}, {7, {530, 300}}});
    scene.device.SetTouches(3, {});
    scene.world.Step(1.0f / 60.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"Button down 3 dx=0", "DragArea down 7 dx=0"}));
    EXPECT_EQ(scene.ui.PressedCount(), 2u);
    log.clear();
    scene.world.Step(1.0f / 60.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"Button drag 3 dx=10", "DragArea drag 7 dx=30"}));
    log.clear();
    scene.world.Step(1.0f / 60.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"Button up 3 dx=0", "DragArea up 7 dx=0"}));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(scene.ui.PressedCount(), 0u);
}

TEST(UIPointers, AClickNeedsTheReleaseOverTheSameButtonAndAnInteractableButton)
{
    UIScene scene;
    Node& canvas = scene.AddCanvas("Canvas");
    Image& image = scene.Add<Image>(canvas, "Button", {0, 0}, {100, 100});
    // The label child is what the finger lands on; the button above it receives the click.
    Image& label = scene.Add<Image>(image.GetNode(), "Label", {10, 10}, {50, 20});
    auto& button = image.GetNode().AddComponent<Button>();
    auto& group = image.GetNode().AddComponent<CanvasGroup>();
    int clicks = 0;
    button.m_onClickListeners.Add([&] { ++clicks; });
    (void)label;

    // Mouse: press on the label, release on the button: a click (pointer id -1).
    scene.device.SetMouseButton(1, 0, true);
    scene.device.SetMousePosition(1, {20, 20});
    scene.device.SetMousePosition(2, {80, 80});
    scene.device.SetMouseButton(3, 0, false);
    // Finger: press on the button, slide off, release outside: no click.
    scene.device.SetTouches(4, {{0, {50, 50}}});
    scene.device.SetTouches(5, {{0, {300, 300}}});
    scene.device.SetTouches(6, {});
    // Not interactable: no click.
    scene.device.SetTouches(7, {{0, {50, 50}}});
    scene.device.SetTouches(8, {});
    for (int frame = 1; frame <= 6; ++frame)
    {
        scene.world.Step(1.0f / 60.0f);
    }
    EXPECT_EQ(clicks, 1);
    group.m_interactable = false;
    scene.world.Step(1.0f / 60.0f);
    scene.world.Step(1.0f / 60.0f);
    EXPECT_EQ(clicks, 1);
}

// Receives the operation a button binding names.
class Receiver : public Component
{
public:
    void OnCreate() override
    {
        RegisterOperation("OnClickButton", [this](int a_index) { indices.push_back(a_index); });
    }
    std::vector<int> indices;
};

TEST(UIPointers, AnAuthoredButtonCallsItsBindingWithTheArgument)
{
    RegisterUITypes();
    ComponentRegistry::Register<Receiver>("TestReceiver");
    UIScene scene;
    const char* k_scene = R"({"nodes": [
        {"name": "Keys", "id": "keys", "components": [{"type": "TestReceiver"}]},
        {"name": "Canvas", "components": [{"type": "Canvas", "fields": {"m_scaleMode": "ConstantPixelSize"}}],
         "children": [
           {"name": "Knockout", "components": [
             {"type": "Image", "fields": {"m_anchorMin": [0, 0], "m_anchorMax": [0, 0], "m_pivot": [0, 0],
                                          "m_sizeDelta": [100, 100]}},
             {"type": "Button", "fields": {"m_onClick": [
               {"target": "keys", "operation": "OnClickButton", "argument": 3},
               {"target": "keys", "operation": "Missing"}]}}]}]}]})";
    ASSERT_TRUE(scene.world.LoadSceneFromText(k_scene, "buttons"));
    LogCapture capture;
    scene.device.SetTouches(1, {{0, {10, 10}}});
    scene.device.SetTouches(2, {});
    scene.world.Step(1.0f / 60.0f);
    scene.world.Step(1.0f / 60.0f);
    EXPECT_EQ(scene.world.FindByName("Keys")->GetComponent<Receiver>()->indices, (std::vector<int>{3}));
    EXPECT_EQ(capture.Texts(LogLevel::Warning),
              (std::vector<std::string>{"Button 'Knockout': no operation 'Missing' on node 'Keys'"}));
}

TEST(UIJoystick, TheStickIsTheDragOffsetClampedToOneAndFallsBackToTheAxesAtZero)
{
    UIScene scene;
    Node& canvas = scene.AddCanvas("Canvas");
    Image& base = scene.Add<Image>(canvas, "Stick", {100, 100}, {200, 200});  // centre (200, 200)
    auto& stick = base.GetNode().AddComponent<Joystick>();
    UIElement& knob = scene.Add(base.GetNode(), "Knob", {0, 0}, {40, 40}, false);
    knob.m_anchorMin = knob.m_anchorMax = knob.m_pivot = {0.5f, 0.5f};
    knob.m_anchoredPosition = {};
    stick.m_handle = &knob;
    ASSERT_EQ(Joystick::Current(scene.world), &stick);

    scene.device.SetAxis(1, "Horizontal", 0.25f);
    scene.device.SetAxis(1, "Vertical", -0.5f);
    scene.device.SetTouches(2, {{1, {250, 200}}});  // half way right
    scene.device.SetTouches(3, {{1, {500, 500}}});  // far up-right
    scene.device.SetTouches(4, {});
    scene.world.Step(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(stick.Horizontal(), 0.25f);
    EXPECT_FLOAT_EQ(stick.Vertical(), -0.5f);
    scene.world.Step(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(stick.Horizontal(), 0.5f);
    EXPECT_FLOAT_EQ(stick.Vertical(), -0.5f);  // the stick's 0 on this axis: the input axis
    EXPECT_FLOAT_EQ(knob.m_anchoredPosition.x, 50.0f);
    scene.world.Step(1.0f / 60.0f);
    EXPECT_NEAR(stick.Horizontal(), std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(stick.Vertical(), std::sqrt(0.5f), 1e-6f);
    scene.world.Step(1.0f / 60.0f);
    EXPECT_EQ(stick.Direction(), Vec2::Zero());
    EXPECT_FLOAT_EQ(stick.Horizontal(), 0.25f);

    // The cached stick is a weak reference: destroyed, the next lookup searches again.
    base.GetNode().Destroy();
    scene.world.Step(1.0f / 60.0f);
    EXPECT_EQ(Joystick::Current(scene.world), nullptr);
}

}  // namespace
}  // namespace engine::uitest
