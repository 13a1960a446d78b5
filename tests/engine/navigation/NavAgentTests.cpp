// The navigation agent: paths, stopping, the node and re-placing, and a crowd crossing a room.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/navigation/NavMesh.h"
#include "engine/navigation/NavMeshAgent.h"
#include "tests/engine/navigation/NavTestLevel.h"

namespace
{
using engine::Vec3;
using navtest::Box;
using navtest::NavTestLevel;

constexpr float k_dt = 1.0f / 60.0f;
constexpr float k_radius = 0.4f;
constexpr float k_cell = 0.1f;

engine::NavMeshAgent& AddAgent(NavTestLevel& a_level, const Vec3& a_position, const char* a_name = "Agent")
{
    engine::Node& node = a_level.world.CreateNode(a_name);
    node.SetPosition(a_position);
    auto& agent = node.AddComponent<engine::NavMeshAgent>();
    agent.m_radius = k_radius;
    agent.m_height = 1.8f;
    return agent;
}

// Runs frames until a_done or a_maxSeconds; returns the frames run.
template <class F>
int RunUntil(NavTestLevel& a_level, float a_maxSeconds, F&& a_done)
{
    const int maxFrames = static_cast<int>(a_maxSeconds / k_dt);
    for (int frame = 1; frame <= maxFrames; ++frame)
    {
        a_level.world.Step(k_dt);
        if (a_done())
        {
            return frame;
        }
    }
    return maxFrames;
}

TEST(NavMeshAgent, FollowsItsPathAroundAPillarAndStopsAtTheStoppingDistance)
{
    NavTestLevel level({{{0.0f, 1.0f, 0.0f}, {2.0f, 2.0f, 4.0f}}});
    ASSERT_TRUE(level.Build());
    engine::NavMeshAgent& agent = AddAgent(level, {-6.0f, 0.0f, 0.3f});
    agent.m_stoppingDistance = 0.5f;
    level.world.Step(k_dt);
    ASSERT_TRUE(agent.IsOnNavMesh());
    EXPECT_FALSE(agent.HasPath());
    EXPECT_EQ(agent.RemainingDistance(), 0.0f);
    EXPECT_EQ(agent.SteeringTarget(), agent.NextPosition());

    const Vec3 target(6.0f, 0.0f, -0.2f);
    ASSERT_TRUE(agent.SetDestination(target));
    EXPECT_TRUE(agent.PathPending());
    EXPECT_EQ(agent.RemainingDistance(), engine::k_infinity);
    level.world.Step(k_dt);
    EXPECT_FALSE(agent.PathPending());
    EXPECT_FALSE(agent.IsPathPartial());

    std::array<Vec3, 10> corners{};
    const int count = agent.CopyCorners(corners);
    ASSERT_GE(count, 3);  // around the pillar
    EXPECT_EQ(corners[0], agent.NextPosition());
    EXPECT_EQ(corners[1], agent.SteeringTarget());
    EXPECT_NEAR(engine::Distance(corners[static_cast<std::size_t>(count - 1)], target), 0.0f, 0.01f);
    float length = 0.0f;
    for (int i = 1; i < count; ++i)
    {
        length += engine::Distance(corners[static_cast<std::size_t>(i - 1)], corners[static_cast<std::size_t>(i)]);
    }
    EXPECT_NEAR(agent.RemainingDistance(), length, 1e-3f);
    EXPECT_EQ(agent.CopyCorners(std::span<Vec3>(corners).first(2)), 2);
    const Vec3 lastLeg = corners[static_cast<std::size_t>(count - 1)] - corners[static_cast<std::size_t>(count - 2)];

    float minClearance = 1e9f;
    float maxSpeed = 0.0f;
    float lastRemaining = agent.RemainingDistance();
    bool remainingGrew = false;
    const int frames = RunUntil(level, 15.0f,
                                [&]
                                {
                                    const Vec3 p = agent.GetNode().Position();
                                    minClearance = std::fmin(minClearance, level.Clearance(p));
                                    maxSpeed = std::fmax(maxSpeed, agent.Velocity().Length());
                                    remainingGrew |= agent.RemainingDistance() > lastRemaining + 1e-3f;
                                    lastRemaining = agent.RemainingDistance();
                                    return agent.RemainingDistance() <= agent.m_stoppingDistance &&
                                           agent.Velocity().Length() < 0.01f;
                                });
    const Vec3 end = agent.GetNode().Position();
    std::printf("agent: arrived after %.2f s, %.3f m from the target, top speed %.2f m/s, clearance %.3f m\n",
                frames * k_dt, engine::Distance(end, target), maxSpeed, minClearance);
    EXPECT_LT(frames * k_dt, 8.0f);
    EXPECT_LE(engine::Distance(end, target), agent.m_stoppingDistance + 0.1f);
    EXPECT_GT(engine::Distance(end, target), 0.2f);  // stopped short, not run to the end
    EXPECT_LE(maxSpeed, agent.m_speed + 1e-3f);
    EXPECT_GE(minClearance, k_radius - k_cell);
    EXPECT_FALSE(remainingGrew);
    EXPECT_NEAR(end.y, 0.0f, 0.05f);
    // The node was turned to the way it went on the last leg.
    EXPECT_NEAR(engine::DeltaAngle(agent.GetNode().Yaw(), engine::YawOf(lastLeg)), 0.0f, 10.0f);
}

TEST(NavMeshAgent, StoppedFlagHaltsItAndSetDestinationKeepsIt)
{
    NavTestLevel level;
    ASSERT_TRUE(level.Build());
    engine::NavMeshAgent& agent = AddAgent(level, {-8.0f, 0.0f, 0.0f});
    level.world.Step(k_dt);
    ASSERT_TRUE(agent.SetDestination({8.0f, 0.0f, 0.0f}));
    RunUntil(level, 1.5f, [] { return false; });
    ASSERT_GT(agent.Velocity().Length(), 3.0f);
    agent.SetStopped(true);
    // 3.5 m/s at 8 m/s² needs under half a second to come to rest.
    RunUntil(level, 0.6f, [] { return false; });
    EXPECT_LT(agent.Velocity().Length(), 0.01f);
    const Vec3 halted = agent.GetNode().Position();
    ASSERT_TRUE(agent.SetDestination({8.0f, 0.0f, 5.0f}));
    EXPECT_TRUE(agent.IsStopped());
    RunUntil(level, 1.0f, [] { return false; });
    EXPECT_LT(engine::Distance(agent.GetNode().Position(), halted), 0.01f);
    EXPECT_GT(agent.RemainingDistance(), 5.0f);  // the path is kept
    agent.SetStopped(false);
    RunUntil(level, 1.0f, [] { return false; });
    EXPECT_GT(engine::Distance(agent.GetNode().Position(), halted), 1.0f);
}

TEST(NavMeshAgent, MovingItsNodeByCodeReplacesTheAgentThere)
{
    NavTestLevel level({{{0.0f, 1.0f, 0.0f}, {2.0f, 2.0f, 2.0f}}});
    ASSERT_TRUE(level.Build());
    engine::NavMeshAgent& agent = AddAgent(level, {-8.0f, 0.0f, -5.0f});
    agent.m_stoppingDistance = 0.2f;
    level.world.Step(k_dt);
    const Vec3 target(8.0f, 0.0f, 5.0f);
    ASSERT_TRUE(agent.SetDestination(target));
    RunUntil(level, 1.0f, [] { return false; });

    struct Case
    {
        const char* name;
        Vec3 offset;  // from where the agent is
    };
    const Case cases[] = {
        {"dragged", {0.0f, 0.0f, 0.3f}},  // a short move along the surface keeps the path
        {"teleported", {6.0f, 0.0f, 8.0f}},
    };
    for (const Case& c : cases)
    {
        const Vec3 moved = agent.GetNode().Position() + c.offset;
        agent.GetNode().SetPosition(moved);
        level.world.Step(k_dt);
        // One step of movement from the new place, not from the old one.
        EXPECT_LT(engine::Distance(agent.NextPosition(), moved), agent.m_speed * k_dt * 1.5f) << c.name;
        EXPECT_TRUE(agent.HasPath()) << c.name;
        EXPECT_LT(engine::Distance(agent.Destination(), target), 1e-3f) << c.name;
    }
    RunUntil(level, 10.0f, [&] { return agent.RemainingDistance() <= agent.m_stoppingDistance; });
    EXPECT_LT(engine::Distance(agent.GetNode().Position(), target), 0.35f);

    // A warp puts it there at rest, still bound for its destination.
    ASSERT_TRUE(agent.Warp({-5.0f, 0.0f, 5.0f}));
    EXPECT_EQ(agent.Velocity(), Vec3::Zero());
    level.world.Step(k_dt);
    EXPECT_LT(engine::Distance(agent.GetNode().Position(), {-5.0f, 0.0f, 5.0f}), 0.1f);
    EXPECT_GT(agent.RemainingDistance(), 12.0f);
}

TEST(NavMeshAgent, WithoutUpdatePositionTheNodeStaysAndTheAgentMovesOnItsOwn)
{
    NavTestLevel level;
    ASSERT_TRUE(level.Build());
    engine::NavMeshAgent& agent = AddAgent(level, {-5.0f, 0.0f, 0.0f});
    agent.m_updatePosition = false;
    agent.m_updateRotation = false;
    level.world.Step(k_dt);
    ASSERT_TRUE(agent.SetDestination({5.0f, 0.0f, 0.0f}));
    RunUntil(level, 1.0f, [] { return false; });
    EXPECT_EQ(agent.GetNode().Position(), Vec3(-5.0f, 0.0f, 0.0f));
    EXPECT_EQ(agent.GetNode().Yaw(), 0.0f);
    EXPECT_GT(agent.NextPosition().x, -3.5f);
    std::array<Vec3, 4> corners{};
    ASSERT_GE(agent.CopyCorners(corners), 2);
    EXPECT_EQ(corners[0], agent.NextPosition());
}

TEST(NavMeshAgent, FollowingItsNodeItStaysWithTheNodeAndKeepsItsPath)
{
    // A pillar between the start and the destination, which the node walks into.
    NavTestLevel level({{{0.0f, 1.0f, 0.0f}, {2.0f, 2.0f, 2.0f}}});
    ASSERT_TRUE(level.Build());
    engine::NavMeshAgent& agent = AddAgent(level, {-6.0f, 0.0f, 0.0f});
    agent.m_updatePosition = false;
    agent.m_updateRotation = false;
    agent.m_followNode = true;
    level.world.Step(k_dt);
    const Vec3 target(6.0f, 0.0f, 0.0f);
    ASSERT_TRUE(agent.SetDestination(target));
    engine::Node& node = agent.GetNode();

    // Held in place (a character blocked by a wall): the agent steps at most once from it.
    for (int frame = 0; frame < 60; ++frame)
    {
        level.world.Step(k_dt);
        EXPECT_LT(engine::Distance(agent.NextPosition(), node.Position()), agent.m_speed * k_dt * 1.01f);
    }
    EXPECT_TRUE(agent.HasPath());
    EXPECT_GT(agent.RemainingDistance(), 11.0f);

    // Walked by other code straight east, slower than the agent would: the agent comes along,
    // and its path still leads round the pillar to the destination.
    for (int frame = 0; frame < 150; ++frame)
    {
        node.SetPosition(node.Position() + Vec3(1.2f * k_dt, 0.0f, 0.0f));
        level.world.Step(k_dt);
        EXPECT_LT(engine::Distance(agent.NextPosition(), node.Position()), agent.m_speed * k_dt * 1.01f);
    }
    EXPECT_LT(engine::Distance(agent.Destination(), target), 1e-3f);
    std::array<Vec3, 8> corners{};
    ASSERT_GE(agent.CopyCorners(corners), 3);

    // Into the pillar (off the mesh): the agent stays on the mesh at its edge, short of the node.
    node.SetPosition({0.0f, 0.0f, 0.0f});
    const Vec3 before = agent.NextPosition();
    level.world.Step(k_dt);
    EXPECT_LT(agent.NextPosition().x, -1.0f);
    EXPECT_GT(agent.NextPosition().x, before.x);
    EXPECT_TRUE(agent.IsOnNavMesh());

    // On through the pillar and out on its far side (a capsule that crossed what the mesh leaves
    // out): back on the mesh the agent is with the node again, not left at the pillar's near edge,
    // and its path leads on from there.
    while (node.Position().x < 2.5f)
    {
        node.SetPosition(node.Position() + Vec3(1.2f * k_dt, 0.0f, 0.0f));
        level.world.Step(k_dt);
    }
    level.world.Step(k_dt);
    EXPECT_LT(engine::Distance(agent.NextPosition(), node.Position()), 0.3f);
    EXPECT_TRUE(agent.HasPath());
    EXPECT_LT(agent.RemainingDistance(), 4.0f);
}

TEST(NavMeshAgent, UnreachableDestinationGivesAPartialPathToTheNearestPoint)
{
    // A closed pen in the north-east corner.
    NavTestLevel level({{{6.0f, 1.0f, 3.0f}, {8.0f, 2.0f, 0.4f}}, {{2.0f, 1.0f, 6.5f}, {0.4f, 2.0f, 7.0f}}});
    ASSERT_TRUE(level.Build());
    engine::NavMeshAgent& agent = AddAgent(level, {-5.0f, 0.0f, -5.0f});
    level.world.Step(k_dt);
    ASSERT_TRUE(agent.SetDestination({6.0f, 0.0f, 6.0f}));
    RunUntil(level, 12.0f, [&] { return !agent.PathPending() && agent.Velocity().Length() < 0.01f && level.world.GetTime().FrameCount() > 30; });
    EXPECT_TRUE(agent.IsPathPartial());
    const Vec3 end = agent.GetNode().Position();
    EXPECT_LT(end.z, 3.0f - 0.2f - k_radius + k_cell);
    EXPECT_GT(end.x, 2.0f);
}

TEST(NavMeshAgent, OffTheMeshItWarnsOnceAndRefusesDestinations)
{
    NavTestLevel level;
    ASSERT_TRUE(level.Build());
    engine::LogCapture log;
    engine::NavMeshAgent& agent = AddAgent(level, {0.0f, 0.0f, 40.0f}, "Lost");
    RunUntil(level, 0.2f, [] { return false; });
    EXPECT_FALSE(agent.IsOnNavMesh());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Lines()[0].text, "NavMeshAgent: Lost is not close enough to the navigation mesh to be placed");
    EXPECT_FALSE(agent.SetDestination({0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
    // Brought onto the mesh by code, it is placed there.
    agent.GetNode().SetPosition({0.0f, 0.0f, 0.0f});
    level.world.Step(k_dt);
    EXPECT_TRUE(agent.IsOnNavMesh());
    EXPECT_TRUE(agent.SetDestination({3.0f, 0.0f, 0.0f}));
}

// 64 agents in two blocks of 32 swap sides of the room through each other.
struct CrowdResult
{
    float minSeparation = 1e9f;  // closest centre distance of any two agents over the run
    float seconds = 0.0f;
    int arrived = 0;
    std::vector<Vec3> ends;
};

CrowdResult CrossTheRoom()
{
    NavTestLevel level;
    EXPECT_TRUE(level.Build());
    std::vector<engine::NavMeshAgent*> agents;
    std::vector<Vec3> targets;
    for (int side = 0; side < 2; ++side)
    {
        const float sign = side == 0 ? -1.0f : 1.0f;
        for (int row = 0; row < 8; ++row)
        {
            for (int column = 0; column < 4; ++column)
            {
                const Vec3 start(sign * (8.0f - 1.1f * static_cast<float>(column)), 0.0f,
                                 -4.0f + 1.1f * static_cast<float>(row) + 0.3f * sign);
                engine::NavMeshAgent& agent = AddAgent(level, start);
                agent.m_speed = 2.0f;
                agent.m_stoppingDistance = 0.3f;
                agents.push_back(&agent);
                // The block's front column goes farthest, so no one stands in the way of those
                // behind once arrived.
                targets.push_back({-sign * (8.0f - 1.1f * static_cast<float>(3 - column)), 0.0f, start.z});
            }
        }
    }
    level.world.Step(k_dt);
    for (std::size_t i = 0; i < agents.size(); ++i)
    {
        EXPECT_TRUE(agents[i]->SetDestination(targets[i]));
    }
    CrowdResult result;
    const int frames = RunUntil(level, 40.0f,
                                [&]
                                {
                                    int arrived = 0;
                                    for (std::size_t i = 0; i < agents.size(); ++i)
                                    {
                                        const Vec3 p = agents[i]->GetNode().Position();
                                        for (std::size_t j = i + 1; j < agents.size(); ++j)
                                        {
                                            result.minSeparation = std::fmin(
                                                result.minSeparation,
                                                engine::Distance(p.Horizontal(),
                                                                 agents[j]->GetNode().Position().Horizontal()));
                                        }
                                        arrived += engine::Distance(p, targets[i]) < 0.6f ? 1 : 0;
                                    }
                                    result.arrived = arrived;
                                    return arrived == static_cast<int>(agents.size());
                                });
    result.seconds = static_cast<float>(frames) * k_dt;
    for (const engine::NavMeshAgent* agent : agents)
    {
        result.ends.push_back(agent->GetNode().Position());
    }
    return result;
}

TEST(NavMeshCrowd, SixtyFourAgentsCrossARoomWithoutOverlapping)
{
    const CrowdResult first = CrossTheRoom();
    std::printf("crowd: 64 agents of radius %.2f m, %d arrived in %.2f s, minimum separation %.3f m (%.2f of 2r)\n",
                k_radius, first.arrived, first.seconds, first.minSeparation, first.minSeparation / (2.0f * k_radius));
    // Head-on through each other, a pair can end wedged against agents already standing at
    // their targets (62 of 64 arrive in this run).
    EXPECT_GE(first.arrived, 60);
    EXPECT_GE(first.minSeparation, 2.0f * k_radius * 0.9f);
    // The same run again gives the same crowd, to the bit.
    const CrowdResult second = CrossTheRoom();
    EXPECT_EQ(first.ends, second.ends);
}

}  // namespace
