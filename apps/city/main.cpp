// orvo-city: runs the city level headless, prints the mission log as it happens and writes
// map.png, timeline.png and summary.json.
//
//   orvo-city                                  data/levels/city.json played by its autopilot
//   orvo-city --seconds 120 --threads 1 --out out/city
//   orvo-city --write-level data/levels        regenerate the level file and stop

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "apps/city/CityPictures.h"
#include "apps/city/CityRun.h"
#include "apps/common/AppOutput.h"
#include "apps/common/CommandLine.h"
#include "engine/core/Log.h"
#include "scenarios/city/CityLevel.h"

namespace
{
constexpr int k_exitWon = 0;
constexpr int k_exitLost = 1;
constexpr int k_exitUsage = 2;
constexpr int k_exitWrite = 3;

// Picks an actual sample, without interpolating. The values come in by copy because they are
// sorted here, and the caller's frame times must keep their order.
double Percentile(std::vector<double> a_values, double a_share)
{
    // Has to come first: with no samples, size() - 1 below would wrap round to a huge index.
    if (a_values.empty())
    {
        return std::numeric_limits<double>::quiet_NaN();
    }
    std::sort(a_values.begin(), a_values.end());
    // The share times the count, rounded down: 4 samples at 0.5 give index 2, the third smallest,
    // and 50 at 0.99 give 49, the largest. The min keeps a share of 1.0 inside the array.
    const std::size_t index = std::min(
        a_values.size() - 1, static_cast<std::size_t>(a_share * static_cast<double>(a_values.size())));
    return a_values[index];
}

// Takes the figures as an argument instead of asking the run for them, because main fills in the
// log's line counts afterwards. On failure a_why holds the reason for main to print.
bool WriteSummary(const orvocity::CityRun& a_run, const orvocity::CityFigures& a_f,
                  const std::filesystem::path& a_file, std::string& a_why)
{
    using orvoapp::Number;
    const orvocity::CityRunOptions& o = a_run.Options();
    // The ordered variant writes keys in the order they are inserted, so the order of the
    // statements below is the layout of the file.
    nlohmann::ordered_json j;
    j["level"] = o.level.string();
    j["outcome"] = a_f.won ? "won" : a_f.lost ? "lost" : "not won in time";
    j["restarts"] = a_f.restarts;
    j["seed"] = o.seed;
    j["threads"] = o.threads;
    j["seconds"] = Number(a_f.simulated);
    j["frames"] = a_f.frames;
    j["frameMillisMedian"] = Number(Percentile(a_f.frameMillis, 0.5));
    j["frameMillisP99"] = Number(Percentile(a_f.frameMillis, 0.99));
    j["loadSeconds"] = Number(a_f.loadSeconds);
    j["navMesh"] = {{"tiles", a_f.navTiles}, {"bakeSeconds", Number(a_f.navBakeSeconds)}};
    j["strollers"] = {{"count", a_f.strollers},
                      {"legs", a_f.strollerLegs},
                      {"legsWithoutTarget", a_f.strollerFailedLegs},
                      {"offMesh", a_f.strollersOffMesh},
                      {"agentDriftMeanM", Number(a_f.strollerDriftMean)},
                      {"agentDriftMaxM", Number(a_f.strollerDriftMax)}};
    j["traffic"] = {{"cars", a_f.cars},
                    {"pedestrians", a_f.pedestrians},
                    {"carCrossings", a_f.carCrossings},
                    {"carsOnRed", a_f.redCrossings},
                    {"pedestrianCrossings", a_f.pedestrianCrossings},
                    {"pedestriansHit", a_f.hits}};
    // Made an array explicitly, since a default-constructed value is null: a run without events
    // then writes [] and not null.
    nlohmann::ordered_json events = nlohmann::ordered_json::array();
    for (const orvocity::MissionEvent& e : a_run.Events())
    {
        events.push_back({{"time", Number(e.time)}, {"kind", e.kind}, {"text", e.text}});
    }
    j["events"] = std::move(events);
    // Written as text because many JSON readers hold numbers as doubles, which cannot represent
    // every 64-bit value exactly.
    j["hash"] = orvoapp::Hex(a_f.stateHash);
    j["errorLines"] = a_f.errorLines;
    j["warningLines"] = a_f.warningLines;
    return orvoapp::WriteTextAtomically(a_file, j.dump(2) + "\n", a_why);
}

// Prints its own error or success line, so the caller only has to turn the result into an exit
// code.
bool WriteLevel(const std::filesystem::path& a_directory)
{
    std::string why;
    const std::filesystem::path file = a_directory / "city.json";
    if (!orvoapp::WriteTextAtomically(file, city::BuildCityLevel({}), why))
    {
        std::fprintf(stderr, "%s\n", why.c_str());
        return false;
    }
    std::printf("wrote %s\n", file.string().c_str());
    return true;
}
}  // namespace

