// The crossing as a whole: the sides follow the lamps whatever the creation order, cars are held
// at red and released at green, and a car knocks a pedestrian down once.

#include <gtest/gtest.h>

#include <string>

#include "TrafficTestKit.h"
#include "engine/city/CarDriver.h"
#include "engine/city/MovePath.h"
#include "engine/city/SpawnPoint.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "scenarios/crossing/CrossingMonitor.h"
#include "scenarios/crossing/CrossingScene.h"
#include "scenarios/crossing/PedestrianBuilder.h"
#include "traffic/NPCStats.h"
#include "traffic/SemaphoreMovementSide.h"

namespace
{
using crossing::CrossingOptions;
using crossing::ECrossingKind;

// Go states implied by what a head shows: car green lit or dark within its flashing means go;
// yellow or red means stop.
TEST(CrossingSideStates, FollowTheirLampsInBothCreationOrders)
{
    for (ECrossingKind kind : {ECrossingKind::Standard, ECrossingKind::TogetherArrow})
    {
        for (bool viewsFirst : {true, false})
        {
            SCOPED_TRACE(::testing::Message()
                         << (kind == ECrossingKind::Standard ? "standard" : "together-arrow")
                         << (viewsFirst ? ", views first" : ", controller first"));
            engine::LogCapture log;
            engine::World world;
            CrossingOptions options;
            options.kind = kind;
            options.viewsFirst = viewsFirst;
            options.traffic = true;
            options.cars = 0;
            options.pedestrians = 0;
            options.timings = {.greenTime = 1.0f,
                               .yellowTime = 0.5f,
                               .redTime = 0.5f,
                               .peopleTime = 1.0f,
                               .arrowTime = 1.0f,
                               .flickRate = 0.1f,
                               .maxFlickCount = 2};
            ASSERT_TRUE(traffictest::LoadCrossing(world, options));
            int forwardSeen = 0;
            int arrowSeen = 0;
            int peopleSeen = 0;
            bool arrowOn[4] = {};
            while (world.GetTime().FrameTime() < 40.0)
            {
                world.Step(0.02f);
                int arm = 0;
                for (const char* name : {"N", "S", "E", "W"})
                {
                    const auto* side =
                        traffictest::Find<SemaphoreMovementSide>(world, std::string("Sides/side") + name);
                    const auto* car =
                        traffictest::Find<ViewCarSemaphore>(world, std::string("Signals/car") + name);
                    const auto* people =
                        traffictest::Find<ViewPeopleSemaphore>(world, std::string("Signals/ppl") + name);
                    ASSERT_TRUE(side && car && people);
                    const std::string lamps = traffictest::CarLamps(*car);
                    const std::string walk = traffictest::PeopleLamps(*people);
                    SCOPED_TRACE(::testing::Message() << "t=" << world.GetTime().FrameTime() << " side "
                                                      << name << " lamps " << lamps << " " << walk);
                    if (lamps[1] == 'Y' || lamps == "R---" || lamps == "R--A")
                    {
                        EXPECT_FALSE(side->ForwardMoveState());
                    }
                    else
                    {
                        EXPECT_TRUE(side->ForwardMoveState());  // green lit or flashing dark
                    }
                    // The arrow is on from 'A' lit to the next yellow or arrowless green; in
                    // between, dark and plain red halves of its flashing cannot tell on from off.
                    if (lamps[3] == 'A')
                    {
                        arrowOn[arm] = true;
                        EXPECT_TRUE(side->ArrowMoveState());
                    }
                    else if (lamps[1] == 'Y' || lamps == "--G-")
                    {
                        arrowOn[arm] = false;
                        EXPECT_FALSE(side->ArrowMoveState());
                    }
                    else if (!arrowOn[arm])
                    {
                        EXPECT_FALSE(side->ArrowMoveState());
                    }
                    EXPECT_EQ(side->PeopleMoveState(), walk != "R-");
                    forwardSeen += side->ForwardMoveState() ? 1 : 0;
                    arrowSeen += side->ArrowMoveState() ? 1 : 0;
                    peopleSeen += side->PeopleMoveState() ? 1 : 0;
                    ++arm;
                }
            }
            EXPECT_GT(forwardSeen, 0);
            EXPECT_GT(arrowSeen, 0);
            EXPECT_GT(peopleSeen, 0);
            EXPECT_EQ(log.Count(), 0u);
        }
    }
}

struct FrameCase
{
    const char* name;
    float frameDelta;
};

class CarsAtTheStopLine : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P(CarsAtTheStopLine, AreHeldAtRedAndReleasedAtGreen)
{
    const float dt = GetParam().frameDelta;
    engine::LogCapture log;
    engine::World world;
    engine::PhysicsWorld physics(world);
    crossing::ConfigureCrossingPhysics(physics);
    CrossingOptions options;
    options.kind = ECrossingKind::OneWay;
    options.traffic = true;
    options.cars = 2;  // one per direction, 5.75 m before its stop line
    options.pedestrians = 0;
    options.timings = {.greenTime = 3.0f,
                       .yellowTime = 4.0f,
                       .redTime = 1.0f,
                       .peopleTime = 2.0f,
                       .arrowTime = 0.0f,
                       .flickRate = 0.1f,
                       .maxFlickCount = 2};
    ASSERT_TRUE(traffictest::LoadCrossing(world, options));
    crossing::CrossingMonitor monitor(world);
    monitor.AfterFrame();
    const auto cars = world.FindAll<engine::CarDriver>();
    ASSERT_EQ(cars.size(), 2u);
    const auto* head = traffictest::Find<ViewCarSemaphore>(world, "Signals/carN");
    ASSERT_NE(head, nullptr);

