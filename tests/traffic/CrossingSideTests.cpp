// Crossing sides and the junction volume with real trigger volumes: the crosswalk count, the
// pedestrian and vehicle flags, the one-second release and destroyed pedestrians.

#include <gtest/gtest.h>

#include <string>

#include "TrafficTestKit.h"
#include "engine/city/BicycleController.h"
#include "engine/city/CarDriver.h"
#include "engine/city/Walker.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"
#include "traffic/SemaphoreMovementSide.h"
#include "traffic/StandardSemaphoreSystem.h"

namespace
{
constexpr float k_step = 0.02f;

// A crossing side volume at the origin (4 m box), a junction volume at x = 20, and, far away,
// a walker with two "People" colliders (its own and an arm), a car and a bicycle whose
// controller sits on the parent of its collider.
const char* const k_scene = R"({"nodes": [
  {"name": "Side", "layer": 2, "components": [
    {"type": "BoxCollider", "fields": {"m_isTrigger": true, "m_center": [0, 1, 0], "m_size": [4, 2, 4]}},
    {"type": "SemaphoreMovementSide"}]},
  {"name": "Junction", "layer": 2, "position": [20, 0, 0], "components": [
    {"type": "BoxCollider", "fields": {"m_isTrigger": true, "m_center": [0, 1, 0], "m_size": [4, 2, 4]}},
    {"type": "StandardSemaphoreSystem"}]},
  {"name": "Walker", "tag": "People", "position": [0, 0, -50], "components": [
    {"type": "CapsuleCollider", "fields": {"m_isTrigger": true, "m_radius": 0.3, "m_height": 1.8, "m_center": [0, 0.95, 0]}},
    {"type": "Walker"}],
   "children": [{"name": "Arm", "tag": "People", "components": [
    {"type": "SphereCollider", "fields": {"m_radius": 0.2, "m_center": [0, 1, 0]}}]}]},
  {"name": "Car", "tag": "Car", "position": [0, 0, 50], "components": [
    {"type": "BoxCollider", "fields": {"m_center": [0, 0.8, 0], "m_size": [1.8, 1.4, 4.5]}},
    {"type": "CarDriver"}]},
  {"name": "Path", "components": [{"type": "MovePath", "fields": {"m_points": [[0, 0, -1], [0, 0, 30]]}}]},
  {"name": "Bike", "position": [50, 0, 0], "components": [{"type": "BicycleController"}],
   "children": [{"name": "Frame", "tag": "Bcycle", "components": [
    {"type": "BoxCollider", "fields": {"m_center": [0, 0.6, 0], "m_size": [0.5, 1, 1.8]}}]}]}
]})";

class CrossingSideTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTrafficTypes();
        ASSERT_TRUE(m_world.LoadSceneFromText(k_scene, "side-test"));
        m_side = traffictest::Find<SemaphoreMovementSide>(m_world, "Side");
        m_walker = traffictest::Find<engine::Walker>(m_world, "Walker");
        m_car = traffictest::Find<engine::CarDriver>(m_world, "Car");
        m_bike = traffictest::Find<engine::BicycleController>(m_world, "Bike");
        ASSERT_TRUE(m_side && m_walker && m_car && m_bike);
    }

    engine::Node& NodeOf(const char* a_path) { return *m_world.FindByPath(a_path); }
    void Steps(int a_count)
    {
        for (int i = 0; i < a_count; ++i)
        {
            m_world.Step(k_step);
        }
    }

    engine::LogCapture m_log;
    engine::World m_world;
    engine::PhysicsWorld m_physics{m_world};
    SemaphoreMovementSide* m_side = nullptr;
    engine::Walker* m_walker = nullptr;
    engine::CarDriver* m_car = nullptr;
    engine::BicycleController* m_bike = nullptr;
};

TEST_F(CrossingSideTest, AWalkerWithTwoCollidersCountsTwiceUntilBothHaveLeft)
{
    Steps(1);
    EXPECT_EQ(m_side->PassersbiesOnCrosswalk(), 0);
    NodeOf("Walker").SetPosition({0.0f, 0.0f, 0.0f});
    Steps(1);
    EXPECT_EQ(m_side->PassersbiesOnCrosswalk(), 2);
    // The arm leaves first: one entry stays.
    NodeOf("Walker/Arm").SetPosition({0.0f, 0.0f, 10.0f});
    Steps(1);
    EXPECT_EQ(m_side->PassersbiesOnCrosswalk(), 1);
    NodeOf("Walker").SetPosition({0.0f, 0.0f, -50.0f});
    Steps(1);
    EXPECT_EQ(m_side->PassersbiesOnCrosswalk(), 0);
    EXPECT_EQ(m_log.Count(), 0u);
}

