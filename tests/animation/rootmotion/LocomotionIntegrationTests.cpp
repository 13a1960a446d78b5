// A stick-steered character on the procedural default database: the input-driven trajectory
// generator feeds the motion matcher, whose root motion moves a capsule controller through a
// small walled level.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "animation/core/EOrvoStates.h"
#include "animation/core/OrvoAnimator.h"
#include "animation/rootmotion/CapsuleControllerWrapper.h"
#include "animation/rootmotion/OrvoRootMotionApplicator.h"
#include "animation/trajectory/OrvoTrajectoryGenerator.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInputDevice.h"
#include "engine/jobs/JobSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "tools/baker/bake/DatabaseBaker.h"
#include "tools/baker/bake/ProceduralDatabase.h"
#include "tools/baker/procedural/ProceduralCharacter.h"
#include "tools/baker/procedural/ProceduralExport.h"

namespace
{
using engine::Vec3;

constexpr float k_dt = 1.0f / 60.0f;
constexpr float k_radius = 0.3f;
constexpr float k_maxSpeed = 3.5f;    // the database's run
constexpr float k_walkStick = 0.4f;   // 1.4 m/s, its walk
constexpr int k_legFrames = 180;      // 3 s
constexpr int k_releaseFrames = 150;  // 2.5 s to come to rest
constexpr float k_lookAhead = 0.5f;   // seconds, for the tracking error
// The corridor: a wall left of the first leg (near face x = -0.9) and one left of the second
// leg (near face z = 5.3).
constexpr float k_wallLeftOfLeg1 = -0.9f;
constexpr float k_wallLeftOfLeg2 = 5.3f;

struct Baked
{
    std::shared_ptr<Orvo::OrvoAnimData> data;
    std::shared_ptr<engine::Skeleton> skeleton;
};

const Baked& DefaultDatabase()
{
    static const Baked s_baked = []
    {
        const OrvoBake::ProceduralClipSet set = OrvoBake::ProceduralCharacter::Build();
        std::string why;
        auto db = OrvoBake::DatabaseBaker::Bake(OrvoBake::ProceduralDatabase::Spec(set), why);
        EXPECT_TRUE(db.has_value()) << why;
        return Baked{db ? db->data : nullptr, OrvoBake::ProceduralExport::ToSkeleton(set.skeleton)};
    }();
    return s_baked;
}

void AddBox(engine::World& a_world, const char* a_name, const Vec3& a_center, const Vec3& a_size)
{
    engine::Node& node = a_world.CreateNode(a_name);
    node.SetPosition(a_center);
    node.AddComponent<engine::BoxCollider>().SetSize(a_size);
}

TEST(Locomotion, StickWalkTurnRunAndStop)
{
    const Baked& baked = DefaultDatabase();
    ASSERT_NE(baked.data, nullptr);

    engine::JobSystem jobs(engine::JobBackend::Inline);
    engine::ScopedJobSystem scope(jobs);
    engine::World world;
    engine::PhysicsWorld physics(world);
    engine::Input input(world);
    engine::ScriptedInputDevice stick;
    input.SetDevice(&stick);
    // Frames count from 1: walk forward, then turn right and run, then let go.
    stick.SetAxis(1, "Vertical", k_walkStick);
    stick.SetAxis(1 + k_legFrames, "Vertical", 0.0f);
    stick.SetAxis(1 + k_legFrames, "Horizontal", 1.0f);
    stick.SetAxis(1 + 2 * k_legFrames, "Horizontal", 0.0f);

    AddBox(world, "Floor", {0.0f, -0.5f, 0.0f}, {60.0f, 1.0f, 60.0f});
    AddBox(world, "WallA", {k_wallLeftOfLeg1 - 0.5f, 1.5f, 3.0f}, {1.0f, 3.0f, 10.0f});
    AddBox(world, "WallB", {7.0f, 1.5f, k_wallLeftOfLeg2 + 0.5f}, {12.0f, 3.0f, 1.0f});

    engine::Node& hero = world.CreateNode("Hero");
    auto& capsule = hero.AddComponent<engine::CapsuleController>();
    capsule.SetHeight(1.8f);
    capsule.SetRadius(k_radius);
    capsule.SetCenter({0.0f, 0.9f, 0.0f});
    hero.AddComponent<OrvoGameplay::CapsuleControllerWrapper>();
    hero.AddComponent<Orvo::OrvoRootMotionApplicator>().SetEnableGravity(true);
    auto& animation = hero.AddComponent<engine::AnimationComponent>();
    animation.SetSkeleton(baked.skeleton);
    auto& animator = hero.AddComponent<Orvo::OrvoAnimator>();
    animator.m_animData.push_back(baked.data);
    animator.m_rootMotionMode = Orvo::EOrvoRootMotion::RootMotionApplicator;
    auto& generator = hero.AddComponent<Orvo::OrvoTrajectoryGenerator>();
    generator.SetMaxSpeed(k_maxSpeed);

    engine::LogCapture log;
    world.Step(k_dt);
    ASSERT_TRUE(animator.IsInitialized());
    if (animator.CurrentNativeAnimData() == nullptr || !animator.m_poseJobDelegate)
    {
        GTEST_SKIP() << "the pose search is not wired into the animator in this build (no native database "
                        "copy or no search job builder); the walk cannot be matched";
    }

    // The stick's own path: the desired velocity integrated over the frames.
    Vec3 stickPath = hero.Position();
    std::deque<std::pair<int, Vec3>> wanted;  // (frame due, desired position)
    double trackingSum = 0.0;
    int trackingCount = 0;
    float closestToWallA = 1e9f;
    float closestToWallB = 1e9f;
    const int lookAheadFrames = static_cast<int>(std::lround(k_lookAhead / k_dt));
    const int totalFrames = 2 * k_legFrames + k_releaseFrames;
    Vec3 restStart;
    for (int frame = 2; frame <= totalFrames; ++frame)
    {
        world.Step(k_dt);
        const Vec3 position = hero.Position();
        stickPath += generator.DesiredVelocity() * k_dt;
        closestToWallA = std::min(closestToWallA, position.x - k_radius - k_wallLeftOfLeg1);
        closestToWallB = std::min(closestToWallB, k_wallLeftOfLeg2 - (position.z + k_radius));
        if (!wanted.empty() && wanted.front().first == frame)
        {
            trackingSum += engine::Distance(wanted.front().second.Horizontal(), position.Horizontal());
            ++trackingCount;
            wanted.pop_front();
        }
        if (frame <= 2 * k_legFrames)
        {
            wanted.emplace_back(frame + lookAheadFrames,
                                position + generator.ExtractMotion(k_lookAhead).Position);
        }
        if (frame == totalFrames - 30)
        {
            restStart = position;
        }
    }
    const Vec3 end = hero.Position();
    const float endError = engine::Distance(end.Horizontal(), stickPath.Horizontal());
    const float turned = engine::DeltaAngle(0.0f, hero.Yaw());
    const float restSpeed = engine::Distance(end, restStart) / (30.0f * k_dt);
    const double tracking = trackingCount > 0 ? trackingSum / trackingCount : 0.0;
    std::printf(
        "locomotion: end (%.2f, %.2f, %.2f), stick path end (%.2f, %.2f), end error %.2f m, turned %.1f deg, "
        "rest speed %.3f m/s, tracking error %.3f m over %d samples, wall clearance %.2f / %.2f m\n",
        end.x, end.y, end.z, stickPath.x, stickPath.z, endError, turned, restSpeed, tracking, trackingCount,
        closestToWallA, closestToWallB);

    // The stick path turns and stops at once; the character needs about a second at walking
    // speed for the 90-degree turn into the run, which alone leaves it some 2 m behind.
    EXPECT_LT(endError, 3.0f);
    EXPECT_NEAR(turned, 90.0f, 10.0f);
    EXPECT_FALSE(generator.HasMovementInput());
    EXPECT_LT(restSpeed, 0.1f);
    EXPECT_GE(closestToWallA, -0.01f);
    EXPECT_GE(closestToWallB, -0.01f);
    EXPECT_NEAR(end.y, 0.0f, 0.05f);
    EXPECT_LT(tracking, 1.0);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u) << (log.Count() ? log.Lines().front().text : "");
}

}  // namespace