    int heldAtRed = 0;         // frames with both cars at rest just short of their lines, red lit
    double greenAt = -1.0;     // first green
    double releasedAt = -1.0;  // both fronts past their lines
    while (world.GetTime().FrameTime() < 30.0)
    {
        world.Step(dt);
        monitor.AfterFrame();
        const std::string lamps = traffictest::CarLamps(*head);
        bool allAtLine = true;
        bool allPast = true;
        for (const engine::CarDriver* car : cars)
        {
            const float ahead = car->m_stopLines[0] - car->FrontDistance();
            allAtLine = allAtLine && car->CurrentSpeed() == 0.0f && ahead >= 0.0f && ahead < 0.15f;
            allPast = allPast && ahead < 0.0f;
        }
        if (lamps[0] == 'R' && allAtLine)
        {
            ++heldAtRed;
        }
        if (greenAt < 0.0 && lamps[2] == 'G')
        {
            greenAt = world.GetTime().FrameTime();
            EXPECT_TRUE(allAtLine) << "cars waiting at the line when green comes";
        }
        if (greenAt >= 0.0 && releasedAt < 0.0 && allPast)
        {
            releasedAt = world.GetTime().FrameTime();
        }
    }
    EXPECT_GT(heldAtRed, 0);
    ASSERT_GE(greenAt, 4.0 - 1e-3);
    ASSERT_GE(releasedAt, greenAt);
    EXPECT_LT(releasedAt - greenAt, 2.0);  // from rest, 0.1 m to go
    // The cars lap the 120 m lane in about 12 s and meet later programmes: several passes, none
    // of them while the red lamp showed.
    EXPECT_GE(monitor.CarCrossings(), 4);
    EXPECT_EQ(monitor.RedCrossings(), 0);
    EXPECT_EQ(log.Count(), 0u);

