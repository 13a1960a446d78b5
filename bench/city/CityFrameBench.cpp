// orvo-bench-city: milliseconds per frame of the city level, on one worker and on all.
//
//   orvo-bench-city [--seconds 30] [--warmup 5] [--strollers 64] [--workers 1,0]
//
// Each worker count loads the level afresh, runs the warm-up (the strollers set off, the lights
// go round once), then times every frame of the measured seconds: World::Step with everything
// the level holds (traffic lights, cars and pedestrians, the strollers' motion matching and
// navigation, lamps, physics). Prints the median, p99 and worst frame.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "apps/city/CityRun.h"
#include "apps/common/CommandLine.h"
#include "engine/core/Log.h"
#include "engine/scene/World.h"

namespace
{
double Percentile(std::vector<double> a_values, double a_share)
{
    std::sort(a_values.begin(), a_values.end());
    return a_values[std::min(a_values.size() - 1,
                             static_cast<std::size_t>(a_share * static_cast<double>(a_values.size())))];
}
}  // namespace

int main(int a_argc, char** a_argv)
{
    CLI::App app{"Milliseconds per frame of the city level, on one worker and on all"};
    double seconds = 30.0;
    double warmup = 5.0;
    int strollers = 64;
    std::vector<int> workers{1, 0};
    app.add_option("--seconds", seconds, "Measured simulated seconds")
        ->capture_default_str()
        ->check(orvoapp::FiniteRange(1.0, 3600.0));
    app.add_option("--warmup", warmup, "Simulated seconds before measuring")
        ->capture_default_str()
        ->check(orvoapp::FiniteRange(0.0, 600.0));
    app.add_option("--strollers", strollers, "Motion-matched pedestrians")
        ->capture_default_str()
        ->check(CLI::Range(0, 64));
    app.add_option("--workers", workers, "Worker counts to run in turn (0: all)")
        ->delimiter(',')
        ->capture_default_str();
    if (const int code = orvoapp::ParseCommandLine(app, a_argc, a_argv); code >= 0)
    {
        return code;
    }
    engine::Log::SetQuiet(true);
    for (const int count : workers)
    {
        orvocity::CityRunOptions options;
        options.level = ORVO_CITY_DATA_DIR "/city.json";
        options.seconds = warmup + seconds;
        options.threads = count;
        options.strollers = strollers;
        options.quiet = true;
        engine::LogCapture log;
        orvocity::CityRun run(options);
        if (!run.Load())
        {
            std::fprintf(stderr, "the level did not load: %s\n",
                         log.Count() > 0 ? log.Lines().front().text.c_str() : "");
            return 1;
        }
        while (run.World().GetTime().FrameTime() < warmup - 1e-9 && run.StepFrame())
        {
        }
        const std::size_t first = run.Figures().frameMillis.size();
        run.Run();
        const std::vector<double> all = run.Figures().frameMillis;
        const std::vector<double> measured(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
        const orvocity::CityFigures f = run.Figures();
        std::printf(
            "city frame, %s: %zu frames of %.4f s with %d guards, %d strollers, %d cars, %d pedestrians: "
            "median %.3f "
            "ms, "
            "p99 %.3f ms, worst %.3f ms (%zu log lines)\n",
            count == 0 ? "all workers"
                       : (std::to_string(count) + (count == 1 ? " worker" : " workers")).c_str(),
            measured.size(), static_cast<double>(options.frameDelta), f.guards, f.strollers, f.cars,
            f.pedestrians, Percentile(measured, 0.5), Percentile(measured, 0.99),
            *std::max_element(measured.begin(), measured.end()), log.Count());
    }
    return 0;
}
