// The applicators and the capsule controller wrapper: where the motion goes, gravity, the axis
// lock, collision on and off.

#include <gtest/gtest.h>

#include "animation/core/OrvoAnimator.h"
#include "animation/rootmotion/CapsuleControllerWrapper.h"
#include "animation/rootmotion/OrvoDecoupleMotionApplicator.h"
#include "animation/rootmotion/OrvoRootMotionApplicator.h"
#include "animation/rootmotion/RootMotionApplicatorTemplate.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "tests/animation/rootmotion/RootMotionFixture.h"

namespace
{
using engine::Quat;
using engine::Vec3;
using OrvoGameplay::CapsuleControllerWrapper;
using rootmotiontest::YawOf;

constexpr float k_dt = 0.02f;
constexpr float k_wallZ = 2.0f;

// Compares axis by axis, so the tolerance bounds each component and not the length of the
// difference.
void ExpectVec(const Vec3& a_actual, const Vec3& a_expected, float a_tolerance = 1e-5f)
{
    EXPECT_NEAR(a_actual.x, a_expected.x, a_tolerance);
    EXPECT_NEAR(a_actual.y, a_expected.y, a_tolerance);
    EXPECT_NEAR(a_actual.z, a_expected.z, a_tolerance);
}

// A world with physics, a floor (top at y = 0) and a wall whose near face is z = 2, and a
// character node that may carry a capsule controller with its wrapper.
class ApplicatorTest : public ::testing::Test
{
protected:
    ApplicatorTest()
    {
        physics = std::make_unique<engine::PhysicsWorld>(world);
        engine::Node& floor = world.CreateNode("Floor");
        // The box is 1 m high, so a centre at -0.5 puts its top at y = 0, where the hero starts.
        floor.SetPosition({0.0f, -0.5f, 0.0f});
        floor.AddComponent<engine::BoxCollider>().SetSize({100.0f, 1.0f, 100.0f});
        engine::Node& wall = world.CreateNode("Wall");
        // The wall is 1 m thick: its centre at z = 2.5 gives a near face at 2 and a far face at 3.
        // It stands 3 m high from the floor, so a 1.8 m capsule cannot pass over it.
        wall.SetPosition({0.0f, 1.5f, k_wallZ + 0.5f});
        wall.AddComponent<engine::BoxCollider>().SetSize({20.0f, 3.0f, 1.0f});
        hero = &world.CreateNode("Hero");
    }
    // The physics world was built on world, so it has to go while world still exists.
    ~ApplicatorTest() override { physics.reset(); }

    // Gives the hero a capsule and returns the wrapper that drives it. Tests call this before
    // adding an applicator, which then takes the wrapper as its controller without being handed
    // it.
    CapsuleControllerWrapper& AddCapsule()
    {
        capsule = &hero->AddComponent<engine::CapsuleController>();
        capsule->SetHeight(1.8f);
        capsule->SetRadius(0.3f);
        // Half the height of 1.8, so the capsule's lowest point lies at the node's origin and the
        // node's y can be read as the height of the feet.
        capsule->SetCenter({0.0f, 0.9f, 0.0f});
        return hero->AddComponent<CapsuleControllerWrapper>();
    }
    // Moves the wrapper forward in steps of 5 cm and returns where the capsule ends.
    float WalkTowardsWall(OrvoGameplay::GenericControllerWrapper& a_wrapper, int a_steps)
    {
        // 60 steps cover 3 m: from the origin that is enough to reach the wall, and from the near
        // face enough to come out behind it.
        for (int i = 0; i < a_steps; ++i)
        {
            a_wrapper.Move({0.0f, 0.0f, 0.05f});
        }
        return hero->Position().z;
    }

