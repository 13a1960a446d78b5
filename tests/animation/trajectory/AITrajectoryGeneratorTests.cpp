// The navigation-agent trajectory generators: path-following prediction, stopping, facing, the
// basic generator's desired velocity, the speed feedback, and a missing agent.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animation/trajectory/NavAgentSpeedFeedback.h"
#include "animation/trajectory/OrvoTrajectoryGenerator_AI.h"
#include "animation/trajectory/OrvoTrajectoryGenerator_BasicAI.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/jobs/JobSystem.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavWorld.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/World.h"

namespace Orvo
{
namespace
{

using engine::Vec3;
constexpr float k_dt = 1.0f / 60.0f;

// A character at the origin of a 20 x 20 m floor with a held agent (stopped, so its path stays
// as planned from the origin) and a generator of type T; 20 prediction samples over 1 s.
template <class T>
struct AIFixture
{
    engine::JobSystem jobs{engine::JobBackend::Inline};
    engine::ScopedJobSystem scope{jobs};
    engine::World world;
    engine::PhysicsWorld physics{world};
    std::unique_ptr<engine::NavWorld> nav;
    engine::Node* node = nullptr;
    engine::NavMeshAgent* agent = nullptr;
    T* generator = nullptr;
    std::vector<float> times{-0.3f, 0.15f, 0.3f, 0.6f, 1.0f};

    AIFixture()
    {
        engine::Node& floor = world.CreateNode("Floor");
        floor.SetPosition({0.0f, -0.5f, 0.0f});
        floor.AddComponent<engine::BoxCollider>().SetSize({20.0f, 1.0f, 20.0f});
        nav = std::make_unique<engine::NavWorld>(world);
        engine::NavMeshBuildSettings settings;
        settings.m_agentRadius = 0.3f;
        EXPECT_TRUE(nav->BuildNavMesh(settings));
        node = &world.CreateNode("Walker");
        agent = &node->AddComponent<engine::NavMeshAgent>();
        agent->m_radius = 0.3f;
        agent->m_updatePosition = false;
        agent->m_updateRotation = false;
        agent->m_isStopped = true;
        generator = &node->AddComponent<T>();
        generator->SetGoalRequirements(&times);
        world.Step(k_dt);
    }
    ~AIFixture() { nav.reset(); }
    void Run(int a_frames)
    {
        for (int i = 0; i < a_frames; ++i)
        {
            world.Step(k_dt);
        }
    }
};

TEST(OrvoTrajectoryGenerator_AI, LaysTheSamplesAlongThePathAndHoldsThemAtItsEnd)
{
    AIFixture<OrvoTrajectoryGenerator_AI> f;
    ASSERT_EQ(f.generator->TrajectoryIterations(), 20);
    // A path of 2 m, half of what the prediction covers at m_maxSpeed 4.
    ASSERT_TRUE(f.agent->SetDestination({2.0f, 0.0f, 0.0f}));
    f.Run(240);
    EXPECT_TRUE(f.generator->HasMovementInput());
    const auto positions = f.generator->PredictedPositions();
    const auto facings = f.generator->PredictedFacingAngles();
    for (int i = 0; i < 20; ++i)
    {
        // Sample i is (i + 1) / 20 of 4 m along the path, up to its end.
        const float along = std::fmin(static_cast<float>(i + 1) * 0.2f, 2.0f);
        EXPECT_NEAR(positions[static_cast<std::size_t>(i)].x, along, 0.01f) << i;
        EXPECT_NEAR(positions[static_cast<std::size_t>(i)].z, 0.0f, 0.01f) << i;
        if (i >= 4 && i < 9)
        {
            // Facing east, the way the samples go (the nearest samples turn slowest).
            EXPECT_NEAR(facings[static_cast<std::size_t>(i)], 90.0f, 0.5f) << i;
        }
    }

    // Strafing: the facings turn to StrafeLookVector's heading instead.
    f.generator->SetStrafing(true);
    f.generator->SetStrafeLookVector({0.0f, 0.0f, -1.0f});
    f.Run(240);
    EXPECT_NEAR(std::fabs(engine::DeltaAngle(f.generator->PredictedFacingAngles()[8], 180.0f)), 0.0f, 0.5f);
    f.generator->SetStrafing(false);

    // No path (a single corner, the agent itself) and no stopping distance: every sample aims at
    // the character.
    f.agent->ResetPath();
    f.generator->SetStoppingDistance(0.0f);
    f.Run(240);
    EXPECT_TRUE(f.generator->HasMovementInput());
    for (const Vec3& p : f.generator->PredictedPositions())
    {
        EXPECT_LT(p.Length(), 0.01f);
    }
}

TEST(OrvoTrajectoryGenerator_AI, WithinTheStoppingDistanceTheSamplesShrinkTowardTheCharacter)
{
    AIFixture<OrvoTrajectoryGenerator_AI> f;
    ASSERT_TRUE(f.agent->SetDestination({0.0f, 0.0f, 3.0f}));
    f.Run(60);
    ASSERT_TRUE(f.generator->HasMovementInput());
    ASSERT_TRUE(f.agent->SetDestination({0.0f, 0.0f, 0.8f}));
    f.Run(1);
    ASSERT_NEAR(f.agent->RemainingDistance(), 0.8f, 0.01f);
    const std::vector<Vec3> before(f.generator->PredictedPositions().begin(), f.generator->PredictedPositions().end());
    const std::vector<float> facings(f.generator->PredictedFacingAngles().begin(),
                                     f.generator->PredictedFacingAngles().end());
    f.Run(1);
    EXPECT_FALSE(f.generator->HasMovementInput());
    const auto after = f.generator->PredictedPositions();
    for (std::size_t i = 0; i < before.size(); ++i)
    {
        // Each sample decays on its own, the far ones fastest.
        const float factor = std::exp(-static_cast<float>(i + 1) / 20.0f * 15.0f * k_dt);
        EXPECT_NEAR(after[i].z, before[i].z * factor, 1e-5f) << i;
        EXPECT_EQ(f.generator->PredictedFacingAngles()[i], facings[i]) << i;
    }
}

TEST(OrvoTrajectoryGenerator_BasicAI, StopsWithinTheStoppingDistanceAndOtherwiseHeadsForTheSteeringTarget)
{
    AIFixture<OrvoTrajectoryGenerator_BasicAI> f;
    f.generator->SetStoppingDistance(2.0f);
    struct Case
    {
        Vec3 destination;
        bool moving;
        Vec3 velocity;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 1.5f}, false, {}},
        {{2.5f, 0.0f, 0.0f}, true, {2.5f, 0.0f, 0.0f}},        // min(2.5, m_maxSpeed)
        {{0.0f, 0.0f, -7.0f}, true, {0.0f, 0.0f, -4.0f}},      // capped at m_maxSpeed
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(f.agent->SetDestination(c.destination));
        f.Run(2);
        EXPECT_EQ(f.generator->HasMovementInput(), c.moving) << c.destination.z;
        EXPECT_NEAR(engine::Distance(f.generator->DesiredVelocity(), c.velocity), 0.0f, 1e-3f) << c.destination.z;
        if (c.moving)
        {
            EXPECT_NEAR(f.generator->InputVector().Length(), 1.0f, 1e-5f);
        }
    }
    // The prediction follows: the last sample heads south at 4 m/s.
    f.Run(240);
    const Vec3 last = f.generator->PredictedPositions().back();
    EXPECT_NEAR(last.z, -4.0f, 0.05f);
}

