// The camera rig: follows its target, orbits with the look axes (pitch clamped a frame late),
// pulls in at a wall at once and never behind it, eases back, hides the player's meshes up
// close, zooms and swaps to the aiming offsets, switches shoulders, shakes and settles.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInputDevice.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "stealth/IStealthGameManager.h"
#include "stealth/StealthTypes.h"
#include "stealth/Vesk_CameraReposition.h"
#include "stealth/Vesk_CameraRig.h"
#include "stealth/Vesk_Controller.h"

namespace
{

using engine::Quat;
using engine::Vec3;

// Each Run() frame lasts exactly this long, so an ease of speed s closes s * k_frame of its gap
// per frame: speed 5 closes a sixth.
constexpr float k_frame = 1.0f / 30.0f;
constexpr int k_playerLayer = 8;

// The answers are plain public fields, so a test can open the weapon wheel between two frames.
class Manager : public engine::Component, public IStealthGameManager
{
public:
    engine::Node* LocalPlayer() const override { return player; }
    bool IsWeaponWheelOpen() const override { return wheelOpen; }
    engine::Node* player = nullptr;
    bool wheelOpen = false;
};

// One complete scene per test. world has to be declared before physics and input, which take it in
// their initialisers, because members are constructed in declaration order. The raw pointers refer
// to nodes and components made in that world and do not own them.
struct Rig
{
    engine::World world;
    engine::PhysicsWorld physics{world};
    engine::Input input{world};
    engine::ScriptedInputDevice device;
    engine::Node* player = nullptr;
    Vesk_Controller* controller = nullptr;
    engine::SkinnedMeshRenderer* body = nullptr;
    engine::Node* pivot = nullptr;
    engine::Node* position = nullptr;
    engine::Node* shake = nullptr;
    engine::Camera* camera = nullptr;
    Manager* manager = nullptr;
    Vesk_CameraRig* rig = nullptr;
    Vesk_CameraReposition* reposition = nullptr;

    Rig()
    {
        world.SetPhysicsDelta(k_frame);
        input.SetDevice(&device);
        // Reseeding the global generator gives each test the same random sequence, whatever ran
        // before it.
        engine::Random::Global().Seed(7);
        player = &world.CreateNode("Player");
        player->SetTag("Player");
        player->SetLayer(k_playerLayer);
        controller = &player->AddComponent<Vesk_Controller>();
        player->AddComponent<engine::BoxCollider>().SetSize({0.6f, 1.8f, 0.6f});
        body = &world.CreateNode("Body", player).AddComponent<engine::SkinnedMeshRenderer>();
        engine::Node& managerNode = world.CreateNode("GameManager");
        managerNode.SetTag("GlobalManager");
        manager = &managerNode.AddComponent<Manager>();
        manager->player = player;

        // Each level of the chain carries one part of the motion: the root follows the target,
        // Pivot holds the height and the look rotation, Position the shoulder offset, and Shake
        // the shaking on top. The tests read each part from its own node.
        engine::Node& rigNode = world.CreateNode("CameraRig");
        pivot = &world.CreateNode("Pivot", &rigNode);
        pivot->SetLocalPosition({0, 1.6f, 0});
        position = &world.CreateNode("Position", pivot);
        shake = &world.CreateNode("Shake", position);
        engine::Node& cameraNode = world.CreateNode("Main Camera", shake);
        cameraNode.SetTag("MainCamera");
        camera = &cameraNode.AddComponent<engine::Camera>();
        camera->m_fieldOfView = 70.0f;
        rig = &rigNode.AddComponent<Vesk_CameraRig>();
        rig->target = player;
        // Clearing bit 8 keeps the player's own box from counting as a wall.
        rig->wallLayers = engine::k_defaultRaycastLayers & ~(1u << k_playerLayer);
        reposition = &rigNode.AddComponent<Vesk_CameraReposition>();
        reposition->Xdefault = 0.5f;
        reposition->Ydefault = 0.2f;
        reposition->Zdefault = -2.5f;
        reposition->Xaim = 0.4f;
        reposition->Yaim = 0.1f;
        reposition->Zaim = -1.2f;
    }

