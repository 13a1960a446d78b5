// orvo-crossing: runs a crossing headless and reports its traffic, or writes the crossing
// scene files.
//
//   orvo-crossing --kind standard --minutes 5 --cars 20 --pedestrians 30
//   orvo-crossing --scene data/scenes/crossing-standard.json --minutes 5
//   orvo-crossing --write-scenes data/scenes
//
// The run fails (exit code 1) when a car passes its stop line while its signal shows red, or
// when anything was logged as an error.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <CLI/CLI.hpp>

#include "apps/common/CommandLine.h"
#include "scenarios/crossing/CrossingMonitor.h"
#include "scenarios/crossing/CrossingScene.h"
#include "scenarios/crossing/PedestrianBuilder.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/World.h"
#include "traffic/TrafficTypes.h"

namespace
{
// The checked-in scenes: every kind with its traffic, sized for a quick look.
crossing::CrossingOptions SceneOptions(crossing::ECrossingKind a_kind)
{
    crossing::CrossingOptions options;
    options.kind = a_kind;
    options.traffic = true;
    options.cars = a_kind == crossing::ECrossingKind::Standard ? 20 : 8;
    options.pedestrians = a_kind == crossing::ECrossingKind::Standard ? 30 : 12;
    return options;
}

// Writes each kind's scene text to a temporary file and then renames it over the target, so a
// stream that reports a failure leaves the earlier scene untouched. The first failure ends the
// loop; files renamed before it stay in place.
bool WriteScenes(const std::filesystem::path& a_directory)
{
    for (crossing::ECrossingKind kind : {crossing::ECrossingKind::OneWay, crossing::ECrossingKind::Standard,
                                         crossing::ECrossingKind::TogetherArrow})
    {
        const std::filesystem::path file = a_directory / (crossing::SceneBaseName(kind) + ".json");
        const std::filesystem::path temporary = file.string() + ".tmp";
        {
            // Binary mode keeps line endings the same on every platform. The inner block destroys
            // the stream, and so closes the file, before the rename, which Windows can refuse for
            // a file that is still open.
            std::ofstream out(temporary, std::ios::binary);
            out << crossing::BuildCrossingScene(SceneOptions(kind));
            if (!out)
            {
                std::fprintf(stderr, "cannot write %s\n", temporary.string().c_str());
                return false;
            }
        }
        std::error_code error;
        std::filesystem::rename(temporary, file, error);
        if (error)
        {
            std::fprintf(stderr, "cannot write %s: %s\n", file.string().c_str(), error.message().c_str());
            return false;
        }
        std::printf("wrote %s\n", file.string().c_str());
    }
    return true;
}
}  // namespace

