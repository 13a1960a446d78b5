// The character capsule: sliding along walls, steps, slopes, grounded state, velocity,
// reshaping, disabling and collision with what the layer matrix allows.

#include <gtest/gtest.h>

#include "engine/physics/CapsuleController.h"
#include "tests/engine/physics/PhysicsTestScene.h"

namespace engine::test
{
namespace
{

constexpr float k_dt = 0.02f;
constexpr float k_skin = 0.02f;

struct ControllerScene : PhysicsScene
{
    CapsuleController* controller = nullptr;

    explicit ControllerScene(const Vec3& a_feet = {0, 0.05f, 0})
    {
        AddGround();
        controller = &AddController(a_feet);
        world.MutableTime().BeginFrame(k_dt);  // Move reads the delta time
    }
    Vec3 Feet() const { return controller->GetNode().Position(); }
    // Walks with a_step per move plus a small fall, like game code with gravity.
    void Walk(const Vec3& a_step, int a_moves)
    {
        for (int i = 0; i < a_moves; ++i)
        {
            controller->Move(a_step + Vec3(0, -0.02f, 0));
        }
    }
};

TEST(CapsuleController, SettlesOnTheGroundAndStaysGrounded)
{
    ControllerScene scene({0, 1.0f, 0});
    scene.controller->Move({0, -0.5f, 0});
    EXPECT_FALSE(scene.controller->IsGrounded());
    EXPECT_NEAR(scene.Feet().y, 0.5f, 1e-4f);
    scene.controller->Move({0, -1.0f, 0});
    EXPECT_TRUE(scene.controller->IsGrounded());
    EXPECT_TRUE(Any(scene.controller->LastFlags() & ECollisionFlags::Below));
    EXPECT_NEAR(scene.Feet().y, k_skin, 2e-3f);
    // Standing without a downward move still finds the ground below.
    scene.controller->Move({0, 0, 0});
    EXPECT_TRUE(scene.controller->IsGrounded());
    // Moving up leaves the ground.
    scene.controller->Move({0, 0.1f, 0});
    EXPECT_FALSE(scene.controller->IsGrounded());
}

// Root motion that lifts a character by less than the snap distance per frame, with the game's
// small gravity move in between, must still lift it: the gravity move after a rise does not
// snap back onto the ground.
TEST(CapsuleController, SmallRisesBetweenGravityMovesAreKept)
{
    ControllerScene scene;
    scene.controller->Move({0, -1.0f, 0});
    ASSERT_TRUE(scene.controller->IsGrounded());
    const float ground = scene.Feet().y;
    for (int i = 0; i < 20; ++i)
    {
        scene.controller->Move({0, -0.005f, 0});  // gravity
        scene.controller->Move({0, 0.015f, 0});   // the clip lifting the root
    }
    // The first gravity move starts on the ground and goes nowhere; the other 19 fall in full.
    EXPECT_NEAR(scene.Feet().y - ground, 20 * 0.015f - 19 * 0.005f, 1e-3f);
    EXPECT_FALSE(scene.controller->IsGrounded());
    // Level again, the next moves snap onto the ground as before.
    scene.controller->Move({0, -0.5f, 0});
    EXPECT_TRUE(scene.controller->IsGrounded());
    EXPECT_NEAR(scene.Feet().y, ground, 2e-3f);
}

TEST(CapsuleController, VelocityIsTheActualDisplacementOverDeltaTime)
{
    ControllerScene scene;
    scene.controller->Move({0, -1, 0});
    scene.controller->Move({0.1f, 0, 0});
    EXPECT_NEAR(scene.controller->Velocity().x, 0.1f / k_dt, 1e-3f);
    EXPECT_NEAR(scene.controller->Velocity().y, 0.0f, 1e-3f);
    // Blocked by the ground: the requested fall is not in the velocity.
    scene.controller->Move({0, -1, 0});
    EXPECT_NEAR(scene.controller->Velocity().y, 0.0f, 1e-3f);
}

TEST(CapsuleController, SlidesAlongAWall)
{
    ControllerScene scene;
    scene.AddBox("Wall", {0, 1, 2}, {20, 2, 1});  // face at z = 1.5
    scene.controller->Move({0, -1, 0});
    scene.Walk({0.05f, 0, 0.05f}, 60);  // 3 m along each axis asked for
    const Vec3 feet = scene.Feet();
    EXPECT_LE(feet.z, 1.5f - 0.5f + 1e-3f);
    EXPECT_GT(feet.z, 1.5f - 0.5f - 2.0f * k_skin);
    EXPECT_GT(feet.x, 2.8f) << "the blocked part slides along the wall";
    EXPECT_TRUE(scene.controller->IsGrounded());
    EXPECT_TRUE(Any(scene.controller->LastFlags() & ECollisionFlags::Sides));
}

TEST(CapsuleController, StepOffsetDecidesWhichStepsAreClimbed)
{
    struct Case
    {
        float stepHeight;
        bool climbs;
    };
    for (const Case c : {Case{0.3f, true}, Case{0.5f, false}, Case{0.2f, true}, Case{0.4f, false}})
    {
        SCOPED_TRACE(c.stepHeight);
        ControllerScene scene;                                                    // step offset 0.35
        scene.AddBox("Step", {0, c.stepHeight * 0.5f, 3}, {4, c.stepHeight, 2});  // from z = 2 to 4
        scene.controller->Move({0, -1, 0});
        scene.Walk({0, 0, 0.05f}, 60);  // towards z = 3
        if (c.climbs)
        {
            // On the step's top, clear of it by at most the skin (Bullet's sweeps are good to
            // about a centimetre).
            EXPECT_GT(scene.Feet().y, c.stepHeight);
            EXPECT_LT(scene.Feet().y, c.stepHeight + k_skin + 3e-3f);
            EXPECT_NEAR(scene.Feet().z, 3.0f, 1e-3f);
        }
        else
        {
            EXPECT_NEAR(scene.Feet().y, k_skin, 5e-3f);
            EXPECT_LE(scene.Feet().z, 2.0f - 0.5f + 1e-3f);
        }
        EXPECT_TRUE(scene.controller->IsGrounded());
    }
}

TEST(CapsuleController, SlopeLimitDecidesWhichSlopesAreWalked)
{
    struct Case
    {
        float degrees;
        bool walks;
    };
    for (const Case c : {Case{20.0f, true}, Case{40.0f, true}, Case{50.0f, false}, Case{60.0f, false}})
    {
        SCOPED_TRACE(c.degrees);
        ControllerScene scene;  // slope limit 45
        // A long plank tilted about x, rising towards +z from its foot at z = 2.
        Node& ramp = scene.AddNode("Ramp", {}, 0);
        auto& box = ramp.AddComponent<BoxCollider>();
        box.SetSize({4, 0.2f, 10});
        const Quat tilt = Quat::AngleAxis(-c.degrees, Vec3::Right());
        ramp.SetRotation(tilt);
        // Place it so that its top surface meets the ground at z = 2.
        const Vec3 topFoot = tilt * Vec3(0, 0.1f, -5);
        ramp.SetPosition(Vec3(0, 0, 2) - topFoot);
        scene.controller->Move({0, -1, 0});
        scene.Walk({0, 0, 0.05f}, 80);  // 4 m asked for
        if (c.walks)
        {
            EXPECT_GT(scene.Feet().y, 0.5f);
            EXPECT_GT(scene.Feet().z, 3.0f);
        }
        else
        {
            EXPECT_LT(scene.Feet().y, 0.1f);
            EXPECT_LT(scene.Feet().z, 2.0f);
        }
    }
}

TEST(CapsuleController, FallingOntoASteepSlopeSlidesDown)
{
    ControllerScene scene({0, 4, 0});
    Node& ramp = scene.AddNode("Ramp", {0, 1, 0}, 0);
    ramp.AddComponent<BoxCollider>().SetSize({4, 0.2f, 6});
    ramp.SetRotation(Quat::AngleAxis(-60.0f, Vec3::Right()));  // surface faces -z and up
    for (int i = 0; i < 100; ++i)
    {
        scene.controller->Move({0, -0.05f, 0});
    }
    EXPECT_LT(scene.Feet().z, -0.5f) << "slid off towards -z";
}

TEST(CapsuleController, CornersStopWithoutPassingEitherWall)
{
    ControllerScene scene;
    scene.AddBox("WallZ", {0, 1, 2.5f}, {10, 2, 1});  // face at z = 2
    scene.AddBox("WallX", {2.5f, 1, 0}, {1, 2, 10});  // face at x = 2
    scene.controller->Move({0, -1, 0});
    scene.Walk({0.07f, 0, 0.05f}, 100);
    const Vec3 feet = scene.Feet();
    EXPECT_LE(feet.x, 1.5f + 1e-3f);
    EXPECT_LE(feet.z, 1.5f + 1e-3f);
    EXPECT_GT(feet.x, 1.4f);
    EXPECT_GT(feet.z, 1.4f);
    EXPECT_TRUE(scene.controller->IsGrounded());
}

TEST(CapsuleController, WalkingDownAWalkableSlopeStaysGrounded)
{
    ControllerScene scene({0, 5, 0});
    Node& ramp = scene.AddNode("Ramp", {0, 3, 0}, 0);
    ramp.AddComponent<BoxCollider>().SetSize({4, 0.2f, 20});
    ramp.SetRotation(Quat::AngleAxis(20.0f, Vec3::Right()));  // falls towards +z
    scene.controller->Move({0, -5, 0});
    ASSERT_TRUE(scene.controller->IsGrounded());
    float lastY = scene.Feet().y;
    for (int i = 0; i < 40; ++i)
    {
        scene.controller->Move({0, -0.02f, 0.05f});
        EXPECT_TRUE(scene.controller->IsGrounded()) << i;
    }
    EXPECT_LT(scene.Feet().y, lastY - 0.5f);
    EXPECT_NEAR(scene.Feet().z, 2.0f, 0.05f);
}

TEST(CapsuleController, CeilingStopsAJump)
{
    ControllerScene scene;
    scene.AddBox("Ceiling", {0, 3, 0}, {4, 1, 4});  // underside at 2.5
    scene.controller->Move({0, -1, 0});
    const ECollisionFlags flags = scene.controller->Move({0, 1, 0});
    EXPECT_TRUE(Any(flags & ECollisionFlags::Above));
    EXPECT_FALSE(scene.controller->IsGrounded());
    EXPECT_NEAR(scene.Feet().y + 2.0f, 2.5f - k_skin, 3e-3f);
}

TEST(CapsuleController, CentreTurnsWithTheNodeButTheCapsuleStaysUpright)
{
    ControllerScene scene;
    scene.controller->SetCenter({0.5f, 1, 0});
    scene.controller->GetNode().SetRotation(Quat::FromYaw(90));  // +x turns into -z
    const Vec3 centre = scene.controller->WorldCenter();
    EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
    EXPECT_NEAR(centre.z, -0.5f, 1e-5f);
    RaycastHit hit;
    ASSERT_TRUE(scene.physics.Raycast({0, 5, -0.5f}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, scene.controller);
    EXPECT_NEAR(hit.point.y, centre.y + 1.0f, 5e-3f) << "upright: top one half height above";
}

TEST(CapsuleController, ReshapingTakesEffectAtTheNextMove)
{
    // A bar from y = 1.2 to 2 across the way: a 2 m capsule is blocked, a 1 m one passes.
    ControllerScene scene;
    scene.AddBox("Bar", {0, 1.6f, 3}, {4, 0.8f, 1});
    scene.controller->Move({0, -1, 0});
    scene.Walk({0, 0, 0.05f}, 40);
    EXPECT_LE(scene.Feet().z, 2.5f - 0.5f + 1e-3f);
    scene.controller->SetHeight(1.0f);
    scene.controller->SetCenter({0, 0.5f, 0});
    scene.Walk({0, 0, 0.05f}, 60);
    EXPECT_GT(scene.Feet().z, 4.0f);
}

TEST(CapsuleController, DisabledControllerDoesNothing)
{
    ControllerScene scene;
    scene.controller->Move({0, -1, 0});
    ASSERT_TRUE(scene.controller->IsGrounded());
    const Vec3 before = scene.Feet();
    const Vec3 velocity = scene.controller->Velocity();
    scene.controller->SetEnabled(false);
    EXPECT_EQ(scene.controller->Move({1, 1, 1}), ECollisionFlags::None);
    EXPECT_EQ(scene.Feet(), before);
    EXPECT_TRUE(scene.controller->IsGrounded());
    EXPECT_EQ(scene.controller->Velocity(), velocity);
}

TEST(CapsuleController, LayerMatrixTriggersAndOverlapRecovery)
{
    ControllerScene scene;
    scene.controller->Move({0, -1, 0});
    scene.AddBox("Ghost", {0, 1, 2}, {4, 2, 1}, 9);
    scene.AddBox("Zone", {0, 1, 4}, {4, 2, 1}, 0, true);
    scene.physics.SetLayerCollision(0, 9, false);
    scene.Walk({0, 0, 0.05f}, 120);  // through the ghost wall and the trigger
    EXPECT_GT(scene.Feet().z, 5.5f);
    // Overlap recovery pushes the capsule out of a box placed into it.
    scene.AddBox("Crate", scene.Feet() + Vec3(0.7f, 1, 0), {1, 2, 1});
    scene.controller->Move({0, -0.01f, 0});
    EXPECT_NEAR(scene.Feet().x, -0.3f, 1e-2f);
}

TEST(CapsuleController, CastsAndOverlapsSeeTheCapsuleUnlessCollisionsAreOff)
{
    ControllerScene scene;
    scene.controller->Move({0, -1, 0});
    RaycastHit hit;
    ASSERT_TRUE(scene.physics.Raycast({0, 1, -3}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider, scene.controller);
    EXPECT_NEAR(hit.distance, 2.5f, 5e-3f);  // Bullet's convex ray test is good to a few mm
    scene.controller->SetDetectCollisions(false);
    RaycastHit groundHit;
    EXPECT_FALSE(scene.physics.Raycast({0, 1, -3}, {0, 0, 1}, groundHit));
    // Its own move still collides.
    scene.controller->Move({0, -1, 0});
    EXPECT_TRUE(scene.controller->IsGrounded());
}

TEST(CapsuleController, WithoutPhysicsWorldMoveTranslates)
{
    World world;
    Node& node = world.CreateNode("Loner");
    auto& controller = node.AddComponent<CapsuleController>();
    world.MutableTime().BeginFrame(0.5f);
    EXPECT_EQ(controller.Move({1, -2, 3}), ECollisionFlags::None);
    EXPECT_EQ(node.Position(), Vec3(1, -2, 3));
    EXPECT_EQ(controller.Velocity(), Vec3(2, -4, 6));
    EXPECT_FALSE(controller.IsGrounded());
}

}  // namespace
}  // namespace engine::test
