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
#include "scenarios/databases/DefaultDatabase.h"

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
// The corridor: a wall left of the first leg, 5 cm from the capsule's path, and one left of the
// second leg that the run presses against (its near face is z = 4.3, the stick path runs at
// about z = 4.2, so the controller has to slide the capsule along it).
constexpr float k_wallLeftOfLeg1 = -0.35f;
constexpr float k_wallLeftOfLeg2 = 4.3f;


// A wall as a box standing on the floor; Clearance is how far an upright capsule of k_radius at
// a_position keeps from it on the ground plane (negative inside).
struct Wall
{
    Vec3 center;
    Vec3 size;

    float Clearance(const Vec3& a_position) const
    {
        const float dx = std::max(std::fabs(a_position.x - center.x) - size.x * 0.5f, 0.0f);
        const float dz = std::max(std::fabs(a_position.z - center.z) - size.z * 0.5f, 0.0f);
        return std::sqrt(dx * dx + dz * dz) - k_radius;
    }
};

void AddBox(engine::World& a_world, const char* a_name, const Vec3& a_center, const Vec3& a_size)
{
    engine::Node& node = a_world.CreateNode(a_name);
    node.SetPosition(a_center);
    node.AddComponent<engine::BoxCollider>().SetSize(a_size);
}

// What one scripted walk produced.
struct WalkResult
{
    bool searchWired = false;
    Vec3 end;
    Vec3 stickPathEnd;  // the desired velocity integrated over the frames
    float yaw = 0.0f;
    float restSpeed = 0.0f;      // over the last half second, m/s
    double trackingError = 0.0;  // mean distance, metres
    int trackingSamples = 0;
    float clearanceA = 1e9f;  // closest approach of the capsule's surface to each wall
    float clearanceB = 1e9f;
    bool movementInputAtEnd = true;
    std::size_t errorLines = 0;
    std::string firstLine;
};

WalkResult Walk(engine::JobSystem& a_jobs)
{
    WalkResult result;
    const scenarios::DefaultDatabase& baked = scenarios::BakedDefaultDatabase();
    engine::ScopedJobSystem scope(a_jobs);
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
    const Wall wallA{{k_wallLeftOfLeg1 - 0.5f, 1.5f, 3.0f}, {1.0f, 3.0f, 10.0f}};
    const Wall wallB{{7.0f, 1.5f, k_wallLeftOfLeg2 + 0.5f}, {12.0f, 3.0f, 1.0f}};
    AddBox(world, "WallA", wallA.center, wallA.size);
    AddBox(world, "WallB", wallB.center, wallB.size);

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
    result.searchWired =
        animator.IsInitialized() && animator.CurrentNativeAnimData() != nullptr && animator.m_poseJobDelegate;
    if (!result.searchWired)
    {
        return result;
    }

    Vec3 stickPath = hero.Position();
    std::deque<std::pair<int, Vec3>> wanted;  // (frame due, desired position)
    double trackingSum = 0.0;
    const int lookAheadFrames = static_cast<int>(std::lround(k_lookAhead / k_dt));
    const int totalFrames = 2 * k_legFrames + k_releaseFrames;
    constexpr int k_restFrames = 30;
    Vec3 restStart;
    for (int frame = 2; frame <= totalFrames; ++frame)
    {
        world.Step(k_dt);
        const Vec3 position = hero.Position();
        stickPath += generator.DesiredVelocity() * k_dt;
        result.clearanceA = std::min(result.clearanceA, wallA.Clearance(position));
        result.clearanceB = std::min(result.clearanceB, wallB.Clearance(position));
        // The desired position half a second ahead, against where the character is by then.
        if (!wanted.empty() && wanted.front().first == frame)
        {
            trackingSum += engine::Distance(wanted.front().second.Horizontal(), position.Horizontal());
            ++result.trackingSamples;
            wanted.pop_front();
        }
        if (frame <= 2 * k_legFrames)
        {
            // Sample i of the prediction is (i + 1) / rate seconds ahead.
            const int sample = static_cast<int>(std::lround(k_lookAhead * generator.SampleRate())) - 1;
            wanted.emplace_back(frame + lookAheadFrames,
                                position + generator.PredictedPositions()[static_cast<std::size_t>(sample)]);
        }
        if (frame == totalFrames - k_restFrames)
        {
            restStart = position;
        }
    }
    result.end = hero.Position();
    result.stickPathEnd = stickPath;
    result.yaw = engine::DeltaAngle(0.0f, hero.Yaw());
    result.restSpeed = engine::Distance(result.end, restStart) / (static_cast<float>(k_restFrames) * k_dt);
    result.trackingError = result.trackingSamples > 0 ? trackingSum / result.trackingSamples : 0.0;
    result.movementInputAtEnd = generator.HasMovementInput();
    result.errorLines = log.Count(engine::LogLevel::Error);
    result.firstLine = log.Count() > 0 ? log.Lines().front().text : "";
    return result;
}

TEST(Locomotion, StickWalkTurnRunAndStop)
{
    ASSERT_NE(scenarios::BakedDefaultDatabase().data, nullptr);
    engine::JobSystem jobs(engine::JobBackend::Inline);
    const WalkResult r = Walk(jobs);
    // The search is part of every build now: a missing native copy or job builder is a fault.
    ASSERT_TRUE(r.searchWired) << "no native database copy or no search job builder: the walk cannot be matched";
    const float endError = engine::Distance(r.end.Horizontal(), r.stickPathEnd.Horizontal());
    std::printf(
        "locomotion: end (%.2f, %.2f, %.2f), stick path end (%.2f, %.2f), end error %.2f m, turned %.1f deg, "
        "rest speed %.3f m/s, tracking error %.3f m over %d samples, wall clearance %.2f / %.2f m\n",
        r.end.x, r.end.y, r.end.z, r.stickPathEnd.x, r.stickPathEnd.z, endError, r.yaw, r.restSpeed,
        r.trackingError, r.trackingSamples, r.clearanceA, r.clearanceB);

    // The stick path turns and stops at once; the character needs about a second at walking
    // speed for the 90-degree turn into the run, which alone leaves it some 2 m behind.
    EXPECT_LT(endError, 3.0f);
    EXPECT_NEAR(r.yaw, 90.0f, 10.0f);
    EXPECT_FALSE(r.movementInputAtEnd);
    EXPECT_LT(r.restSpeed, 0.1f);
    // The capsule keeps its skin width from the walls; touching is allowed, entering is not.
    EXPECT_GE(r.clearanceA, -0.01f);
    EXPECT_GE(r.clearanceB, -0.01f);
    EXPECT_NEAR(r.end.y, 0.0f, 0.05f);
    EXPECT_LT(r.trackingError, 0.5);
    EXPECT_EQ(r.errorLines, 0u) << r.firstLine;
}

// The prediction and search jobs run on workers; where they run must not change the walk.
TEST(Locomotion, SameWalkWithAnyWorkerCount)
{
    ASSERT_NE(scenarios::BakedDefaultDatabase().data, nullptr);
    engine::JobSystem inlineJobs(engine::JobBackend::Inline);
    const WalkResult expected = Walk(inlineJobs);
    ASSERT_TRUE(expected.searchWired) << "no native database copy or no search job builder";
    engine::JobSystem workers(engine::JobBackend::Tbb, 3);
    const WalkResult actual = Walk(workers);
    EXPECT_EQ(actual.end, expected.end);
    EXPECT_EQ(actual.yaw, expected.yaw);
    EXPECT_EQ(actual.trackingError, expected.trackingError);
}

}  // namespace