    // The monitor itself sees a car moved over its line while red shows.
    engine::CarDriver* car = cars[0];
    while (traffictest::CarLamps(*head)[0] != 'R')
    {
        world.Step(dt);
        monitor.AfterFrame();
    }
    car->SetEnabled(false);
    car->m_distance = car->m_stopLines[0] - 0.5f * car->m_length - 1.0f;
    car->Place();
    world.Step(dt);
    monitor.AfterFrame();
    car->m_distance += 2.0f;
    car->Place();
    world.Step(dt);
    monitor.AfterFrame();
    EXPECT_EQ(monitor.RedCrossings(), 1);
}

INSTANTIATE_TEST_SUITE_P(FrameDeltas, CarsAtTheStopLine,
                         ::testing::Values(FrameCase{"HalfStep", 0.01f}, FrameCase{"OneStep", 0.02f},
                                           FrameCase{"TwoSteps", 0.04f}),
                         [](const ::testing::TestParamInfo<FrameCase>& a_info)
                         { return std::string(a_info.param.name); });

// Two cars drive through a standing pedestrian (whose trigger stays: no colliders to remove)
// and a pedestrian without a walker.
const char* const k_hitScene = R"({"nodes": [
  {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "fields": {"m_size": [200, 1, 200]}}]},
  {"name": "Lane", "components": [{"type": "MovePath", "fields": {"m_points": [[0, 0, -40], [0, 0, 40]]}}]},
  {"name": "Walk", "components": [{"type": "MovePath", "fields": {"m_points": [[3, 0, 0], [-3, 0, 0]], "m_spawnPoints": ["Spawn"]}}]},
  {"name": "Spawn", "components": [{"type": "SpawnPoint", "fields": {"m_path": "Walk", "m_pathIndex": 4}}]},
  {"name": "OtherSpawn", "components": [{"type": "SpawnPoint", "fields": {"m_path": "Walk", "m_pathIndex": 5}}]},
  {"name": "Car A", "tag": "Car", "components": [
    {"type": "RigidBody", "fields": {"m_isKinematic": true, "m_useGravity": false}},
    {"type": "BoxCollider", "fields": {"m_center": [0, 0.8, 0], "m_size": [1.8, 1.4, 4.5]}},
    {"type": "CarDriver", "fields": {"m_path": "Lane", "m_distance": 22, "m_speed": 8, "m_restartAtEnd": false}}]},
  {"name": "Car B", "tag": "Car", "components": [
    {"type": "RigidBody", "fields": {"m_isKinematic": true, "m_useGravity": false}},
    {"type": "BoxCollider", "fields": {"m_center": [0, 0.8, 0], "m_size": [1.8, 1.4, 4.5]}},
    {"type": "CarDriver", "fields": {"m_path": "Lane", "m_distance": 12, "m_speed": 8, "m_restartAtEnd": false}}]},
  {"name": "Pedestrian", "tag": "People", "components": [
    {"type": "RigidBody", "fields": {"m_isKinematic": true, "m_useGravity": false}},
    {"type": "CapsuleCollider", "fields": {"m_isTrigger": true, "m_radius": 0.3, "m_height": 1.8, "m_center": [0, 0.95, 0]}},
    {"type": "Walker", "fields": {"m_path": "Walk", "m_pathIndex": 4, "m_distance": 3, "m_speed": 0}},
    {"type": "CrowdController", "fields": {"m_minSpeed": 0, "m_maxSpeed": 0}},
    {"type": "NPCStats", "fields": {"destroy": true, "timeToDestroy": 3, "boundsMass": 70}}],
   "children": [
    {"name": "Torso", "position": [0, 1.3, 0], "components": [
      {"type": "RigidBody", "fields": {"m_isKinematic": true}}, {"type": "BoxCollider", "fields": {"m_size": [0.4, 0.6, 0.25]}}]},
    {"name": "Legs", "position": [0, 0.55, 0], "components": [
      {"type": "RigidBody", "fields": {"m_isKinematic": true}}, {"type": "BoxCollider", "fields": {"m_size": [0.3, 0.8, 0.2]}}]}]},
  {"name": "Bare", "tag": "People", "position": [0, 0, 10], "components": [
    {"type": "CapsuleCollider", "fields": {"m_isTrigger": true, "m_radius": 0.3, "m_height": 1.8, "m_center": [0, 0.95, 0]}},
    {"type": "NPCStats", "fields": {"destroy": true, "timeToDestroy": 1, "col": ["Bare"]}}]}
]})";