    // Scripted input is addressed by frame number. The frame that the next Run() steps is one past
    // the count so far, so input meant for it has to be set before that Run().
    std::uint64_t NextFrame() const { return world.GetTime().FrameCount() + 1; }
    void Run(int a_frames)
    {
        for (int i = 0; i < a_frames; ++i)
        {
            world.Step(k_frame);
        }
    }
    // Measured to the Shake node, so it contains the shoulder offset, any pull-in and any shaking.
    // Unobstructed at the default offset it is sqrt(0.25 + 0.04 + 6.25), about 2.56 m.
    float CameraDistance() const { return Distance(shake->Position(), pivot->Position()); }
    // a_size is the full extent: a depth of 0.2 around z = -1.6 gives faces at -1.5 and -1.7.
    engine::Node& Wall(const Vec3& a_centre, const Vec3& a_size)
    {
        engine::Node& wall = world.CreateNode("Wall");
        wall.SetPosition(a_centre);
        wall.AddComponent<engine::BoxCollider>().SetSize(a_size);
        return wall;
    }
};

TEST(CameraRig, FollowsAndOrbitsWithThePitchClampedFromTheNextFrame)
{
    Rig r;
    r.controller->GetInput = true;  // the look follows the player's input switch
    r.rig->cameraSettings.rotationSpeed = 1000.0f;  // the pivot takes each frame's target at once
    // The test never assigns this pointer: the reposition has found the controller before the
    // first frame is stepped.
    EXPECT_EQ(r.reposition->CTRL_script.Get(), r.controller);
    EXPECT_FALSE(r.reposition->recall);
    r.player->SetPosition({3, 0, -2});
    r.Run(1);
    EXPECT_EQ(r.rig->GetNode().Position(), Vec3(3, 0, -2));

    // 4 x 5 = 20 degrees of pitch and 30 x 5 = 150 of yaw per frame.
    r.device.SetAxis(r.NextFrame(), "Mouse Y", 4.0f);
    // Both axes keep their values until set again, so three frames add 3 x 20 = 60 of pitch and 3
    // x 150 = 450 of yaw.
    r.device.SetAxis(r.NextFrame(), "Mouse X", 30.0f);
    r.Run(3);
    EXPECT_FLOAT_EQ(r.rig->newY, 60.0f);
    EXPECT_FLOAT_EQ(r.rig->newX, 90.0f);  // 450 wrapped
    r.Run(1);
    // This frame aims at 80 degrees of pitch; the stored pitch is clamped to 70 afterwards.
    EXPECT_FLOAT_EQ(r.rig->newY, 70.0f);
    // A dot product of the forward vectors above 0.9999 allows about 0.8 degrees of error.
    EXPECT_GT(Dot(r.pivot->LocalRotation() * Vec3::Forward(), Quat::Euler(80, 240, 0) * Vec3::Forward()),
              0.9999f);
    r.device.SetAxis(r.NextFrame(), "Mouse Y", 0.0f);
    r.device.SetAxis(r.NextFrame(), "Mouse X", 0.0f);
    r.Run(1);
    EXPECT_GT(Dot(r.pivot->LocalRotation() * Vec3::Forward(), Quat::Euler(70, 240, 0) * Vec3::Forward()),
              0.9999f);

    // No look while the player takes no input or the weapon wheel is open.
    r.device.SetAxis(r.NextFrame(), "Mouse X", 1.0f);
    // The first pass has input off and the wheel closed, the second input on and the wheel open,
    // so each pass is blocked by one cause alone.
    for (const int blocked : {0, 1})
    {
        r.controller->GetInput = blocked != 0;
        r.manager->wheelOpen = blocked != 0;
        const float before = r.rig->newX;
        r.Run(1);
        EXPECT_FLOAT_EQ(r.rig->newX, before);
    }
}

TEST(CameraRig, PullsInAtAWallAtOnceNeverBehindItAndEasesBackWhenItIsGone)
{
    Rig r;
    r.Run(90);  // settled at the right shoulder, behind the player (-z)
    EXPECT_NEAR(r.CameraDistance(), Vec3(0.5f, 0.2f, -2.5f).Length(), 1e-3f);

    // Stands between the player and the camera's resting depth of -2.5, and is wide enough to be
    // in the way at each yaw below.
    engine::Node& wall = r.Wall({0, 1.5f, -1.6f}, {6, 3, 0.2f});
    for (const float yaw : {0.0f, 20.0f, -25.0f, 40.0f})
    {
        SCOPED_TRACE(yaw);
        // The rotation and the stored yaw are set together, so that the rig does not turn away
        // from the tested angle. The yaw is stored wrapped, so -25 goes in as 335.
        r.pivot->SetLocalRotation(Quat::FromYaw(yaw));
        r.rig->newX = yaw < 0.0f ? yaw + 360.0f : yaw;
        r.Run(1);
        // A ray from the player's head to the camera meets no wall: the camera is in front of it.
        engine::RaycastHit hit;
        const Vec3 head = r.player->Position() + Vec3{0, 1.6f, 0};
        EXPECT_FALSE(r.physics.Linecast(head, r.shake->Position(), hit, r.rig->wallLayers));
        EXPECT_LT(r.CameraDistance(), Vec3(0.5f, 0.2f, -2.5f).Length() - 0.1f);
    }
    // Nearer than the offset's depth: put on the hit distance in the first frame.
    r.pivot->SetLocalRotation(Quat::Identity());
    r.rig->newX = 0.0f;
    r.Run(1);
    const float pulledIn = r.CameraDistance();
    // The near face is 1.5 m behind the pivot: the camera must stop short of that, yet not come in
    // much further than needed.
    EXPECT_LT(pulledIn, 1.5f);
    EXPECT_GT(pulledIn, 1.2f);

    wall.Destroy();
    r.Run(1);  // the wall leaves at the frame's end
    const Vec3 offset{0.5f, 0.2f, -2.5f};
    for (int i = 0; i < 3; ++i)
    {
        const float before = Distance(r.position->LocalPosition(), offset);
        r.Run(1);
        // An ease of 5 per second closes 5/30 of the gap each frame, so 5/6 remain: a gap of 1.2 m
        // becomes 1.0 m.
        EXPECT_NEAR(Distance(r.position->LocalPosition(), offset), before * (1.0f - 5.0f * k_frame), 1e-4f);
    }
    r.Run(60);
    EXPECT_NEAR(r.CameraDistance(), offset.Length(), 1e-3f);
}

TEST(CameraRig, HidesThePlayerUpCloseZoomsAndSwitchesToTheAimingOffsetsAndShoulders)
{
    Rig r;
    r.Run(60);
    EXPECT_TRUE(r.body->IsEnabledSelf());

    r.controller->Aim = true;
    r.Run(1);
    EXPECT_EQ(r.rig->cameraSettings.camPositionOffsetRight, Vec3(0.4f, 0.1f, -1.2f));
    EXPECT_EQ(r.rig->cameraSettings.camPositionOffsetLeft, Vec3(-0.4f, 0.1f, -1.2f));
    // One frame of zoom closes 3/30 of the gap from 70 to 37, which is 3.3 degrees and gives 66.7.
    EXPECT_NEAR(r.camera->m_fieldOfView, 70.0f + (37.0f - 70.0f) * 3.0f * k_frame, 1e-4f);
    r.Run(60);
    EXPECT_NEAR(r.camera->m_fieldOfView, 37.0f, 0.1f);
    EXPECT_NEAR(r.position->LocalPosition().x, 0.4f, 1e-3f);

    r.device.Press("Fire4", r.NextFrame(), r.NextFrame() + 1);
    r.Run(60);
    // Still Left 60 frames after a single press, so a press switches once and not on every frame.
    EXPECT_EQ(r.rig->shoulder, Shoulder::Left);
    EXPECT_NEAR(r.position->LocalPosition().x, -0.4f, 1e-3f);
    r.device.Press("Fire4", r.NextFrame(), r.NextFrame() + 1);
    r.Run(1);
    EXPECT_EQ(r.rig->shoulder, Shoulder::Right);

    r.controller->Aim = false;
    r.Run(60);
    EXPECT_NEAR(r.camera->m_fieldOfView, 70.0f, 0.1f);

    // Within 0.5 m of the point 1 m above the player's feet the meshes disappear.
    r.reposition->Ydefault = -0.6f;
    // With Ydefault at -0.6 the camera sits at 1.6 - 0.6 = 1.0 m, level with the measured point,
    // and 0.3 m behind it: inside the limit.
    r.reposition->Zdefault = -0.3f;
    r.reposition->Xdefault = 0.0f;
    r.Run(60);
    EXPECT_LT(Distance(r.shake->Position(), r.player->Position() + Vec3{0, 1, 0}), 0.5f);
    EXPECT_FALSE(r.body->IsEnabledSelf());
    r.reposition->Zdefault = -2.5f;
    r.Run(60);
    EXPECT_TRUE(r.body->IsEnabledSelf());
}

TEST(CameraRig, ShakesForItsDurationThenSettlesByAFifthPerFrame)
{
    Rig r;
    r.Run(30);
    r.rig->ShakeCamera(0.05f, 0.5f);
    float largest = 0.0f;
    // 15 frames of 1/30 s cover the 0.5 s of shaking. The peak is kept because the displacement of
    // a single frame may be close to zero.
    for (int i = 0; i < 15; ++i)
    {
        r.Run(1);
        largest = std::max(largest, r.shake->LocalPosition().Length());
    }
    EXPECT_GT(largest, 0.01f);
    // One more frame takes the timer to about 0.5 - 16/30 = -0.03. After 15 frames rounding alone
    // would decide whether it is below zero.
    r.Run(1);
    ASSERT_LT(r.rig->ShakeTimer, 0.0f);
    for (int i = 0; i < 3; ++i)
    {
        const Vec3 before = r.shake->LocalPosition();
        r.Run(1);
        // Settling keeps four fifths of the displacement each frame: 0.05 becomes 0.04, then
        // 0.032.
        EXPECT_NEAR(r.shake->LocalPosition().Length(), 0.8f * before.Length(), 1e-5f);
    }
    r.Run(60);
    EXPECT_LT(r.shake->LocalPosition().Length(), 1e-4f);
}

TEST(CameraRig, WithoutATargetItTakesThePlayerByTag)
{
    Rig r;
    // The fixture has already set a target, so it is cleared to make the rig look for one.
    r.rig->target = nullptr;
    r.rig->autoTargetPlayer = true;
    r.player->SetPosition({-4, 0, 7});
    r.Run(2);
    EXPECT_EQ(r.rig->target.Get(), r.player);
    EXPECT_EQ(r.rig->GetNode().Position(), Vec3(-4, 0, 7));
}

TEST(CameraRig, TheRigAndItsSettingsAreAuthoredInSceneFiles)
{
    RegisterStealthTypes();
    engine::World world;
    ASSERT_TRUE(world.LoadSceneFromText(R"({"nodes": [
      {"name": "Player", "tag": "Player", "components": [{"type": "Vesk_Controller", "fields": {"Aim": true}}]},
      {"name": "Rig", "components": [
        {"type": "Vesk_CameraRig", "fields": {"target": "Player", "shoulder": "Left", "wallLayers": 1,
          "cameraSettings": {"camPositionOffsetRight": [0.5, 0.2, -2.5], "zoomFieldOfView": 30, "minAngle": -20},
          "input": {"switchShoulderButton": "Fire3"}, "movement": {"movementLerpSpeed": 8}}},
        {"type": "Vesk_CameraReposition", "fields": {"Xaim": 0.3, "Zaim": -1.0}}],
       "children": [{"name": "Pivot", "children": [{"name": "Position", "children": [{"name": "Shake"}]}]}]}]})",
                                        "rig.json"));
    const auto* rig = world.FindByName("Rig")->GetComponent<Vesk_CameraRig>();
    EXPECT_EQ(rig->target.Get(), world.FindByName("Player"));
    // The pivot is not among the authored fields; it comes from the child node.
    EXPECT_EQ(rig->pivot.Get(), world.FindByName("Pivot"));
    EXPECT_EQ(rig->shoulder, Shoulder::Left);
    EXPECT_EQ(rig->wallLayers, 1u);
    // No frame has been stepped, so the authored offset stands although the player's Aim is set.
    EXPECT_EQ(rig->cameraSettings.camPositionOffsetRight, Vec3(0.5f, 0.2f, -2.5f));
    EXPECT_FLOAT_EQ(rig->cameraSettings.zoomFieldOfView, 30.0f);
    EXPECT_FLOAT_EQ(rig->cameraSettings.minAngle, -20.0f);
    EXPECT_FLOAT_EQ(rig->cameraSettings.maxAngle, 70.0f);  // the default stays
    EXPECT_EQ(rig->input.switchShoulderButton, "Fire3");
    EXPECT_FLOAT_EQ(rig->movement.movementLerpSpeed, 8.0f);
    // No game manager in this scene: the aiming player is not known to the reposition.
    const auto* reposition = world.FindByName("Rig")->GetComponent<Vesk_CameraReposition>();
    EXPECT_FLOAT_EQ(reposition->Xaim, 0.3f);
    EXPECT_EQ(reposition->CTRL_script.Get(), nullptr);
}

}  // namespace