int main(int a_argc, char** a_argv)
{
    CLI::App app{"Runs the city level headless: the mission log, map and timeline pictures, a summary"};
    orvocity::CityRunOptions options;
    // The macro must expand to a string literal, as it is joined to the file name at compile time.
    std::string level = ORVO_CITY_DATA_DIR "/city.json";
    std::string outDir = "out/city";
    std::string writeDirectory;
    // The parser writes into these variables by reference, so they must outlive the parse.
    // capture_default_str reads the value at the time of the call, so defaults have to be set
    // before the option is added.
    app.add_option("--level", level, "Level scene file")->capture_default_str();
    app.add_option("--seconds", options.seconds, "Simulated seconds")
        ->capture_default_str()
        ->check(orvoapp::FiniteRange(0.0, 3600.0));
    std::string input = ORVO_CITY_DATA_DIR "/city-autopilot.json";
    app.add_option("--input", input,
                   "The autopilot's timeline (JSON steps: go, green, press, tap, wait); \"\" for none (the "
                   "player stands still)")
        ->capture_default_str();
    app.add_option("--seed", options.seed, "Seed of the engine's random numbers and the strollers' walks")
        ->capture_default_str();
    app.add_option("--threads", options.threads, "Job-system worker threads (0: all)")
        ->capture_default_str()
        ->check(CLI::Range(0, 256));
    app.add_option("--strollers", options.strollers, "Motion-matched pedestrians on the plaza")
        ->capture_default_str()
        ->check(CLI::Range(0, 64));
    app.add_option("--out", outDir, "Folder for map.png, timeline.png and summary.json")
        ->capture_default_str();
    app.add_flag("--quiet", options.quiet, "No mission log while running");
    app.add_option("--write-level", writeDirectory, "Write city.json into this folder and stop");
    app.footer(
        "Exit codes: 0 the level was won; 1 it was lost (or not won in time); 2 bad options or an "
        "unreadable level; 3 an output could not be written.");
    // A negative result means carry on; zero or more ends the program with that code.
    if (const int code = orvoapp::ParseCommandLine(app, a_argc, a_argv); code >= 0)
    {
        return code;
    }
    // Handled before any run is created, so regenerating the level works even when the current
    // level file is absent or unreadable.
    if (!writeDirectory.empty())
    {
        return WriteLevel(writeDirectory) ? k_exitWon : k_exitWrite;
    }
    options.level = level;
    options.input = input;

    engine::Log::SetQuiet(true);
    // Must exist before Load, whose error line is printed from this capture when loading fails.
    engine::LogCapture log;
    orvocity::CityRun run(options);
    if (!run.Load())
    {
        orvoapp::PrintLog(log);
        return k_exitUsage;
    }
    run.Run();
    orvoapp::PrintLog(log);
    orvocity::CityFigures figures = run.Figures();
    // Counted after the run has finished and before the summary is printed and written, as both
    // show these numbers.
    figures.errorLines = static_cast<int>(log.Count(engine::LogLevel::Error));
    figures.warningLines = static_cast<int>(log.Count(engine::LogLevel::Warning));

    // The thread count is the option as given, so 0 is printed when all workers were asked for.
    std::printf("\nsummary: %s after %.1f s (%d frames, %d threads)\n",
                figures.won    ? "won"
                : figures.lost ? "lost"
                               : "not won",
                figures.simulated, figures.frames, options.threads);
    std::printf("  frame: median %.2f ms, p99 %.2f ms; load %.2f s (navigation mesh %d tiles in %.2f s)\n",
                Percentile(figures.frameMillis, 0.5), Percentile(figures.frameMillis, 0.99),
                figures.loadSeconds, figures.navTiles, figures.navBakeSeconds);
    std::printf(
        "  strollers: %d, %d legs walked, %d without a target, %d off the mesh; agent to character "
        "mean %.2f m, max %.2f m\n",
        figures.strollers, figures.strollerLegs, figures.strollerFailedLegs, figures.strollersOffMesh,
        figures.strollerDriftMean, figures.strollerDriftMax);
    std::printf(
        "  traffic: %d cars, %d pedestrians; %d car crossings (%d on red), %d pedestrian crossings, %d hit\n",
        figures.cars, figures.pedestrians, figures.carCrossings, figures.redCrossings,
        figures.pedestrianCrossings, figures.hits);
    std::printf("  log: %d errors, %d warnings; state hash %s\n", figures.errorLines, figures.warningLines,
                orvoapp::Hex(figures.stateHash).c_str());

    const std::filesystem::path out = outDir;
    std::error_code ec;
    // The overload with an error code reports failure through ec instead of throwing, and a folder
    // that already exists is not an error.
    std::filesystem::create_directories(out, ec);
    std::string why;
    // The chain stops at the first failure and leaves earlier files in place: if the timeline
    // fails, map.png is already written and summary.json is not attempted.
    if (ec || !orvocity::CityPictures::WriteMap(run, out / "map.png", why) ||
        !orvocity::CityPictures::WriteTimeline(run, out / "timeline.png", why) ||
        !WriteSummary(run, figures, out / "summary.json", why))
    {
        // ec tells a folder failure from a writer's, whose reason is in why. The joined string is
        // a temporary that lives until the call ends, so its c_str() stays valid for the print.
        std::fprintf(stderr, "%s\n", ec ? (out.string() + ": " + ec.message()).c_str() : why.c_str());
        return k_exitWrite;
    }
    std::printf("  wrote %s, %s, %s\n", (out / "map.png").string().c_str(),
                (out / "timeline.png").string().c_str(), (out / "summary.json").string().c_str());
    // Reached only when all the outputs were written, so a write failure hides even a win. Running
    // out of time returns the same code as a loss.
    return figures.won ? k_exitWon : k_exitLost;
}