TEST(PedestrianHit, ACarKnocksAPedestrianDownOnceAndItsPathIsAskedForOneReplacement)
{
    RegisterTrafficTypes();
    engine::LogCapture log;
    engine::World world;
    engine::PhysicsWorld physics(world);
    ASSERT_TRUE(world.LoadSceneFromText(k_hitScene, "hit-test"));
    auto* stats = traffictest::Find<NPCStats>(world, "Pedestrian");
    auto* walker = traffictest::Find<engine::Walker>(world, "Pedestrian");
    auto* spawn = traffictest::Find<engine::SpawnPoint>(world, "Spawn");
    auto* otherSpawn = traffictest::Find<engine::SpawnPoint>(world, "OtherSpawn");
    ASSERT_TRUE(stats && walker && spawn && otherSpawn);
    ASSERT_EQ(stats->ragdollElements.size(), 3u);  // root, torso, legs
    for (const auto& body : stats->ragdollElements)
    {
        EXPECT_FLOAT_EQ(body->Mass(), 70.0f);
    }
    engine::Node* torso = world.FindByPath("Pedestrian/Torso");
    const float torsoHeight = torso->Position().y;

    // Car A reaches the pedestrian at z = 0 after about 3 s.
    double hitAt = -1.0;
    while (world.GetTime().FrameTime() < 1.5 && !stats->hit)
    {
        world.Step(0.02f);
    }
    EXPECT_FALSE(stats->hit);
    while (world.GetTime().FrameTime() < 6.0 && hitAt < 0.0)
    {
        world.Step(0.02f);
        if (stats->hit)
        {
            hitAt = world.GetTime().FrameTime();
        }
    }
    ASSERT_GT(hitAt, 0.0);
    EXPECT_FALSE(walker->IsEnabled());
    EXPECT_FALSE(traffictest::Find<engine::CrowdController>(world, "Pedestrian")->IsEnabled());
    world.Step(0.02f);
    EXPECT_FALSE(stats->rigbody.IsValid());  // the root body is gone
    for (const auto& body : stats->ragdollElements)
    {
        if (body)
        {
            EXPECT_FALSE(body->IsKinematic());
        }
    }

    // Car B drives through the same trigger a second later: no second hit.
    const std::size_t queued = spawn->m_spawnQuery.size();
    EXPECT_EQ(queued, 0u);
    while (world.GetTime().FrameTime() < hitAt + 2.9)
    {
        world.Step(0.02f);
    }
    EXPECT_LT(torso->Position().y, torsoHeight - 0.1f);        // the ragdoll settled on the ground
    EXPECT_GT(world.FindByPath("Car B")->Position().z, 3.0f);  // car B has been through the trigger
    EXPECT_EQ(spawn->m_spawnQuery.size(), 0u);
    while (world.GetTime().FrameTime() < hitAt + 3.2)
    {
        world.Step(0.02f);
    }
    EXPECT_EQ(spawn->m_spawnQuery.size(), 1u);  // the spawn point with the walker's path index
    EXPECT_EQ(otherSpawn->m_spawnQuery.size(), 0u);
    EXPECT_EQ(world.FindByPath("Pedestrian"), nullptr);

    // The pedestrian without a walker was hit too and removed, asking for nothing.
    EXPECT_EQ(world.FindByPath("Bare"), nullptr);
    EXPECT_EQ(spawn->m_spawnQuery.size() + otherSpawn->m_spawnQuery.size(), 1u);
    EXPECT_EQ(log.Count(), 0u);
}