TEST(AITrajectoryGenerators, WithoutANavigationAgentTheyDisableThemselves)
{
    engine::JobSystem jobs{engine::JobBackend::Inline};
    engine::ScopedJobSystem scope{jobs};
    engine::World world;
    engine::Node& a = world.CreateNode("PathWalker");
    auto& pathGenerator = a.AddComponent<OrvoTrajectoryGenerator_AI>();
    engine::Node& b = world.CreateNode("BasicWalker");
    auto& basicGenerator = b.AddComponent<OrvoTrajectoryGenerator_BasicAI>();
    engine::LogCapture log;
    world.Step(k_dt);
    EXPECT_FALSE(pathGenerator.IsEnabled());
    EXPECT_FALSE(basicGenerator.IsEnabled());
    EXPECT_EQ(log.Texts(engine::LogLevel::Error),
              (std::vector<std::string>{
                  "OrvoTrajectoryGenerator_AI: PathWalker has no NavMeshAgent on its object or its children; disabled.",
                  "OrvoTrajectoryGenerator_BasicAI: BasicWalker has no NavMeshAgent on its object or its children; "
                  "disabled."}));
}

TEST(AITrajectoryGenerators, SpeedFeedbackProjectsTheRootMotionOntoTheAgentsVelocity)
{
    struct Case
    {
        Vec3 velocity;
        Vec3 root;
        float speed;  // NaN: the agent's speed is left alone
    };
    const float dt = 0.02f;
    const Case cases[] = {
        {{2.0f, 0.0f, 0.0f}, {0.03f, 0.0f, 0.0f}, 1.5f},
        {{2.0f, 0.0f, 0.0f}, {0.03f, 0.0f, 0.03f}, 1.5f},    // only the part along the agent counts
        {{2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.04f}, 0.0f},     // across
        {{2.0f, 0.0f, 0.0f}, {-0.03f, 0.0f, 0.0f}, 0.0f},    // exactly against
        {{0.0f, 0.0f, 0.0f}, {0.03f, 0.0f, 0.0f}, NAN},      // a still agent
    };
    for (const Case& c : cases)
    {
        const float speed = RootSpeedAlongAgent(c.velocity, c.root, dt);
        if (std::isnan(c.speed))
        {
            EXPECT_TRUE(std::isnan(speed));
        }
        else
        {
            EXPECT_NEAR(speed, c.speed, 1e-4f) << c.root.x << " " << c.root.z;
        }
    }
}

}  // namespace
}  // namespace Orvo