TEST_F(CrossingSideTest, RedLightFollowsThePedestrianSignalAndIsKeptOneSecondAfterLeaving)
{
    NodeOf("Walker").SetPosition({0.0f, 0.0f, 0.0f});
    m_walker->m_lastState = engine::EWalkerState::Walk;
    m_walker->m_animationState = engine::EWalkerState::Idle;
    Steps(1);
    EXPECT_TRUE(m_walker->m_insideCrossing);
    EXPECT_TRUE(m_walker->m_redLight);

    // A pedestrian green: the flag follows from the next physics step on, not before.
    m_side->ChangePeopleMoveState(true);
    EXPECT_TRUE(m_walker->m_redLight);
    Steps(1);
    EXPECT_FALSE(m_walker->m_redLight);
    m_side->ChangePeopleMoveState(false);
    Steps(1);
    EXPECT_TRUE(m_walker->m_redLight);

    // Leaving: the flags stay for one second, then clear and the last state comes back.
    NodeOf("Walker").SetPosition({0.0f, 0.0f, -50.0f});
    Steps(1);
    const double left = m_world.GetTime().FrameTime();
    while (m_walker->m_insideCrossing && m_world.GetTime().FrameTime() < left + 2.0)
    {
        EXPECT_TRUE(m_walker->m_redLight);
        EXPECT_EQ(m_walker->m_animationState, engine::EWalkerState::Idle);
        Steps(1);
    }
    EXPECT_NEAR(m_world.GetTime().FrameTime() - left, 1.0, k_step + 1e-6);
    EXPECT_FALSE(m_walker->m_redLight);
    EXPECT_EQ(m_walker->m_animationState, engine::EWalkerState::Walk);
}

TEST_F(CrossingSideTest, MovingPassersbyAreSeenAndDestroyedOnesAreNeitherCountedNorRead)
{
    NodeOf("Walker").SetPosition({0.0f, 0.0f, 0.0f});
    Steps(1);
    ASSERT_EQ(m_side->PassersbiesOnCrosswalk(), 2);
    EXPECT_FALSE(m_side->IsPassersbiesMoving());  // standing still

    // Walking along a path through the volume.
    m_walker->m_path = traffictest::Find<engine::MovePath>(m_world, "Path");
    Steps(1);
    EXPECT_GE(m_walker->CurrentMoveSpeed(), 1.0f);
    EXPECT_TRUE(m_side->IsPassersbiesMoving());

    // Destroyed inside the volume: no entry is left and nothing reads the walker any more.
    NodeOf("Walker").Destroy();
    Steps(1);
    EXPECT_EQ(m_side->PassersbiesOnCrosswalk(), 0);
    EXPECT_FALSE(m_side->IsPassersbiesMoving());
    Steps(60);
    EXPECT_EQ(m_side->PassersbiesOnCrosswalk(), 0);
    EXPECT_EQ(m_log.Count(), 0u);
}

TEST_F(CrossingSideTest, AWalkerDestroyedWhileItsReleaseIsPendingIsSkipped)
{
    NodeOf("Walker").SetPosition({0.0f, 0.0f, 0.0f});
    Steps(1);
    NodeOf("Walker").SetPosition({0.0f, 0.0f, -50.0f});
    Steps(1);
    EXPECT_EQ(m_side->PassersbiesOnCrosswalk(), 0);
    NodeOf("Walker").Destroy();
    Steps(60);
    EXPECT_EQ(m_log.Count(), 0u);
}

// The inside-junction flag of cars and bicycles, for the crossing side and the junction volume.
TEST_F(CrossingSideTest, CarsAndBicyclesAreInsideTheJunctionWhileInEitherVolume)
{
    for (const engine::Vec3 volume : {engine::Vec3{0.0f, 0.0f, 0.0f}, engine::Vec3{20.0f, 0.0f, 0.0f}})
    {
        SCOPED_TRACE(volume.x == 0.0f ? "crossing side" : "junction");
        NodeOf("Car").SetPosition(volume);
        NodeOf("Bike/Frame").SetPosition(volume);
        Steps(1);
        EXPECT_TRUE(m_car->m_insideJunction);
        EXPECT_TRUE(m_bike->m_insideJunction);
        // A car is not a pedestrian and a pedestrian is not a car.
        EXPECT_EQ(m_side->PassersbiesOnCrosswalk(), 0);
        NodeOf("Car").SetPosition({0.0f, 0.0f, 50.0f});
        NodeOf("Bike/Frame").SetPosition({50.0f, 0.0f, 50.0f});
        Steps(1);
        EXPECT_FALSE(m_car->m_insideJunction);
        EXPECT_FALSE(m_bike->m_insideJunction);
    }
    NodeOf("Walker").SetPosition({20.0f, 0.0f, 0.0f});
    Steps(1);
    EXPECT_FALSE(m_walker->m_insideCrossing);  // the junction volume does not write pedestrians
    EXPECT_EQ(m_log.Count(), 0u);
}

}  // namespace
