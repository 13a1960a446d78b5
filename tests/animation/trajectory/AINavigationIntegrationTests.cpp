// A motion-matched character on the procedural default database, steered by the path-following
// trajectory generator over a navigation agent, walks to random reachable points around
// obstacles. Its root motion moves a capsule controller, and the agent follows the capsule's node
// (the engine slides it there at each step), so it plans and steers from where the character is.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifdef ORVO_AI_NAVIGATION_PICTURE
#include "apps/common/Canvas.h"
#endif
#include "animation/core/OrvoAnimator.h"
#include "animation/rootmotion/CapsuleControllerWrapper.h"
#include "animation/rootmotion/OrvoRootMotionApplicator.h"
#include "animation/trajectory/OrvoTrajectoryGenerator_AI.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/core/Random.h"
#include "engine/jobs/JobSystem.h"
#include "engine/navigation/NavMesh.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavWorld.h"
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
constexpr int k_legs = 10;
constexpr float k_legTimeout = 25.0f;  // seconds
constexpr float k_restSpeed = 0.05f;   // m/s
// The built-in database turns while walking but has no turn on the spot and no stop out of a
// strafe or a backward walk: a leg that starts behind the character is walked backwards or
// sideways and never comes to rest. Legs start within this many degrees of the facing.
constexpr float k_maxStartTurn = 60.0f;

struct Box
{
    Vec3 center;
    Vec3 size;
};

// A walled 24 x 24 m yard with a wall across its middle (open at both ends), two crates and
// six pillars.
const std::vector<Box>& Obstacles()
{
    static const std::vector<Box> s_boxes = {
        {{0.0f, 1.0f, 0.0f}, {14.0f, 2.0f, 0.6f}},   {{-6.0f, 0.5f, 6.0f}, {3.0f, 1.0f, 2.0f}},
        {{6.0f, 0.5f, -6.0f}, {2.0f, 1.0f, 3.0f}},   {{4.0f, 1.5f, 5.0f}, {1.0f, 3.0f, 1.0f}},
        {{-1.0f, 1.5f, 6.5f}, {1.0f, 3.0f, 1.0f}},   {{-4.0f, 1.5f, -4.0f}, {1.0f, 3.0f, 1.0f}},
        {{1.0f, 1.5f, -6.0f}, {1.0f, 3.0f, 1.0f}},   {{8.5f, 1.5f, 3.0f}, {1.0f, 3.0f, 1.0f}},
        {{-8.5f, 1.5f, -2.5f}, {1.0f, 3.0f, 1.0f}},
    };
    return s_boxes;
}

float Clearance(const Vec3& a_point)
{
    float clearance = 1e9f;
    for (const Box& box : Obstacles())
    {
        const float dx = std::fmax(std::fabs(a_point.x - box.center.x) - box.size.x * 0.5f, 0.0f);
        const float dz = std::fmax(std::fabs(a_point.z - box.center.z) - box.size.z * 0.5f, 0.0f);
        clearance = std::fmin(clearance, std::sqrt(dx * dx + dz * dz));
    }
    return clearance;
}

struct WalkResult
{
    bool ready = false;
    int legs = 0;
    int legsAroundObstacles = 0;  // paths of three or more corners
    int arrived = 0;              // legs that came to rest before the timeout
    double driftSum = 0.0;
    int driftSamples = 0;
    float driftMax = 0.0f;
    std::vector<float> arrivalErrors;
    float minClearance = 1e9f;  // of the character's root from the obstacles
    std::vector<Vec3> ends;
    std::vector<Vec3> targets;
    std::vector<std::vector<Vec3>> plans;  // each leg's path as planned at its start
    std::vector<Vec3> rootTrack;           // every frame
    std::vector<Vec3> agentTrack;
    std::size_t errorLines = 0;
    std::string firstLine;
};