    // Declared before physics, because members are destroyed in reverse order and the world must
    // outlive the physics built on it.
    engine::World world;
    std::unique_ptr<engine::PhysicsWorld> physics;
    engine::Node* hero = nullptr;
    // Null until AddCapsule has run.
    engine::CapsuleController* capsule = nullptr;
};

TEST_F(ApplicatorTest, WithoutControllerTheRootMoves)
{
    // The capture must be open before the component is added, since the message is logged while it
    // is being added.
    engine::LogCapture log;
    auto& applicator = hero->AddComponent<Orvo::OrvoRootMotionApplicator>();
    EXPECT_TRUE(
        log.Has("Attached Generic Controller Wrapper is null. Root motion will be applied directly to "
                "transform"));
    EXPECT_EQ(log.Count(), 1u);
    // With no animator to name an animation root, the applicator's own node is the root.
    EXPECT_EQ(&applicator.RootTransform(), hero);

    hero->SetRotation(Quat::FromYaw(10.0f));
    // Motion and warp are summed: z is 0.3 + 0.1 = 0.4 and yaw is 10 + 5 + 1 = 16. The position
    // delta is in world space, so the starting yaw of 10 degrees does not bend it.
    applicator.HandleRootMotion({0.1f, 0.02f, 0.3f}, Quat::FromYaw(5.0f), {0.0f, 0.0f, 0.1f},
                                Quat::FromYaw(1.0f), k_dt);
    ExpectVec(hero->Position(), {0.1f, 0.02f, 0.4f});
    EXPECT_NEAR(YawOf(hero->Rotation()), 16.0f, 1e-3f);
}

struct MoveCase
{
    const char* name;
    bool controller;
    bool gravity;
    // A factor for each axis, not a flag: 0.5 on z turns the 0.4 m of two passes into 0.2 m.
    Vec3 axisLock;
    bool rotationOnly;
    Vec3 expected;  // after two passes of delta (0.1, 0.05, 0.2) and warp (0, 0.05, 0)
};

TEST_F(ApplicatorTest, GravityAxisLockAndRotationOnly)
{
    const float g = -9.81f;
    // Unscaled, two passes add up to (0.2, 0.2, 0.4), the y being twice 0.05 of motion plus 0.05
    // of warp. Gravity replaces that y instead of adding to it, and rotation only drops the
    // position but keeps the turn.
    const MoveCase cases[] = {
        // Without a controller the fall does not accumulate: g dt^2 each pass.
        {"gravity without controller", false, true, {1, 1, 1}, false, {0.2f, 2 * g * k_dt * k_dt, 0.4f}},
        {"axis lock drops the vertical", false, false, {1, 0, 1}, false, {0.2f, 0, 0.4f}},
        {"axis lock per axis", false, false, {0, 1, 0.5f}, false, {0, 0.2f, 0.2f}},
        {"rotation only", false, false, {1, 1, 1}, true, {0, 0, 0}},
        {"controller without gravity", true, false, {1, 0, 1}, false, {0.2f, 0, 0.4f}},
        {"rotation only through the controller", true, true, {1, 1, 1}, true, {0, 0, 0}},
    };
    for (const MoveCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new world for each case starts the node at the origin and leaves no settings or motion
        // from the case before.
        engine::World local;
        engine::Node& node = local.CreateNode("Hero");
        if (c.controller)
        {
            node.AddComponent<engine::CapsuleController>();  // no physics world: moves are plain
            node.AddComponent<CapsuleControllerWrapper>();
        }
        // Opened after the controller is added and before the applicator, so the count covers what
        // the applicator logs.
        engine::LogCapture log;
        auto& applicator = node.AddComponent<Orvo::OrvoRootMotionApplicator>();
        applicator.SetEnableGravity(c.gravity);
        applicator.SetRotationOnly(c.rotationOnly);
        applicator.m_axisLock = c.axisLock;
        for (int pass = 0; pass < 2; ++pass)
        {
            // Two passes are what tells the kinds of fall apart: an accumulating one would drop 1
            // + 2 = 3 times g dt^2, the expected one drops 2 times.
            applicator.HandleRootMotion({0.1f, 0.05f, 0.2f}, Quat::FromYaw(10.0f), {0.0f, 0.05f, 0.0f},
                                        Quat::Identity(), k_dt);
        }
        ExpectVec(node.Position(), c.expected);
        // Every case turns by 2 * 10 degrees, because neither gravity, the axis lock nor rotation
        // only touches the rotation.
        EXPECT_NEAR(YawOf(node.Rotation()), 20.0f, 1e-3f);
        EXPECT_EQ(log.Count(), c.controller ? 0u : 1u);
    }
}

// With a controller, gravity replaces the vertical motion by the controller's own accumulating
// fall, and the floor stops it.
TEST_F(ApplicatorTest, GravityThroughTheControllerLandsOnTheFloor)
{
    hero->SetPosition({0.0f, 1.0f, 0.0f});
    AddCapsule();
    auto& applicator = hero->AddComponent<Orvo::OrvoRootMotionApplicator>();
    applicator.SetEnableGravity(true);
    float previousDrop = 0.0f;
    bool accelerating = true;
    // Five passes last 0.1 s, in which a free fall covers about 5 cm, so the floor 1 m below
    // cannot yet cut a drop short.
    for (int pass = 0; pass < 5; ++pass)
    {
        const float before = hero->Position().y;
        // The world's clock gets the same step as the call below, so the fall uses one step length
        // whichever of the two it is timed by.
        world.MutableTime().BeginFrame(k_dt);
        applicator.HandleRootMotion({0.0f, 0.5f, 0.0f}, Quat::Identity(), {}, Quat::Identity(), k_dt);
        const float drop = before - hero->Position().y;
        // Stays false after a single drop that is no longer than the one before. The upward 0.5 m
        // in the motion would also show here, as a negative drop.
        accelerating = accelerating && drop > previousDrop;
        previousDrop = drop;
    }
    EXPECT_TRUE(accelerating);
    // 200 passes are 4 s, while falling 1 m takes about half a second. The rest of the time checks
    // that the capsule stays on the floor.
    for (int pass = 0; pass < 200; ++pass)
    {
        world.MutableTime().BeginFrame(k_dt);
        applicator.HandleRootMotion({}, Quat::Identity(), {}, Quat::Identity(), k_dt);
    }
    EXPECT_NEAR(hero->Position().y, 0.0f, 0.05f);
    EXPECT_TRUE(capsule->IsGrounded());
}

// A disabled controller does not take the motion (the root does), but still takes a pure turn.
TEST_F(ApplicatorTest, DisabledControllerAndAnimationRoot)
{
    CapsuleControllerWrapper& wrapper = AddCapsule();
    engine::Node& model = world.CreateNode("Model", hero);
    auto& animator = hero->AddComponent<Orvo::OrvoAnimator>();
    // The root is set before the applicator is added, which then reports the model and not its own
    // node as its root.
    animator.SetAnimationRoot(&model);
    auto& applicator = hero->AddComponent<Orvo::OrvoRootMotionApplicator>();
    EXPECT_EQ(&applicator.RootTransform(), &model);
    EXPECT_EQ(applicator.CharController(), &wrapper);

    wrapper.SetEnabled(false);
    applicator.HandleRootMotion({0.0f, 0.0f, 0.2f}, Quat::Identity(), {}, Quat::Identity(), k_dt);
    ExpectVec(model.Position(), {0.0f, 0.0f, 0.2f});
    // The model is a child of the hero, so its world position alone would not show which of the
    // two had moved.
    EXPECT_EQ(hero->Position(), Vec3::Zero());
    applicator.HandleAngularErrorWarping(Quat::FromYaw(3.0f));
    EXPECT_NEAR(YawOf(hero->Rotation()), 3.0f, 1e-3f);
    // The model turned with its parent; its local yaw of 0 shows that the warp was not applied to
    // it as well.
    EXPECT_NEAR(YawOf(model.LocalRotation()), 0.0f, 1e-3f);
}

// SetPosition through a controller is a move with collision, not a jump.
TEST_F(ApplicatorTest, SetPositionCollidesThroughTheController)
{
    AddCapsule();
    auto& applicator = hero->AddComponent<Orvo::OrvoRootMotionApplicator>();
    applicator.SetPosition({0.0f, 0.0f, 5.0f});
    // The capsule should stop near 2 - 0.3 = 1.7; the limit of 1.75 leaves 5 cm of room. A jump
    // would have ended at 5.
    EXPECT_LT(hero->Position().z, k_wallZ - 0.25f);
    applicator.SetRotation(Quat::FromYaw(40.0f));
    EXPECT_NEAR(YawOf(hero->Rotation()), 40.0f, 1e-3f);

    engine::Node& free = world.CreateNode("Free");
    engine::LogCapture log;
    auto& plain = free.AddComponent<Orvo::OrvoRootMotionApplicator>();
    // The same target without a controller is reached exactly, although the wall lies between.
    plain.SetPositionAndRotation({0.0f, 0.0f, 5.0f}, Quat::FromYaw(-20.0f));
    ExpectVec(free.Position(), {0.0f, 0.0f, 5.0f});
    EXPECT_NEAR(YawOf(free.Rotation()), -20.0f, 1e-3f);
}

TEST_F(ApplicatorTest, CollisionDisabledPassesThroughTheWall)
{
    CapsuleControllerWrapper& wrapper = AddCapsule();
    EXPECT_TRUE(capsule->OverlapRecovery());
    EXPECT_FLOAT_EQ(wrapper.Height(), 1.8f);
    EXPECT_FLOAT_EQ(wrapper.Radius(), 0.3f);
    EXPECT_FLOAT_EQ(wrapper.MaxStepHeight(), capsule->StepOffset());

    // Blocked with collision: the capsule stops short of the wall by its radius.
    EXPECT_NEAR(WalkTowardsWall(wrapper, 60), k_wallZ - 0.3f, 0.05f);
    EXPECT_TRUE(wrapper.IsGrounded());

    wrapper.SetCollisionEnabled(false);
    EXPECT_FALSE(wrapper.CollisionEnabled());
    EXPECT_FALSE(capsule->IsEnabled());
    // From about 1.7 the 3 m walk ends near 4.7, behind the far face at z = 3.
    EXPECT_GT(WalkTowardsWall(wrapper, 60), k_wallZ + 1.0f);

    // Back on: the collider is on again and the far side of the wall blocks the way back.
    wrapper.SetCollisionEnabled(true);
    EXPECT_TRUE(capsule->IsEnabled());
    // Unblocked, these 3 m would lead back to about 1.7. The far face stops the capsule near 3.3
    // instead, which the check below tells apart.
    for (int i = 0; i < 60; ++i)
    {
        wrapper.Move({0.0f, 0.0f, -0.05f});
    }
    EXPECT_GT(hero->Position().z, k_wallZ + 1.0f);
}

TEST_F(ApplicatorTest, WrapperSwitchesTheColliderOnWhenDisabled)
{
    CapsuleControllerWrapper& wrapper = AddCapsule();
    wrapper.SetCollisionEnabled(false);
    // Stops the test here if the collider is still on, as the next check would then prove nothing
    // about SetEnabled.
    ASSERT_FALSE(capsule->IsEnabled());
    wrapper.SetEnabled(false);
    EXPECT_TRUE(capsule->IsEnabled());
    wrapper.SetCollisionEnabled(false);
    wrapper.SetEnabled(true);
    EXPECT_TRUE(capsule->IsEnabled());

    // Absolute placement ignores geometry; the cached deltas are always empty.
    wrapper.SetPositionAndRotation({0.0f, 0.0f, k_wallZ + 0.5f}, Quat::FromYaw(90.0f));
    ExpectVec(hero->Position(), {0.0f, 0.0f, k_wallZ + 0.5f});
    EXPECT_EQ(wrapper.GetCachedMoveDelta(), Vec3::Zero());
    EXPECT_EQ(wrapper.GetCachedRotDelta(), Quat::Identity());
    // Relative, unlike the placement above: the turn of -30 is added to the yaw of 90, giving 60.
    wrapper.MoveAndRotate({0.1f, 0.0f, 0.0f}, Quat::FromYaw(-30.0f));
    EXPECT_NEAR(YawOf(hero->Rotation()), 60.0f, 1e-3f);
}

TEST_F(ApplicatorTest, DecoupleApplicatorChoosesRootOrController)
{
    CapsuleControllerWrapper& wrapper = AddCapsule();
    engine::Node& model = world.CreateNode("Model", hero);
    auto& animator = hero->AddComponent<Orvo::OrvoAnimator>();
    animator.SetAnimationRoot(&model);
    engine::LogCapture log;
    // No controller is passed in, yet the applicator finds the wrapper on its own node.
    auto& applicator = hero->AddComponent<Orvo::OrvoDecoupleMotionApplicator>();
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(applicator.CharController(), &wrapper);
    EXPECT_EQ(applicator.Decoupler(), nullptr);  // none on the controller's node: the applicator only moves

    // By default the motion goes to the model, with no axis lock or gravity.
    applicator.HandleRootMotion({0.0f, 0.1f, 0.2f}, Quat::FromYaw(4.0f), {0.0f, 0.0f, 0.1f},
                                Quat::FromYaw(1.0f), k_dt);
    ExpectVec(model.LocalPosition(), {0.0f, 0.1f, 0.3f});
    EXPECT_NEAR(YawOf(model.LocalRotation()), 5.0f, 1e-3f);
    EXPECT_EQ(hero->Position(), Vec3::Zero());

    // From here both the motion and the angular warp go to the controller's node instead of the
    // model.
    applicator.SetApplyMovementToController(true);
    applicator.HandleRootMotion({0.0f, 0.0f, 5.0f}, Quat::Identity(), {}, Quat::Identity(), k_dt);
    EXPECT_LT(hero->Position().z, k_wallZ);  // the controller collides
    applicator.HandleAngularErrorWarping(Quat::FromYaw(2.0f));
    EXPECT_NEAR(YawOf(hero->Rotation()), 2.0f, 1e-3f);

    // Placement always goes to a set controller, absolutely.
    applicator.SetApplyMovementToController(false);
    // z = 5 lies behind the wall and is reached exactly. The root motion applicator's SetPosition,
    // in contrast, moves with collision and would stop in front of it.
    applicator.SetPosition({0.0f, 0.0f, k_wallZ + 3.0f});
    ExpectVec(hero->Position(), {0.0f, 0.0f, k_wallZ + 3.0f});
}

TEST_F(ApplicatorTest, TemplateMovesTheRootAndPlacesItsOwnNode)
{
    engine::Node& model = world.CreateNode("Model", hero);
    auto& animator = hero->AddComponent<Orvo::OrvoAnimator>();
    animator.SetAnimationRoot(&model);
    auto& applicator = hero->AddComponent<RootMotionApplicatorTemplate>();
    applicator.HandleRootMotion({0.0f, 0.0f, 0.2f}, Quat::FromYaw(5.0f), {0.1f, 0.0f, 0.0f},
                                Quat::FromYaw(1.0f), k_dt);
    ExpectVec(model.Position(), {0.1f, 0.0f, 0.2f});
    EXPECT_NEAR(YawOf(model.Rotation()), 6.0f, 1e-3f);
    applicator.SetPosition({1.0f, 0.0f, 0.0f});
    // SetPosition writes the root. Had it moved the hero, the model would have kept its offset of
    // (0.1, 0, 0.2) and ended at x = 1.1.
    ExpectVec(model.Position(), {1.0f, 0.0f, 0.0f});
    applicator.SetPositionAndRotation({0.0f, 0.0f, 3.0f}, Quat::FromYaw(90.0f));
    // SetPositionAndRotation acts on the applicator's own node, so the model is carried along as
    // its child.
    ExpectVec(hero->Position(), {0.0f, 0.0f, 3.0f});
}

}  // namespace