int main(int a_argc, char** a_argv)
{
    CLI::App app{"Runs a traffic-light crossing headless and reports its traffic"};
    std::string kindName = "standard";
    std::string sceneFile;
    std::string writeDirectory;
    float minutes = 5.0f;
    float frameDelta = 1.0f / 60.0f;
    int cars = 20;
    int pedestrians = 30;
    unsigned seed = 1;
    // The keys must match the names the --kind check accepts, since kinds.at below throws for a
    // name that is missing here.
    const std::map<std::string, crossing::ECrossingKind> kinds = {
        {"oneway", crossing::ECrossingKind::OneWay},
        {"standard", crossing::ECrossingKind::Standard},
        {"arrow", crossing::ECrossingKind::TogetherArrow}};
    app.add_option("--kind", kindName, "Controller kind of a generated crossing")
        ->check(CLI::IsMember({"oneway", "standard", "arrow"}));
    app.add_option("--scene", sceneFile, "Run this scene file instead of a generated crossing");
    app.add_option("--write-scenes", writeDirectory,
                   "Write the crossing scene files into this folder and stop");
    app.add_option("--minutes", minutes, "Simulated minutes")->check(orvoapp::FiniteRange(0.0, 1440.0));
    app.add_option("--dt", frameDelta, "Frame delta in seconds")->check(orvoapp::FiniteRange(0.001, 0.1));
    app.add_option("--cars", cars, "Cars of a generated crossing")->check(CLI::Range(0, 48));
    app.add_option("--pedestrians", pedestrians, "Pedestrians of a generated crossing")
        ->check(CLI::Range(0, 200));
    app.add_option("--seed", seed, "Seed of the pedestrians' walking speeds");
    app.footer("Exit codes: 0 the run ended with no car on red and no error line; 1 a car crossed on red, "
               "an error was logged or a file could not be written; 2 bad options or an unreadable scene.");
    // A negative code means the options were parsed and the run goes on; zero or more is the exit
    // code to leave with.
    if (const int code = orvoapp::ParseCommandLine(app, a_argc, a_argv); code >= 0)
    {
        return code;
    }

    // Writing scenes takes precedence: --scene, --kind and the traffic options have no effect on
    // it, and no world is created.
    if (!writeDirectory.empty())
    {
        return WriteScenes(writeDirectory) ? orvoapp::k_exitOk : orvoapp::k_exitFailed;
    }

    RegisterTrafficTypes();
    // Created before the world and the load, so that lines logged while loading count as errors
    // below or explain a failed load.
    engine::LogCapture log;
    engine::World world;
    // Physics keeps its own delta of 0.02 s, 50 steps to a simulated second, and --dt changes only
    // the length of a frame.
    world.SetPhysicsDelta(0.02f);
    engine::PhysicsWorld physics(world);
    crossing::ConfigureCrossingPhysics(physics);
    bool loaded = false;
    // A scene file brings its own traffic: --kind, --cars and --pedestrians are ignored, while
    // --seed still reaches the pedestrian builders.
    if (!sceneFile.empty())
    {
        loaded = world.LoadScene(sceneFile);
    }
    else
    {
        crossing::CrossingOptions options;
        options.kind = kinds.at(kindName);
        options.traffic = true;
        options.cars = cars;
        options.pedestrians = pedestrians;
        options.seed = seed;
        loaded = world.LoadSceneFromText(crossing::BuildCrossingScene(options),
                                         crossing::SceneBaseName(options.kind));
    }
    if (loaded)
    {
        // The offset gives the builders another number than the scene generator gets, 1001 against
        // 1 by default. The sum is unsigned, so a very large seed wraps round.
        crossing::InstallPedestrianBuilders(world, seed + 1000u);
        crossing::CrossingMonitor monitor(world);
        monitor.AfterFrame();
        // Simulated time decides the end: 5 minutes give 300 s, about 18000 frames at the default
        // delta. The loop stops on the first frame that reaches the end, so the run can last part
        // of a frame longer; with --minutes 0 no step is made.
        const double end = static_cast<double>(minutes) * 60.0;
        while (world.GetTime().FrameTime() < end)
        {
            world.Step(frameDelta);
            monitor.AfterFrame();
        }
        std::printf("simulated %.1f s in %llu frames\n", world.GetTime().FrameTime(),
                    static_cast<unsigned long long>(world.GetTime().FrameCount()));
        std::printf("cars that crossed a stop line: %d\n", monitor.CarCrossings());
        std::printf("cars that crossed on red: %d\n", monitor.RedCrossings());
        std::printf("pedestrian street crossings: %d\n", monitor.PedestrianCrossings());
        std::printf("pedestrians hit by cars: %d\n", monitor.Hits());
        const std::size_t errors = log.Count(engine::LogLevel::Error);
        for (const engine::LogCapture::Line& line : log.Lines())
        {
            // Warnings are printed next to errors but are not part of the error count, so they do
            // not fail the run.
            if (line.level != engine::LogLevel::Info)
            {
                std::printf("%s: %s\n", line.level == engine::LogLevel::Error ? "error" : "warning",
                            line.text.c_str());
            }
        }
        std::printf("error lines: %zu\n", errors);
        // Pedestrians hit by cars are only reported; the exit code depends on red crossings and
        // error lines alone.
        return monitor.RedCrossings() == 0 && errors == 0 ? orvoapp::k_exitOk : orvoapp::k_exitFailed;
    }
    // Reached only when loading failed: every captured line goes to stderr, information included,
    // as it may say why.
    for (const engine::LogCapture::Line& line : log.Lines())
    {
        std::fprintf(stderr, "%s\n", line.text.c_str());
    }
    return orvoapp::k_exitUsage;
}