WalkResult WalkToRandomPoints(engine::JobSystem& a_jobs)
{
    WalkResult result;
    const scenarios::DefaultDatabase& baked = scenarios::BakedDefaultDatabase();
    engine::ScopedJobSystem scope(a_jobs);
    engine::World world;
    engine::PhysicsWorld physics(world);
    const auto addBox = [&](const Vec3& a_center, const Vec3& a_size)
    {
        engine::Node& node = world.CreateNode("Box");
        node.SetPosition(a_center);
        node.AddComponent<engine::BoxCollider>().SetSize(a_size);
    };
    addBox({0.0f, -0.5f, 0.0f}, {24.0f, 1.0f, 24.0f});
    for (const float side : {-12.25f, 12.25f})
    {
        addBox({side, 1.0f, 0.0f}, {0.5f, 2.0f, 25.0f});
        addBox({0.0f, 1.0f, side}, {25.0f, 2.0f, 0.5f});
    }
    for (const Box& box : Obstacles())
    {
        addBox(box.center, box.size);
    }
    engine::NavWorld nav(world);
    engine::NavMeshBuildSettings settings;
    settings.m_agentRadius = k_radius;
    settings.m_agentHeight = 1.8f;
    if (!nav.BuildNavMesh(settings))
    {
        return result;
    }

    engine::Node& hero = world.CreateNode("Hero");
    hero.SetPosition({-8.0f, 0.0f, -8.0f});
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
    auto& agent = hero.AddComponent<engine::NavMeshAgent>();
    agent.m_radius = k_radius;
    agent.m_height = 1.8f;
    agent.m_updatePosition = false;
    agent.m_updateRotation = false;
    // An agent that moved on its own walked on around the end of the long wall while the
    // character, cutting the corner, was held against it: the trajectory then led through the
    // wall and the leg was lost (about half of all seeds, whatever the database).
    agent.m_followNode = true;
    auto& generator = hero.AddComponent<Orvo::OrvoTrajectoryGenerator_AI>();
    generator.SetMaxSpeed(1.4f);  // the database's walk
    generator.SetStoppingDistance(0.3f);
    generator.m_turnRate = 20.0f;

    engine::LogCapture log;
    world.Step(k_dt);
    result.ready = animator.IsInitialized() && agent.IsOnNavMesh();

    engine::Random random(19);
    const engine::NavMesh& mesh = *nav.Mesh();
    while (result.legs < k_legs)
    {
        // A reachable point at least 4 m away by path.
        Vec3 target;
        engine::NavMeshPath path;
        // Of the first candidates, the first that starts within k_maxStartTurn of the facing, or
        // the one that starts closest to it.
        bool found = false;
        float bestTurn = 1e9f;
        for (int tries = 0; tries < 500 && bestTurn > k_maxStartTurn; ++tries)
        {
            Vec3 candidate;
            engine::NavMeshPath candidatePath;
            if (!mesh.RandomPoint(random, engine::k_navAllAreas, candidate) ||
                !mesh.CalculatePath(hero.Position(), candidate, engine::k_navAllAreas, candidatePath) ||
                candidatePath.status != engine::ENavMeshPathStatus::Complete || candidatePath.Length() < 4.0f)
            {
                continue;
            }
            const float turn = std::fabs(
                engine::DeltaAngle(hero.Yaw(), engine::YawOf(candidatePath.corners[1] - candidatePath.corners[0])));
            if (turn < bestTurn)
            {
                bestTurn = turn;
                target = candidate;
                path = candidatePath;
                found = true;
            }
        }
        if (!found)
        {
            break;  // the character is off the mesh: the test fails on the leg count
        }
        ++result.legs;
        result.targets.push_back(target);
        result.plans.push_back(path.corners);
        result.legsAroundObstacles += path.corners.size() >= 3 ? 1 : 0;
        agent.SetDestination(target);

        const int maxFrames = static_cast<int>(k_legTimeout / k_dt);
        int restFrames = 0;
        Vec3 last = hero.Position();
        for (int frame = 0; frame < maxFrames; ++frame)
        {
            world.Step(k_dt);
            const Vec3 position = hero.Position();
            const float drift = engine::Distance(agent.NextPosition().Horizontal(), position.Horizontal());
            result.rootTrack.push_back(position);
            result.agentTrack.push_back(agent.NextPosition());
            result.driftSum += drift;
            ++result.driftSamples;
            result.driftMax = std::fmax(result.driftMax, drift);
            result.minClearance = std::fmin(result.minClearance, Clearance(position));
            const float speed = engine::Distance(position.Horizontal(), last.Horizontal()) / k_dt;
            last = position;
            restFrames = (!generator.HasMovementInput() && speed < k_restSpeed) ? restFrames + 1 : 0;
            if (restFrames >= 30)
            {
                ++result.arrived;
                break;
            }
        }
        result.arrivalErrors.push_back(engine::Distance(hero.Position().Horizontal(), target.Horizontal()));
        result.ends.push_back(hero.Position());
    }
    result.errorLines = log.Count(engine::LogLevel::Error);
    result.firstLine = log.Count() > 0 ? log.Lines().front().text : "";
    return result;
}