TEST(PedestrianHit, AKnockedDownPedestrianIsReplacedAtItsPathsSpawnPointAndWalksOn)
{
    engine::LogCapture log;
    engine::World world;
    engine::PhysicsWorld physics(world);
    crossing::ConfigureCrossingPhysics(physics);
    CrossingOptions options;
    options.kind = ECrossingKind::OneWay;
    options.traffic = true;
    options.cars = 0;
    options.pedestrians = 2;
    ASSERT_TRUE(traffictest::LoadCrossing(world, options));
    crossing::InstallPedestrianBuilders(world, 100);
    for (int i = 0; i < 50; ++i)
    {
        world.Step(0.02f);
    }
    auto* stats = traffictest::Find<NPCStats>(world, "People/Pedestrian 0");
    ASSERT_NE(stats, nullptr);
    stats->EnablePhysics();  // the entry point a hit uses
    while (world.GetTime().FrameTime() < 1.0 + 5.1)
    {
        world.Step(0.02f);
    }
    EXPECT_EQ(world.FindByPath("People/Pedestrian 0"), nullptr);
    auto* spawned = traffictest::Find<engine::Walker>(world, "People/Pedestrian (spawned)");
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->m_path.Get(), traffictest::Find<engine::MovePath>(world, "Walkways/walkCW"));
    EXPECT_EQ(world.FindAll<engine::Walker>().size(), 2u);
    EXPECT_EQ(traffictest::Find<engine::SpawnPoint>(world, "Walkways/walkCW/Spawn")->m_spawnQuery.size(), 0u);
    // It walks the loop and crosses like the others.
    while (world.GetTime().FrameTime() < 60.0)
    {
        world.Step(0.02f);
    }
    EXPECT_GE(spawned->Crossings(), 1);
    EXPECT_EQ(log.Count(), 0u);
}

// A busy crossing (20 cars, 30 pedestrians) over a table of seeds and frame times: no car passes
// on red and none knocks a pedestrian down. Cars that had entered the junction used to be held
// at the far crosswalk by pedestrians walking to and from its curbs, and released into it just
// as the pedestrians' green came; each one-way case ran into that within its run. The two-road
// cases (run past their first pedestrian phase) guard the other programmes.
struct BusyCase
{
    const char* name;
    ECrossingKind kind;
    unsigned seed;
    float frameDelta;
    double seconds;
};

class BusyCrossing : public ::testing::TestWithParam<BusyCase>
{
};

TEST_P(BusyCrossing, KnocksNoPedestrianDownAndPassesNoRed)
{
    const BusyCase& param = GetParam();
    engine::LogCapture log;
    engine::World world;
    world.SetPhysicsDelta(0.02f);
    engine::PhysicsWorld physics(world);
    crossing::ConfigureCrossingPhysics(physics);
    CrossingOptions options;
    options.kind = param.kind;
    options.traffic = true;
    options.cars = 20;
    options.pedestrians = 30;
    options.seed = param.seed;
    ASSERT_TRUE(traffictest::LoadCrossing(world, options));
    crossing::InstallPedestrianBuilders(world, param.seed + 1000u);
    crossing::CrossingMonitor monitor(world);
    monitor.AfterFrame();
    while (world.GetTime().FrameTime() < param.seconds)
    {
        world.Step(param.frameDelta);
        monitor.AfterFrame();
    }
    EXPECT_EQ(monitor.Hits(), 0);
    EXPECT_EQ(monitor.RedCrossings(), 0);
    EXPECT_GT(monitor.CarCrossings(), 0);
    EXPECT_GT(monitor.PedestrianCrossings(), 0);
    EXPECT_EQ(log.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    SeedsAndFrameTimes, BusyCrossing,
    ::testing::Values(BusyCase{"OneWaySeed5At60Hz", ECrossingKind::OneWay, 5, 1.0f / 60.0f, 16.0},
                      BusyCase{"OneWaySeed5At100Hz", ECrossingKind::OneWay, 5, 0.01f, 16.0},
                      BusyCase{"OneWaySeed3At20Hz", ECrossingKind::OneWay, 3, 0.05f, 16.0},
                      BusyCase{"OneWaySeed3At10Hz", ECrossingKind::OneWay, 3, 0.1f, 16.0},
                      BusyCase{"OneWaySeed2At60Hz", ECrossingKind::OneWay, 2, 1.0f / 60.0f, 36.0},
                      BusyCase{"OneWaySeed4At10Hz", ECrossingKind::OneWay, 4, 0.1f, 36.0},
                      BusyCase{"StandardSeed5At20Hz", ECrossingKind::Standard, 5, 0.05f, 50.0},
                      BusyCase{"ArrowSeed3At10Hz", ECrossingKind::TogetherArrow, 3, 0.1f, 36.0}),
    [](const ::testing::TestParamInfo<BusyCase>& a_info) { return std::string(a_info.param.name); });

}  // namespace
