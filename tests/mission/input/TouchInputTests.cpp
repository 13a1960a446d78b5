// Touch and camera input: the button latches, the camera finger (buttons never steer the
// camera), the axis provider the follow camera polls, the drag area and the camera collision.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/input/FollowCameraInput.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/AudioSource.h"
#include "mission/input/CameraCollision_1.h"
#include "mission/input/IInventoryControls.h"
#include "tests/mission/input/HudTestKit.h"

namespace missiontest
{
namespace
{

using engine::Vec2;

// Consumes the knock-out latch like a gameplay component: reads it as this frame's press and
// clears it when it acts, only while it is allowed to act.
class KnockoutConsumer : public engine::Component
{
public:
    void OnUpdate() override
    {
        MobileInputKeys* keys = MobileInputKeys::Instance(GetWorld());
        if (canAct && keys->knockoutPressed)
        {
            keys->knockoutPressed = false;
            actedFrames.push_back(GetTime().FrameCount());
        }
    }
    bool canAct = false;
    std::vector<std::uint64_t> actedFrames;
};

void Tap(Hud& a_hud, std::uint64_t a_frame, Vec2 a_point, int a_finger = 0)
{
    a_hud.device.SetTouches(a_frame, {{a_finger, a_point}});
    a_hud.device.SetTouches(a_frame + 1, {});
}

TEST(TouchLatches, EachButtonSetsItsLatchOnTheTapAndTheConsumerClearsItWhenItActs)
{
    Hud hud;
    auto& consumer = hud.world.CreateNode("Player").AddComponent<KnockoutConsumer>();
    // The tap is a click on release (frame 2); the consumer may not act yet, so the latch waits.
    Tap(hud, 1, Hud::ButtonPoint(3));
    hud.world.Step(k_frame);
    EXPECT_FALSE(hud.keys->knockoutPressed);
    hud.world.Step(k_frame);
    EXPECT_TRUE(hud.keys->knockoutPressed);
    hud.world.Step(k_frame);
    EXPECT_TRUE(hud.keys->knockoutPressed);
    consumer.canAct = true;
    hud.world.Step(k_frame);
    EXPECT_FALSE(hud.keys->knockoutPressed);
    EXPECT_EQ(consumer.actedFrames, (std::vector<std::uint64_t>{4}));

    // Every button sets exactly its own latch; other indices do nothing.
    const auto latches = [&] {
        return std::vector<bool>{hud.keys->disguisePressed, hud.keys->pickupPressed,  hud.keys->interactPressed,
                                 hud.keys->knockoutPressed, hud.keys->dragbodyPressed, hud.keys->shootPressed,
                                 hud.keys->aimPressed};
    };
    consumer.canAct = false;
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(i);
        const std::uint64_t frame = hud.world.GetTime().FrameCount() + 1;
        Tap(hud, frame, Hud::ButtonPoint(i), 5);
        hud.world.Step(k_frame);
        hud.world.Step(k_frame);
        std::vector<bool> expected(7, false);
        expected[static_cast<std::size_t>(i)] = true;
        EXPECT_EQ(latches(), expected);
        hud.keys->disguisePressed = hud.keys->pickupPressed = hud.keys->interactPressed = false;
        hud.keys->knockoutPressed = hud.keys->dragbodyPressed = hud.keys->shootPressed = false;
        hud.keys->aimPressed = false;
    }
    hud.keys->OnClickButton(7);
    hud.keys->OnClickButton(-1);
    EXPECT_EQ(latches(), std::vector<bool>(7, false));
}

TEST(CameraFinger, AFingerOnAButtonNeverSteersTheCameraASecondOnTheAreaDoes)
{
    Hud hud;
    engine::LogCapture capture;
    // Finger 0 starts on a button and moves on it; finger 1 starts on the camera area in
    // frame 3 and moves.
    hud.device.SetTouches(1, {{0, {40, 50}}});
    hud.device.SetTouches(2, {{0, {50, 50}}});
    hud.device.SetTouches(3, {{0, {60, 50}}, {1, {600, 300}}});
    hud.device.SetTouches(4, {{0, {70, 50}}, {1, {630, 290}}});
    hud.device.SetTouches(5, {{0, {60, 50}}});  // the camera finger lifts
    hud.device.SetTouches(6, {{0, {50, 50}}, {2, {100, 500}}});  // a new finger off the area
    std::vector<Vec2> axes;
    std::vector<int> fingers;
    for (int frame = 1; frame <= 6; ++frame)
    {
        hud.world.Step(k_frame);
        axes.push_back({hud.look->HandleAxisInputDelegate("Mouse X"), hud.look->HandleAxisInputDelegate("Mouse Y")});
        fingers.push_back(hud.look->cameraFingerID);
    }
    EXPECT_EQ(fingers, (std::vector<int>{-1, -1, 1, 1, -1, -1}));
    EXPECT_EQ(axes[1], Vec2(0, 0));  // finger 0 moved: nothing
    EXPECT_EQ(axes[2], Vec2(0, 0));  // finger 1 began: no movement yet
    EXPECT_EQ(axes[3], Vec2(3.0f, 1.0f));  // (+30, -10) px / 10, y inverted
    EXPECT_EQ(axes[4], Vec2(0, 0));
    EXPECT_EQ(axes[5], Vec2(0, 0));
    // The follow camera polled the same provider: only finger 1's frame turned it.
    EXPECT_FLOAT_EQ(hud.camera->Yaw(), 3.0f * hud.camera->m_xSpeed);
    // Start-up logs the camera areas, each search its result.
    EXPECT_EQ(capture.Texts(engine::LogLevel::Info), (std::vector<std::string>{"CameraArea", "-1", "1", "-1"}));
}

TEST(CameraFinger, TheSearchTakesTheFirstFingerOverTheAreaNotTheOneThatBegan)
{
    // Kept as the tracker has always behaved: finger 0 began on a button and slid onto the
    // camera area; when finger 1 begins off the area, the search finds finger 0.
    Hud hud;
    hud.device.SetTouches(1, {{0, Hud::ButtonPoint(0)}});
    hud.device.SetTouches(2, {{0, {600, 100}}});
    hud.device.SetTouches(3, {{0, {600, 100}}, {1, {200, 300}}});
    for (int frame = 1; frame <= 3; ++frame)
    {
        hud.world.Step(k_frame);
    }
    EXPECT_EQ(hud.look->cameraFingerID, 0);
}

TEST(CameraFinger, TheAxesWithTheInventoryOpenWithoutTouchesAndForOtherNames)
{
    Hud hud;
    hud.device.SetTouches(1, {{0, {600, 300}}});
    hud.device.SetTouches(2, {{0, {620, 300}}});
    hud.world.Step(k_frame);
    hud.world.Step(k_frame);
    EXPECT_FLOAT_EQ(hud.look->HandleAxisInputDelegate("Mouse X"), 2.0f);
    hud.keys->isOpen = true;
    EXPECT_EQ(hud.look->HandleAxisInputDelegate("Mouse X"), 0.0f);
    EXPECT_EQ(hud.look->HandleAxisInputDelegate("Mouse Y"), 0.0f);
    hud.keys->isOpen = false;
    // An index past the touch list (a lower finger lifted before the tracker ran) reads 0.
    hud.look->cameraFingerID = 4;
    EXPECT_EQ(hud.look->HandleAxisInputDelegate("Mouse X"), 0.0f);

    // Without touches: the input axis while mouse button 0 is held.
    hud.device.SetTouches(3, {});
    hud.device.SetAxis(3, "Mouse X", 0.7f);
    hud.device.SetMouseButton(4, 0, true);
    hud.world.Step(k_frame);
    EXPECT_EQ(hud.look->HandleAxisInputDelegate("Mouse X"), 0.0f);
    hud.world.Step(k_frame);
    EXPECT_FLOAT_EQ(hud.look->HandleAxisInputDelegate("Mouse X"), 0.7f);
    EXPECT_FLOAT_EQ(engine::FollowCameraInput::GetAxis(hud.world, "Mouse X"), 0.7f);

    engine::LogCapture capture;
    EXPECT_EQ(hud.look->HandleAxisInputDelegate("Fire1"), 0.0f);
    EXPECT_EQ(hud.look->HandleAxisInputDelegate(nullptr), 0.0f);
    EXPECT_EQ(capture.Texts(engine::LogLevel::Error),
              (std::vector<std::string>{"Input <Fire1> not recognized.", "Input <> not recognized."}));

    // Destroyed, the tracker takes its provider with it.
    hud.look->Destroy();
    hud.world.Step(k_frame);
    EXPECT_FALSE(engine::FollowCameraInput::HasAxisProvider(hud.world));
}

TEST(DragArea, MeasuresItsPointerAndTheMouseForAPointerIdPastTheTouchList)
{
    Hud hud;
    // A finger with id 3 presses the area while it is the only touch: id 3 is no index of the
    // touch list, so the area measures the mouse.
    hud.device.SetMousePosition(1, {10, 10});
    hud.device.SetTouches(1, {{3, {600, 300}}});
    hud.device.SetTouches(2, {{3, {650, 300}}});
    hud.device.SetMousePosition(2, {15, 30});
    hud.world.Step(k_frame);
    EXPECT_TRUE(hud.area->Pressed);
    EXPECT_EQ(hud.area->PointerId, 3);
    hud.world.Step(k_frame);
    // Frame 1 measured the mouse from the press point: (10, 10) - (600, 300).
    EXPECT_EQ(hud.area->TouchDist, Vec2(5, 20));

    // Finger 0 (index 0) is measured itself; releasing zeroes the distance.
    Hud second;
    second.device.SetTouches(1, {{0, {600, 300}}});
    second.device.SetTouches(2, {{0, {610, 320}}});
    second.device.SetTouches(3, {});
    second.world.Step(k_frame);
    EXPECT_EQ(second.area->TouchDist, Vec2(0, 0));
    second.world.Step(k_frame);
    EXPECT_EQ(second.area->TouchDist, Vec2(10, 20));
    second.world.Step(k_frame);
    EXPECT_FALSE(second.area->Pressed);
    EXPECT_EQ(second.area->TouchDist, Vec2(0, 0));
}

class Inventory : public engine::Component, public IInventoryControls
{
public:
    void SelectGun(bool) override { calls.push_back("SelectGun"); }
    void SelectPistol(bool) override { calls.push_back("SelectPistol"); }
    void SetupWeapon() override { calls.push_back("SetupWeapon"); }
    std::vector<std::string> calls;
};

class Manager : public engine::Component, public IWeaponWheelSounds
{
public:
    engine::AudioSource* UIAudioSource() override { return GetComponent<engine::AudioSource>(); }
    std::shared_ptr<engine::AudioClip> SwitchSound() override { return open; }
    std::shared_ptr<engine::AudioClip> SwitchEndSound() override { return close; }
    std::shared_ptr<engine::AudioClip> open = std::make_shared<engine::AudioClip>("Switch");
    std::shared_ptr<engine::AudioClip> close = std::make_shared<engine::AudioClip>("SwitchEnd");
};

TEST(TouchInventory, OpenSelectAndSlotPictures)
{
    Hud hud;
    hud.keys->OpenInventory();  // no manager in the scene: only the toggle
    EXPECT_TRUE(hud.keys->isOpen);
    engine::Node& managerNode = hud.world.CreateNode("GameManager");
    auto& source = managerNode.AddComponent<engine::AudioSource>();
    auto& manager = managerNode.AddComponent<Manager>();
    hud.keys->OpenInventory();
    hud.keys->OpenInventory();
    ASSERT_EQ(source.Plays().size(), 2u);
    EXPECT_EQ(source.Plays()[0].clip, manager.close);
    EXPECT_EQ(source.Plays()[1].clip, manager.open);

    auto& inventory = hud.world.CreateNode("Player").AddComponent<Inventory>();
    hud.keys->SelectItem(0);
    hud.keys->SelectItem(1);
    hud.keys->SelectItem(2);
    EXPECT_EQ(inventory.calls, (std::vector<std::string>{"SelectGun", "SetupWeapon", "SelectPistol", "SetupWeapon",
                                                         "SetupWeapon"}));

    engine::Image& slot = hud.AddImage("Slot0", {0, 0}, {10, 10});
    hud.keys->inventorySlots = {&slot};
    hud.keys->inventoryItems = {std::make_shared<engine::Sprite>("Pistol"), std::make_shared<engine::Sprite>("Rifle")};
    hud.keys->UpdateInventory(1);  // no slot 1: ignored
    hud.keys->UpdateInventory(-1);
    EXPECT_EQ(slot.m_sprite, nullptr);
    hud.keys->UpdateInventory(0);
    EXPECT_EQ(slot.m_sprite, hud.keys->inventoryItems[0]);
}

TEST(CameraCollisionTest, SettlesAtTheClampedHitDistanceAndReturnsWhenTheViewClears)
{
    struct Case
    {
        float wallZ;  // the wall's near face, metres behind the pivot
        float disRay;
        float expected;
    };
    const Case cases[] = {{-2.5f, 1.0f, 2.5f}, {-2.5f, 0.5f, 1.25f}, {-0.5f, 1.0f, 1.0f}, {-3.0f, 2.0f, 4.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.wallZ);
        Hud hud;
        engine::Node& pivot = hud.world.CreateNode("Pivot");
        pivot.SetPosition({0, 2, 0});
        engine::Node& cam = hud.world.CreateNode("Camera", &pivot);
        cam.SetLocalPosition({0, 0, -3});
        auto& collision = cam.AddComponent<CameraCollision_1>();
        collision.dis_ray = c.disRay;
        EXPECT_EQ(collision.dollyDir, engine::Vec3(0, 0, -1));
        EXPECT_FLOAT_EQ(collision.distance, 3.0f);
        engine::Node& wall = hud.world.CreateNode("Wall");
        wall.SetPosition({0, 2, c.wallZ - 0.5f});
        wall.AddComponent<engine::BoxCollider>().SetSize({4, 4, 1});
        for (int i = 0; i < 200; ++i)
        {
            hud.world.Step(k_frame);
        }
        EXPECT_NEAR(cam.LocalPosition().z, -c.expected, 1e-3f);
        wall.Destroy();
        for (int i = 0; i < 200; ++i)
        {
            hud.world.Step(k_frame);
        }
        EXPECT_NEAR(cam.LocalPosition().z, -4.0f, 1e-3f);
    }
}

}  // namespace
}  // namespace missiontest
