// The checked-in crossing scenes: current with their generator, loadable, and runnable without
// a red-light pass or a log line; the same seed gives the same run.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TrafficTestKit.h"
#include "scenarios/crossing/CrossingMonitor.h"
#include "scenarios/crossing/PedestrianBuilder.h"
#include "engine/city/CarDriver.h"
#include "engine/city/Walker.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"

namespace
{
using crossing::ECrossingKind;

std::string ReadFile(const std::string& a_path)
{
    std::ifstream in(a_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct RunResult
{
    int carCrossings = 0;
    int redCrossings = 0;
    int pedestrianCrossings = 0;
    std::string positions;       // at the end of the run
    std::string earlyPositions;  // after k_repeatSeconds
    std::size_t logLines = 0;
};

// Long enough for several light cycles and for cars to queue behind each other; the repeat run
// that checks determinism stops here.
constexpr double k_repeatSeconds = 15.0;

std::string Positions(const engine::World& a_world)
{
    std::ostringstream positions;
    for (const engine::CarDriver* car : a_world.FindAll<engine::CarDriver>())
    {
        positions << car->m_distance << ' ';
    }
    for (const engine::Walker* walker : a_world.FindAll<engine::Walker>())
    {
        positions << walker->m_distance << ' ';
    }
    return positions.str();
}

RunResult RunScene(const std::string& a_file, double a_seconds, float a_frameDelta)
{
    RunResult result;
    engine::LogCapture log;
    engine::World world;
    engine::PhysicsWorld physics(world);
    crossing::ConfigureCrossingPhysics(physics);
    if (!world.LoadScene(a_file))
    {
        result.logLines = log.Count();
        return result;
    }
    crossing::InstallPedestrianBuilders(world, 1000);
    crossing::CrossingMonitor monitor(world);
    monitor.AfterFrame();
    while (world.GetTime().FrameTime() < a_seconds)
    {
        world.Step(a_frameDelta);
        monitor.AfterFrame();
        if (result.earlyPositions.empty() && world.GetTime().FrameTime() >= k_repeatSeconds)
        {
            result.earlyPositions = Positions(world);
        }
    }
    result.carCrossings = monitor.CarCrossings();
    result.redCrossings = monitor.RedCrossings();
    result.pedestrianCrossings = monitor.PedestrianCrossings();
    result.positions = Positions(world);
    result.logLines = log.Count();
    return result;
}

class CrossingSceneFile : public ::testing::TestWithParam<ECrossingKind>
{
};

TEST_P(CrossingSceneFile, IsCurrentLoadsAndRunsAMinuteWithoutRedPassesOrLogLines)
{
    RegisterTrafficTypes();
    const std::string file =
        std::string(ORVO_DATA_DIR) + "/scenes/" + crossing::SceneBaseName(GetParam()) + ".json";
    const std::string text = ReadFile(file);
    ASSERT_FALSE(text.empty()) << file;
    // Regenerate with: orvo-crossing --write-scenes data/scenes
    crossing::CrossingOptions options;
    options.kind = GetParam();
    options.traffic = true;
    options.cars = GetParam() == ECrossingKind::Standard ? 20 : 8;
    options.pedestrians = GetParam() == ECrossingKind::Standard ? 30 : 12;
    EXPECT_EQ(text, crossing::BuildCrossingScene(options)) << file << " is out of date";

    const RunResult first = RunScene(file, 60.0, 1.0f / 60.0f);
    EXPECT_EQ(first.logLines, 0u);
    EXPECT_GT(first.carCrossings, 0);
    EXPECT_EQ(first.redCrossings, 0);
    EXPECT_GT(first.pedestrianCrossings, 0);

    // The same seed gives the same run (checked over its first part, where it costs least).
    const RunResult second = RunScene(file, k_repeatSeconds, 1.0f / 60.0f);
    ASSERT_FALSE(first.earlyPositions.empty());
    EXPECT_EQ(second.positions, first.earlyPositions);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CrossingSceneFile,
                         ::testing::Values(ECrossingKind::OneWay, ECrossingKind::Standard,
                                           ECrossingKind::TogetherArrow),
                         [](const ::testing::TestParamInfo<ECrossingKind>& a_info)
                         { return crossing::SceneBaseName(a_info.param).substr(9); });

}  // namespace