#ifdef ORVO_AI_NAVIGATION_PICTURE
// A top view of the walk: obstacles grey, planned paths blue, the agent green, the animated root
// red, targets as rings. Written beside the test binary.
void DrawWalk(const WalkResult& a_result, const std::filesystem::path& a_file)
{
    constexpr float k_scale = 30.0f;  // pixels per metre
    constexpr float k_half = 12.5f;
    const auto px = [&](float a_x) { return (a_x + k_half) * k_scale; };
    const auto pz = [&](float a_z) { return (k_half - a_z) * k_scale; };
    const int size = static_cast<int>(2.0f * k_half * k_scale);
    orvoapp::Canvas canvas(size, size, {250, 250, 245});
    canvas.Rect(px(-12.0f), pz(12.0f), px(12.0f), pz(-12.0f), {60, 60, 60});
    for (const Box& box : Obstacles())
    {
        canvas.FillRect(px(box.center.x - box.size.x * 0.5f), pz(box.center.z + box.size.z * 0.5f),
                        px(box.center.x + box.size.x * 0.5f), pz(box.center.z - box.size.z * 0.5f), {150, 150, 150});
    }
    for (const std::vector<Vec3>& plan : a_result.plans)
    {
        for (std::size_t i = 1; i < plan.size(); ++i)
        {
            canvas.Line(px(plan[i - 1].x), pz(plan[i - 1].z), px(plan[i].x), pz(plan[i].z), {70, 110, 220}, 1.0f, 0.6f);
        }
    }
    for (std::size_t i = 1; i < a_result.rootTrack.size(); ++i)
    {
        const Vec3& a = a_result.agentTrack[i - 1];
        const Vec3& b = a_result.agentTrack[i];
        canvas.Line(px(a.x), pz(a.z), px(b.x), pz(b.z), {40, 170, 70}, 1.0f);
        const Vec3& c = a_result.rootTrack[i - 1];
        const Vec3& d = a_result.rootTrack[i];
        canvas.Line(px(c.x), pz(c.z), px(d.x), pz(d.z), {210, 50, 40}, 1.5f, 0.8f);
    }
    for (std::size_t i = 0; i < a_result.targets.size(); ++i)
    {
        const Vec3& t = a_result.targets[i];
        canvas.Circle(px(t.x), pz(t.z), 6.0f, {20, 20, 20}, false);
        canvas.Text(px(t.x) + 8.0f, pz(t.z) - 4.0f, std::to_string(i + 1), {20, 20, 20}, 1.5f);
    }
    std::string error;
    if (canvas.WritePng(a_file, error))
    {
        std::printf("ai navigation: picture %s\n", a_file.string().c_str());
    }
    else
    {
        std::printf("ai navigation: no picture (%s)\n", error.c_str());
    }
}
#endif

TEST(AINavigation, MotionMatchedCharacterWalksToRandomReachablePointsAroundObstacles)
{
    ASSERT_NE(scenarios::BakedDefaultDatabase().data, nullptr);
    engine::JobSystem jobs(engine::JobBackend::Inline);
    const WalkResult r = WalkToRandomPoints(jobs);
    ASSERT_TRUE(r.ready) << "the animator did not initialise or the agent is not on the mesh";
    float errorMean = 0.0f;
    float errorMax = 0.0f;
    for (const float e : r.arrivalErrors)
    {
        errorMean += e / static_cast<float>(r.arrivalErrors.size());
        errorMax = std::fmax(errorMax, e);
    }
    const double driftMean = r.driftSamples > 0 ? r.driftSum / r.driftSamples : 0.0;
    std::printf("ai navigation: %d legs (%d around obstacles), %d came to rest; agent-to-root drift mean %.3f m, "
                "max %.3f m; arrival error mean %.3f m, max %.3f m; closest approach to an obstacle %.3f m\n",
                r.legs, r.legsAroundObstacles, r.arrived, driftMean, r.driftMax, errorMean, errorMax,
                r.minClearance);
    for (std::size_t i = 0; i < r.arrivalErrors.size(); ++i)
    {
        std::printf("  leg %zu: %zu corners, arrival error %.3f m\n", i + 1, r.plans[i].size(), r.arrivalErrors[i]);
    }
#ifdef ORVO_AI_NAVIGATION_PICTURE
    DrawWalk(r, "ai-navigation.png");
#endif
    EXPECT_EQ(r.legs, k_legs);
    EXPECT_EQ(r.arrived, k_legs);
    EXPECT_GE(r.legsAroundObstacles, 3);
    EXPECT_LT(errorMax, 0.6f);
    // The agent is slid to the character before each crowd step, so after it the two are about a
    // step apart; a drift of metres means the follow broke (the character left the mesh).
    EXPECT_LT(driftMean, 0.3);
    EXPECT_LT(r.driftMax, 1.0f);
    // The capsule keeps off the obstacles (it may touch them: its radius is the agent's).
    EXPECT_GE(r.minClearance, k_radius - 0.05f);
    EXPECT_EQ(r.errorLines, 0u) << r.firstLine;
}

// Navigation steps on the main thread and the search and prediction jobs do not depend on where
// they run: the same walk with worker threads.
TEST(AINavigation, SameWalkWithAnyWorkerCount)
{
    ASSERT_NE(scenarios::BakedDefaultDatabase().data, nullptr);
    engine::JobSystem inlineJobs(engine::JobBackend::Inline);
    const WalkResult expected = WalkToRandomPoints(inlineJobs);
    ASSERT_TRUE(expected.ready);
    engine::JobSystem workers(engine::JobBackend::Tbb, 3);
    const WalkResult actual = WalkToRandomPoints(workers);
    EXPECT_EQ(actual.ends, expected.ends);
    EXPECT_EQ(actual.driftSum, expected.driftSum);
    EXPECT_EQ(actual.arrivalErrors, expected.arrivalErrors);
}

}  // namespace
