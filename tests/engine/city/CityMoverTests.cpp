// The city stand-in's movers: vehicles keep their distance, stop short of held stop lines and
// go round; walkers wait at curbs while red and count their crossings; spawn points serve their
// queue one request per step.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/city/BicycleController.h"
#include "engine/city/CarDriver.h"
#include "engine/city/CrowdController.h"
#include "engine/city/ICrossingSignal.h"
#include "engine/city/MovePath.h"
#include "engine/city/SpawnPoint.h"
#include "engine/city/Walker.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace
{
constexpr float k_step = 0.02f;

class FakeSignal : public engine::Component, public engine::ICrossingSignal
{
public:
    bool ForwardMoveState() const override { return forward; }
    bool ArrowMoveState() const override { return arrow; }
    bool Flicker() const override { return false; }
    int PassersbiesOnCrosswalk() const override { return 0; }
    bool IsPassersbiesMoving() const override { return moving; }
    bool IsPassersbyCrossing() const override { return moving; }
    bool PeopleMoveState() const override { return peopleGreen; }

    bool forward = false;
    bool arrow = false;
    bool moving = false;
    bool peopleGreen = false;
};

class CityTest : public ::testing::Test
{
protected:
    engine::MovePath& Path(std::vector<engine::Vec3> a_points, bool a_loop)
    {
        auto& path = m_world.CreateNode("Path").AddComponent<engine::MovePath>();
        path.m_points = std::move(a_points);
        path.m_loop = a_loop;
        return path;
    }
    template <class T = engine::CarDriver>
    T& Vehicle(engine::MovePath& a_path, float a_distance)
    {
        auto& car = m_world.CreateNode("Car").AddComponent<T>();
        car.m_path = &a_path;
        car.m_distance = a_distance;
        return car;
    }
    void Steps(int a_count)
    {
        for (int i = 0; i < a_count; ++i)
        {
            m_world.Step(k_step);
        }
    }

    engine::LogCapture m_log;
    engine::World m_world;
};

TEST_F(CityTest, PathsMeasureWrapAndPlaceAlongTheirSegments)
{
    engine::MovePath& open = Path({{0, 0, 0}, {10, 0, 0}, {10, 0, 5}}, false);
    EXPECT_FLOAT_EQ(open.Length(), 15.0f);
    EXPECT_EQ(open.PointAt(12.0f), (engine::Vec3{10, 0, 2}));
    EXPECT_EQ(open.DirectionAt(12.0f), (engine::Vec3{0, 0, 1}));
    EXPECT_FLOAT_EQ(open.Wrap(20.0f), 15.0f);
    engine::MovePath& loop = Path({{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}}, true);
    EXPECT_FLOAT_EQ(loop.Length(), 16.0f);
    EXPECT_FLOAT_EQ(loop.Wrap(-1.0f), 15.0f);
    EXPECT_EQ(loop.PointAt(14.0f), (engine::Vec3{0, 0, 2}));
    EXPECT_EQ(loop.DirectionAt(14.0f), (engine::Vec3{0, 0, -1}));
    engine::MovePath& single = Path({{1, 0, 1}}, true);
    EXPECT_FLOAT_EQ(single.Length(), 0.0f);
    EXPECT_EQ(single.DirectionAt(3.0f), engine::Vec3::Zero());
}

TEST_F(CityTest, AVehicleStopsShortOfAHeldLineAndGoesWhenReleased)
{
    engine::MovePath& lane = Path({{0, 0, 0}, {0, 0, 100}}, false);
    auto& signal = m_world.CreateNode("Signal").AddComponent<FakeSignal>();
    auto& car = Vehicle(lane, 0.0f);
    car.m_restartAtEnd = false;
    car.m_signals = {&signal};
    car.m_stopLines = {30.0f};
    Steps(500);
    EXPECT_FLOAT_EQ(car.CurrentSpeed(), 0.0f);
    EXPECT_NEAR(car.FrontDistance(), 30.0f - engine::LaneMover::k_stopMargin, 1e-3f);
    EXPECT_EQ(car.StopLineCrossings(), 0);
    EXPECT_NEAR(car.GetNode().Position().z, car.m_distance, 1e-4f);

    // Moving pedestrians hold it even on green; then it goes.
    signal.forward = true;
    signal.moving = true;
    Steps(50);
    EXPECT_EQ(car.StopLineCrossings(), 0);
    signal.moving = false;
    Steps(100);
    EXPECT_EQ(car.StopLineCrossings(), 1);
    EXPECT_GT(car.FrontDistance(), 30.0f);

    // A turning vehicle obeys the arrow instead of the green.
    auto& turner = Vehicle(lane, 0.0f);
    turner.m_restartAtEnd = false;
    turner.m_turning = true;
    turner.m_signals = {&signal};
    turner.m_stopLines = {30.0f};
    Steps(500);
    EXPECT_EQ(turner.StopLineCrossings(), 0);
    signal.arrow = true;
    Steps(200);
    EXPECT_EQ(turner.StopLineCrossings(), 1);
    EXPECT_FLOAT_EQ(car.m_distance, 100.0f);  // open path without restart: stays at the end
}

TEST_F(CityTest, InsideTheJunctionAVehicleIgnoresTheLightButNotMovingPedestrians)
{
    engine::MovePath& lane = Path({{0, 0, 0}, {0, 0, 100}}, false);
    auto& signal = m_world.CreateNode("Signal").AddComponent<FakeSignal>();
    auto& bike = Vehicle<engine::BicycleController>(lane, 20.0f);
    bike.m_signals = {&signal};
    bike.m_stopLines = {30.0f};
    bike.m_insideJunction = true;
    signal.moving = true;
    Steps(300);
    EXPECT_EQ(bike.StopLineCrossings(), 0);
    signal.moving = false;
    Steps(300);
    EXPECT_EQ(bike.StopLineCrossings(), 1);  // red all the time
}

// What holds a vehicle back is every other live vehicle on its path whose node is active: not
// one on another path, on an inactive node or destroyed (the list the vehicles keep of each
// other must follow all three).
TEST_F(CityTest, OnlyLiveActiveVehiclesOnTheSamePathBlock)
{
    engine::MovePath& lane = Path({{0, 0, 0}, {0, 0, 100}}, false);
    engine::MovePath& other = Path({{5, 0, 0}, {5, 0, 100}}, false);
    engine::CarDriver& follower = Vehicle(lane, 0.0f);
    follower.m_restartAtEnd = false;
    follower.m_acceleration = 50.0f;
    engine::CarDriver& blocker = Vehicle(lane, 30.0f);
    blocker.m_speed = 0.0f;
    Vehicle(other, 15.0f).m_speed = 0.0f;
    const auto restPoint = [&] { return blocker.m_distance - 0.5f * blocker.m_length - follower.m_minGap; };

    Steps(250);
    EXPECT_GT(follower.FrontDistance(), 15.0f);  // the car on the other path is no obstacle
    EXPECT_LE(follower.FrontDistance(), restPoint() + 1e-3f);

    blocker.GetNode().SetActive(false);
    Steps(100);
    EXPECT_GT(follower.m_distance, blocker.m_distance);

    blocker.GetNode().SetActive(true);
    blocker.m_distance = follower.m_distance + 15.0f;
    Steps(100);
    EXPECT_LE(follower.FrontDistance(), restPoint() + 1e-3f);

    const float passed = blocker.m_distance;
    blocker.GetNode().Destroy();
    Steps(100);
    EXPECT_GT(follower.m_distance, passed);
}

// A stop line just after the point where a lane restarts is met by the front while the centre
// is still at the end of the lane: it holds there, and counts its crossing once released.
TEST_F(CityTest, AStopLineJustAfterTheWrapPointHolds)
{
    engine::MovePath& lane = Path({{0, 0, 0}, {0, 0, 40}}, false);
    auto& signal = m_world.CreateNode("Signal").AddComponent<FakeSignal>();
    engine::CarDriver& car = Vehicle(lane, 30.0f);
    car.m_signals = {&signal};
    car.m_stopLines = {1.0f};
    Steps(300);
    EXPECT_NEAR(std::fmod(car.FrontDistance(), 40.0f), 1.0f - engine::LaneMover::k_stopMargin, 1e-3f);
    EXPECT_EQ(car.CurrentSpeed(), 0.0f);
    EXPECT_EQ(car.StopLineCrossings(), 0);
    signal.forward = true;
    Steps(100);
    EXPECT_EQ(car.StopLineCrossings(), 1);
}

TEST_F(CityTest, VehiclesOnOneLoopKeepTheirGapAcrossTheWrap)
{
    engine::MovePath& lane = Path({{0, 0, 0}, {0, 0, 40}}, false);  // an open lane that restarts
    auto& signal = m_world.CreateNode("Signal").AddComponent<FakeSignal>();
    std::vector<engine::CarDriver*> cars;
    for (float d : {36.0f, 29.0f, 22.0f, 15.0f})
    {
        engine::CarDriver& car = Vehicle(lane, d);
        car.m_signals = {&signal};
        car.m_stopLines = {20.0f};
        cars.push_back(&car);
    }
    for (int i = 0; i < 1500; ++i)
    {
        m_world.Step(k_step);
        if (i == 750)
        {
            signal.forward = true;
        }
        for (const engine::CarDriver* a : cars)
        {
            for (const engine::CarDriver* b : cars)
            {
                if (a != b)
                {
                    const float gap = std::fmod(b->m_distance - a->m_distance + 40.0f, 40.0f) - a->m_length;
                    ASSERT_GE(gap, a->m_minGap - 1e-3f) << "step " << i;
                }
            }
        }
    }
    int crossings = 0;
    for (const engine::CarDriver* car : cars)
    {
        crossings += car->StopLineCrossings();
    }
    EXPECT_GE(crossings, 8);  // several laps after the release
}

TEST_F(CityTest, WalkersWaitAtCurbsWhileRedAndCountTheirCrossings)
{
    engine::MovePath& walk = Path({{0, 0, 0}, {10, 0, 0}}, true);  // 20 m loop
    walk.m_waitPoints = {5.0f, 15.0f};
    auto& walker = m_world.CreateNode("Walker").AddComponent<engine::Walker>();
    walker.m_path = &walk;
    walker.m_speed = 2.0f;
    walker.m_redLight = true;
    Steps(200);
    EXPECT_TRUE(walker.IsWaiting());
    EXPECT_FLOAT_EQ(walker.m_distance, 5.0f);
    EXPECT_FLOAT_EQ(walker.CurrentMoveSpeed(), 0.0f);
    EXPECT_EQ(walker.m_animationState, engine::EWalkerState::Idle);
    EXPECT_EQ(walker.m_lastState, engine::EWalkerState::Walk);
    EXPECT_EQ(walker.Crossings(), 0);

    walker.m_redLight = false;
    Steps(1);
    EXPECT_FALSE(walker.IsWaiting());
    EXPECT_EQ(walker.m_animationState, engine::EWalkerState::Walk);
    EXPECT_FLOAT_EQ(walker.CurrentMoveSpeed(), 2.0f);
    EXPECT_EQ(walker.Crossings(), 1);
    Steps(490);  // 9.8 s at 2 m/s: nearly a lap, two more curbs
    EXPECT_EQ(walker.Crossings(), 3);
}

// A walker is on the street from walking on past a curb until it leaves the crossing; one that
// stops at a curb, or walks outside every crossing, is not. Where a walker starts is unknown
// until its first step has shown it outside the crossings.
TEST_F(CityTest, AWalkerIsOnTheStreetFromItsCurbUntilItLeavesTheCrossing)
{
    engine::MovePath& walk = Path({{0, 0, 0}, {10, 0, 0}}, true);  // 20 m loop
    walk.m_waitPoints = {5.0f};
    auto& walker = m_world.CreateNode("Walker").AddComponent<engine::Walker>();
    walker.m_path = &walk;
    walker.m_distance = 4.0f;  // 0.04 m steps land on the curb within rounding
    walker.m_speed = 2.0f;
    EXPECT_TRUE(walker.IsCrossingStreet());
    walker.m_insideCrossing = true;  // the curb's crossing side writes the flags
    walker.m_redLight = true;
    Steps(100);
    ASSERT_TRUE(walker.IsWaiting()) << walker.m_distance;
    EXPECT_FLOAT_EQ(walker.m_distance, 5.0f);
    EXPECT_FALSE(walker.IsCrossingStreet());

    walker.m_redLight = false;
    Steps(1);
    EXPECT_TRUE(walker.IsCrossingStreet());
    Steps(50);
    EXPECT_TRUE(walker.IsCrossingStreet());
    walker.m_insideCrossing = false;
    Steps(1);
    EXPECT_FALSE(walker.IsCrossingStreet());

    // Passing the curb on green without stopping starts a crossing too.
    walker.m_distance = 4.0f;
    walker.m_insideCrossing = true;
    Steps(40);
    EXPECT_GT(walker.m_distance, 5.0f);
    EXPECT_TRUE(walker.IsCrossingStreet());

    // Placed outside every crossing: off the street from its second step on.
    auto& outside = m_world.CreateNode("Outside").AddComponent<engine::Walker>();
    outside.m_path = &walk;
    outside.m_distance = 12.0f;
    Steps(2);
    EXPECT_FALSE(outside.IsCrossingStreet());
}

TEST_F(CityTest, SpawnPointsServeOneRequestPerStepAndCrowdSpeedsFollowTheSeed)
{
    engine::MovePath& walk = Path({{0, 0, 0}, {10, 0, 0}}, true);
    auto& spawn = m_world.CreateNode("Spawn").AddComponent<engine::SpawnPoint>();
    spawn.m_path = &walk;
    spawn.m_startDistance = 2.0f;
    spawn.m_spawnQuery.resize(3);
    Steps(2);
    EXPECT_EQ(spawn.m_spawnQuery.size(), 3u);  // no builder: the requests wait
    std::vector<float> speeds;
    spawn.SetBuilder(
        [&](engine::SpawnPoint& a_point)
        {
            engine::Node& node = a_point.GetWorld().CreateNode("Pedestrian");
            auto& walker = node.AddComponent<engine::Walker>();
            walker.m_path = a_point.m_path;
            walker.m_distance = a_point.m_startDistance;
            node.AddComponent<engine::CrowdController>().m_seed = 7;
            return &node;
        });
    Steps(1);
    EXPECT_EQ(spawn.m_spawnQuery.size(), 2u);
    Steps(2);
    EXPECT_EQ(spawn.m_spawnQuery.size(), 0u);
    EXPECT_EQ(spawn.SpawnedCount(), 3);
    for (const engine::Walker* walker : m_world.FindAll<engine::Walker>())
    {
        speeds.push_back(walker->m_speed);
        EXPECT_GE(walker->m_speed, 1.2f);
        EXPECT_LE(walker->m_speed, 1.6f);
    }
    ASSERT_EQ(speeds.size(), 3u);
    EXPECT_EQ(speeds[0], speeds[1]);  // one seed, one speed
    EXPECT_EQ(m_log.Count(), 0u);
}

}  // namespace
