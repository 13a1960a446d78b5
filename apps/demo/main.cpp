// orvo-demo: the motion matcher on its own, headless. One character (or a grid of them) on the
// built-in default database walks, jogs, runs, turns, strafes, stops and starts again through a
// small walled level, steered by a scripted stick; the run prints a line per simulated second
// and a summary, and writes path.png, timeline.png and summary.json.
//
//   orvo-demo                                   default database, data/demo/stick.json
//   orvo-demo --db out/mocap.orvodb --seconds 26 --out out/mocap
//   orvo-demo --characters 64 --threads 0       the crowd case
//
// Exit codes: 0 done, 1 the run failed (no search, or errors were logged), 2 bad options or
// files, 3 the pictures or the summary could not be written.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "apps/common/AppOutput.h"
#include "apps/common/CommandLine.h"
#include "apps/demo/DemoPictures.h"
#include "apps/demo/DemoRun.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "tools/baker/bake/DefaultDatabase.h"

namespace
{
using orvoapp::Hex;
using orvoapp::Number;
using orvoapp::PrintLog;

// Covers both a run that stopped early and one that finished but failed the checks at the end of
// main; in the second case the output files have already been written.
constexpr int k_exitRun = 1;
constexpr int k_exitUsage = 2;
constexpr int k_exitWrite = 3;

// Builds the whole document in memory and writes it with one call at the end, whose result and
// reason are passed on to the caller. The unit is part of most key names, so a figure that changes
// its unit needs a new key as well.
bool WriteSummary(const orvodemo::DemoSummary& a_s, const std::filesystem::path& a_file, std::string& a_why)
{
    // nlohmann::json keeps object keys sorted by name, so the order of the assignments below does
    // not decide the order in the file.
    nlohmann::json j;
    j["database"] = a_s.database;
    j["transition"] = a_s.transition;
    j["footLock"] = a_s.footLock;
    j["rootMotion"] = a_s.rootMotion;
    j["maxDecoupleM"] = Number(a_s.maxDecouple);
    j["decoupledSteering"] = a_s.steering;
    j["characters"] = a_s.characters;
    j["threads"] = a_s.threads;
    j["seed"] = a_s.seed;
    j["seconds"] = Number(a_s.seconds);
    j["frames"] = a_s.frames;
    j["searches"] = a_s.searches;
    j["searchMicrosMedian"] = Number(a_s.searchMicrosMedian);
    j["searchMicrosP99"] = Number(a_s.searchMicrosP99);
    j["frameMicrosMedian"] = Number(a_s.frameMicrosMedian);
    j["frameMicrosP99"] = Number(a_s.frameMicrosP99);
    j["searchSpanMillisPerFrameMedian"] = Number(a_s.searchSpanMillisMedian);
    j["searchSpanMillisPerFrameP99"] = Number(a_s.searchSpanMillisP99);
    j["footSkateCmPerS"] = Number(a_s.footSkateCmPerS);
    j["footSkateHeightTestCmPerS"] = Number(a_s.footSkateHeightCmPerS);
    // This is the model's error and the next one the capsule's; the printed summary shows the same
    // pair under those two words.
    j["trackingErrorM"] = Number(a_s.trackingErrorM);
    j["controllerTrackingErrorM"] = Number(a_s.controllerTrackingErrorM);
    j["modelOffsetMaxM"] = Number(a_s.modelOffsetMaxM);
    j["modelAtLimitShare"] = Number(a_s.modelAtLimitShare);
    j["posePops"] = a_s.posePops;
    j["popSpeedMps"] = Number(a_s.popSpeedMps);
    j["rootOffsetMaxM"] = Number(a_s.rootOffsetMaxM);
    j["rootOffsetP99M"] = Number(a_s.rootOffsetP99M);
    // Set to an array before the loop so that a run without held sections still writes [], not a
    // missing key. The sprints, actions and character hashes below do the same.
    j["heldSections"] = nlohmann::json::array();
    for (const orvodemo::HeldSection& h : a_s.heldSections)
    {
        nlohmann::json section;
        section["label"] = h.label;
        section["start"] = Number(h.start);
        section["end"] = Number(h.end);
        section["standing"] = h.standing;
        section["askedMps"] = Number(h.askedMps);
        section["achievedMps"] = Number(h.achievedMps);
        // The key is left out for moving sections, so a reader has to look at "standing" before
        // asking for "restAfterS".
        if (h.standing)
        {
            section["restAfterS"] = Number(h.restAfterS);
        }
        j["heldSections"].push_back(std::move(section));
    }
    nlohmann::json stands = nlohmann::json::array();
    for (const orvodemo::StandFigures& stand : a_s.showcase.stands)
    {
        // A braced list made up only of pairs that start with a string becomes a JSON object. An
        // element that is not such a pair would turn the whole entry into an array.
        stands.push_back({{"label", stand.label},
                          {"start", Number(stand.start)},
                          {"end", Number(stand.end)},
                          {"restAfterS", Number(stand.restAfterS)},
                          {"idleAfterS", Number(stand.idleAfterS)},
                          {"secondaryIdles", stand.secondaryIdles}});
    }
    j["idleStands"] = std::move(stands);
    j["loopBlend"] = {{"frames", a_s.showcase.blendFrames},
                      {"askedMinMps", Number(a_s.showcase.blendAskedMinMps)},
                      {"askedMaxMps", Number(a_s.showcase.blendAskedMaxMps)},
                      {"speedErrorMeanMps", Number(a_s.showcase.blendSpeedErrorMeanMps)},
                      {"speedErrorMaxMps", Number(a_s.showcase.blendSpeedErrorMaxMps)}};
    j["waveWhileMovingS"] = Number(a_s.showcase.waveWalkingS);
    j["waveHandAboveHeadMaxM"] = Number(a_s.showcase.waveHandAboveHeadMaxM);
    j["poseSwitchesPerS"] = Number(a_s.poseSwitchesPerS);
    j["sprints"] = nlohmann::json::array();
    for (const orvodemo::SprintFigures& sprint : a_s.sprints)
    {
        // to90S counts from the key press until the speed reaches 90 % of plateauMps, the speed at
        // the end of the sprint: with a plateau of 6.0 m/s, the time until 5.4 m/s.
        j["sprints"].push_back({{"start", Number(sprint.start)},
                                {"end", Number(sprint.end)},
                                {"beforeMps", Number(sprint.beforeMps)},
                                {"plateauMps", Number(sprint.plateauMps)},
                                {"pressToNinetyPercentS", Number(sprint.to90S)}});
    }
    j["actions"] = nlohmann::json::array();
    for (const orvodemo::ActionFigures& action : a_s.actions)
    {
        j["actions"].push_back({{"action", action.action},
                                {"pressedS", Number(action.pressedS)},
                                {"entered", action.entered},
                                {"contactErrorM", Number(action.contactErrorM)},
                                {"contactHeightErrorM", Number(action.contactHeightErrorM)},
                                {"warpAskedM", Number(action.warpAskedM)},
                                {"capsuleHeightMinM", Number(action.capsuleHeightMinM)},
                                {"backToMatchingS", Number(action.backToMatchingS)}});
    }
    // The "crowd" key exists only for runs with an AI crowd, so its absence means that the mode
    // was off, not that the figures were zero.
    if (a_s.aiCrowd)
    {
        j["crowd"] = {{"agents", a_s.crowd.agents},
                      {"driftMeanM", Number(a_s.crowd.driftMeanM)},
                      {"driftMaxM", Number(a_s.crowd.driftMaxM)},
                      {"driftP99M", Number(a_s.crowd.driftP99M)},
                      {"agentsDriftOver1M", a_s.crowd.agentsOver1M},
                      {"offMeshMaxM", Number(a_s.crowd.offMeshMaxM)},
                      {"destinations", a_s.crowd.destinations},
                      {"walkingSpeedMps", Number(a_s.crowd.walkingSpeedMps)},
                      {"agentsHeld", a_s.crowd.agentsHeld},
                      {"fallen", a_s.crowd.fallen}};
    }
    j["finalDistanceToStickPathM"] = Number(a_s.finalDistanceToStickPathM);
    j["finalControllerDistanceToStickPathM"] = Number(a_s.finalControllerDistanceToStickPathM);
    j["fallen"] = a_s.fallen;
    j["vaults"] = a_s.vaults;
    // Hashes are written as text because many JSON readers hold numbers as doubles, which cannot
    // represent every 64-bit integer above 2^53.
    j["hash"] = Hex(a_s.hash);
    j["characterHashes"] = nlohmann::json::array();
    for (const std::uint64_t hash : a_s.characterHashes)
    {
        j["characterHashes"].push_back(Hex(hash));
    }
    j["errorLines"] = a_s.errorLines;
    j["warningLines"] = a_s.warningLines;
    return orvoapp::WriteTextAtomically(a_file, j.dump(2) + "\n", a_why);
}

}  // namespace

// Parses the options, loads and runs the demo, prints the figures, writes the three files, and
// only then judges the run. The order matters to callers: a run that fails the final checks still
// leaves its pictures and summary behind for inspection, while one that fails to load or to run
// leaves none.
int main(int a_argc, char** a_argv)
{
    CLI::App app{"Motion matching on one character or a crowd, headless, with pictures and figures"};
    orvodemo::DemoOptions options;
    // The data folder macro has to expand to a string literal, as it is joined to the file name by
    // literal concatenation at compile time.
    options.input = ORVO_DEMO_DATA_DIR "/stick.json";
    options.level = ORVO_DEMO_DATA_DIR "/demo-level.json";
    options.actions = ORVO_DEMO_DATA_DIR "/events";
    // CLI11 keeps references to these variables and fills them during parse, so they must live
    // until then and are copied into the options afterwards. The input and level strings start
    // from the option defaults, which therefore survive when the switch is not given; database and
    // skeleton stay empty in that case.
    std::string database;
    std::string skeleton;
    std::string input = options.input.string();
    std::string level = options.level.string();
    std::string outDir = "out/demo";
    app.add_option(
        "--db", database,
        "Animation database (default: the build's " + OrvoBake::DefaultDatabase::BuildPath().string() + ")");
    app.add_option("--skeleton", skeleton,
                   "Skeleton file (default: <database name>.clips/*.orvoskel beside the database)");
    // capture_default_str takes the variable's value at the moment of the call for the help text,
    // so a default has to be assigned before its option is added. This holds for each option below
    // that uses it.
    app.add_option("--input", input, "Stick timeline (JSON)")->capture_default_str();
    app.add_option("--level", level, "Level scene file (JSON)")->capture_default_str();
    app.add_option("--seconds", options.seconds, "Simulated seconds (default: the stick timeline's length)")
        ->check(orvoapp::FiniteRange(0.0, 3600.0));
    // The lower bound of 1 matters later: the pictures trace the first character, taken with
    // front(), which needs a list that is not empty.
    app.add_option("--characters", options.characters,
                   "Characters, on a grid, each with its own clock offset")
        ->capture_default_str()
        ->check(CLI::Range(1, 1024));
    app.add_option("--threads", options.threads, "Job-system worker threads (0: all)")
        ->capture_default_str()
        ->check(CLI::Range(0, 256));
    app.add_option("--seed", options.seed,
                   "Seed of the crowd's clock offsets and of the engine's random numbers")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    // Share of character frames, not of frames: 0.01 allows about one pop in a hundred frames of
    // one character. It stays a local because only the exit code at the end of main depends on it,
    // not the run.
    double maxPopShare = 0.01;
    app.add_option(
           "--max-pop-share", maxPopShare,
           "Exit 1 when a larger share of character frames has a pose pop (a broken run, not a figure)")
        ->capture_default_str()
        ->check(orvoapp::FiniteRange(0.0, 1.0));
    app.footer(
        "Exit codes: 0 done; 1 the run failed (no search, an error logged, a character fell off the level or "
        "pose pops above --max-pop-share); 2 bad options or input files; 3 an output could not be written.");
    app.add_option("--out", outDir, "Folder for path.png, timeline.png and summary.json")
        ->capture_default_str();
    app.add_flag("--quiet", options.quiet, "No line per simulated second");
    std::string transition = "crossfade";
    app.add_option("--transition", transition,
                   "How a chosen pose is entered: crossfade (the slots blend) or inertial (switch at once, "
                   "the difference decays)")
        ->capture_default_str()
        ->check(CLI::IsMember({"crossfade", "inertial"}));
    // The exclamation mark makes --no-layers store false in the same variable, so one flag serves
    // both directions.
    app.add_flag("--layers,!--no-layers", options.layers,
                 "Play the upper-body wave where the stick timeline asks for it (default: on)");
    std::string footLock = "on";
    app.add_option("--foot-lock", footLock, "Hold planted feet where they were put down (leg IK)")
        ->capture_default_str()
        ->check(CLI::IsMember({"on", "off"}));
    app.add_option("--wave-clip", options.waveClip, "Database clip the upper-body wave plays")
        ->capture_default_str();
    std::string rootMotion = "applicator";
    app.add_option("--root-motion", rootMotion,
                   "applicator: root motion moves the capsule; decoupled: the capsule follows the stick's "
                   "predicted trajectory and the animated model follows its root motion within --max-decouple")
        ->capture_default_str()
        ->check(CLI::IsMember({"applicator", "decoupled"}));
    std::string controls = "stick";
    app.add_option("--controls", controls,
                   "stick: character 0 follows the stick directly; demo-input: it sprints, strafes, slides and jumps "
                   "through the demo input and speed ramp, on keys pressed where the timeline says \"sprint\", "
                   "\"strafe\", \"slide\" or \"jump\"")
        ->capture_default_str()
        ->check(CLI::IsMember({"stick", "demo-input"}));
    app.add_option("--actions", options.actions,
                   "With demo-input: folder of the slide and jump event definitions (slide.json, jump.json)")
        ->capture_default_str();
    std::string crowd = "stick";
    app.add_option("--crowd", crowd,
                   "stick: every character follows the stick with its own clock offset; ai: characters after "
                   "the first are spawned by the stress-test spawner and walk to random reachable points")
        ->capture_default_str()
        ->check(CLI::IsMember({"stick", "ai"}));
    app.add_option("--max-decouple", options.maxDecouple,
                   "Metres the decoupled model may be from its capsule")
        ->capture_default_str()
        ->check(orvoapp::FiniteRange(0.0, 10.0));
    std::string steering = "on";
    app.add_option("--steering", steering,
                   "Decoupled: on steers the model toward the capsule by its trajectory goal, heading and playback "
                   "speed, so the limit rarely has to slide it, and stops it where the capsule comes to rest; off "
                   "leaves it to the limit")
        ->capture_default_str()
        ->check(CLI::IsMember({"on", "off"}));
    std::string vaults;
    app.add_option("--vaults", vaults,
                   "Folder of vault assets (detection.json and vault definitions, e.g. data/vault): the "
                   "characters vault, step up and step off what the detector finds (the course: --level "
                   "data/demo/vault-course.json --input data/demo/vault-stick.json)");
    try
    {
        app.parse(a_argc, a_argv);
    }
    catch (const CLI::ParseError& e)
    {
        // CLI11 also throws for --help, where exit prints the help and returns 0. Its other codes
        // are folded into the one documented for bad options, so scripts need not know CLI11's own
        // numbers.
        const int code = app.exit(e);
        return code == 0 ? 0 : k_exitUsage;
    }
    options.database = database;
    options.skeleton = skeleton;
    options.input = input;
    options.level = level;
    // IsMember has already limited these words to the listed ones, so comparing with one of them
    // settles each two-way choice. A third word added to a list would silently count as the other
    // choice until it is handled here.
    options.inertialTransitions = transition == "inertial";
    options.footLock = footLock == "on";
    options.decoupled = rootMotion == "decoupled";
    options.steering = steering == "on";
    options.vaults = vaults;
    options.aiCrowd = crowd == "ai";
    options.demoInput = controls == "demo-input";

    engine::Log::SetQuiet(true);
    // Declared before the run so that it exists while the run is constructed, loads and plays, and
    // is destroyed after it. The error count that decides the exit code comes from this capture.
    engine::LogCapture log;
    orvodemo::DemoRun run(options);
    // A failed load counts as bad options or files, so it returns 2 and not the code of a failed
    // run; the captured log is what tells the user why.
    if (!run.Load())
    {
        PrintLog(log);
        return k_exitUsage;
    }
    const bool ran = run.Run();
    // Printed before the result is looked at, so that the messages of a failed run are shown too.
    PrintLog(log);
    if (!ran)
    {
        return k_exitRun;
    }
    orvodemo::DemoSummary summary = run.Summary();
    // The run does not supply these two counts, so they are filled in here, ahead of the printed
    // summary, the JSON file and the exit code that use them. Messages logged after this point,
    // for instance while the pictures are drawn, no longer change them.
    summary.errorLines = static_cast<int>(log.Count(engine::LogLevel::Error));
    summary.warningLines = static_cast<int>(log.Count(engine::LogLevel::Warning));

    std::printf("\nsummary: %d character(s), %d frames (%.1f s simulated), %d threads%s\n",
                summary.characters, summary.frames, summary.seconds, summary.threads,
                summary.threads == 0 ? " (all)" : "");
    std::printf("  transitions         %s, foot lock %s\n", summary.transition.c_str(), summary.footLock ? "on" : "off");
    // The limit and the steering mean something only in decoupled mode, so the other branch leaves
    // them out. The word compared must stay the same as the one the summary uses for this mode.
    if (summary.rootMotion == "decoupled")
    {
        std::printf("  root motion         decoupled: the capsule follows the stick, the model within %.2f m%s\n",
                    summary.maxDecouple, summary.steering ? ", steered toward it" : "");
    }
    else
    {
        std::printf("  root motion         through the applicator onto the capsule\n");
    }
    std::printf("  searches            %d\n", summary.searches);
    std::printf("  search time         median %.1f us, p99 %.1f us (schedule to result)\n",
                summary.searchMicrosMedian, summary.searchMicrosP99);
    std::printf("  search span/frame   median %.3f ms, p99 %.3f ms (first scheduled to last result)\n",
                summary.searchSpanMillisMedian, summary.searchSpanMillisP99);
    std::printf("  frame time          median %.1f us, p99 %.1f us\n", summary.frameMicrosMedian,
                summary.frameMicrosP99);
    std::printf("  foot skate          %.2f cm/s (foot-step tracks), %.2f cm/s (height test)\n",
                summary.footSkateCmPerS, summary.footSkateHeightCmPerS);
    std::printf("  tracking error      %.3f m model, %.3f m capsule (desired 0.5 s ahead vs reached)\n",
                summary.trackingErrorM, summary.controllerTrackingErrorM);
    // The share is a fraction and is scaled for print: 0.25 shows as 25.0 %. The JSON file keeps
    // the fraction.
    std::printf("  model off capsule   max %.3f m, at the limit in %.1f %% of frames\n", summary.modelOffsetMaxM,
                100.0 * summary.modelAtLimitShare);
    std::printf("  pose pops           %d frames with a joint faster than %.1f m/s (twice the fastest in a clip)\n",
                summary.posePops, summary.popSpeedMps);
    std::printf("  hips off the root   max %.3f m, p99 %.3f m\n", summary.rootOffsetMaxM, summary.rootOffsetP99M);
    std::printf("  pose switches       %.2f per second\n", summary.poseSwitchesPerS);
    std::printf("  end vs stick path   %.2f m model, %.2f m capsule (character 0)\n",
                summary.finalDistanceToStickPathM, summary.finalControllerDistanceToStickPathM);
    std::printf("  fell off the level  %d character(s)\n", summary.fallen);
    if (!summary.vaults.empty())
    {
        std::string names;
        for (const std::string& v : summary.vaults)
        {
            // The separator goes in front of each name but the first, so "a" and "b" become "a, b"
            // with nothing left over at the end.
            names += (names.empty() ? "" : ", ") + v;
        }
        std::printf("  vaults              %zu: %s\n", summary.vaults.size(), names.c_str());
    }
    for (const orvodemo::SprintFigures& sprint : summary.sprints)
    {
        std::printf("  sprint              %.1f-%.1f s: %.2f m/s before, %.2f m/s at the end, 90 %% of it %.2f s after "
                    "the press\n",
                    sprint.start, sprint.end, sprint.beforeMps, sprint.plateauMps, sprint.to90S);
    }
    for (const orvodemo::ActionFigures& a : summary.actions)
    {
        // The action's name is padded to 19 characters to line up with the fixed labels of the
        // other lines. The height error is printed with its sign, as its direction matters; the
        // contact error beside it is shown without one.
        std::printf("  %-19s pressed at %.2f s: %s; contact error %.3f m (height %+.3f m; warp asked %.3f m); "
                    "capsule down to %.2f m; back to matching after %.2f s\n",
                    a.action.c_str(), a.pressedS, a.entered ? "event played" : "no event", a.contactErrorM,
                    a.contactHeightErrorM, a.warpAskedM, a.capsuleHeightMinM, a.backToMatchingS);
    }
    if (summary.aiCrowd)
    {
        const orvodemo::CrowdFigures& c = summary.crowd;
        std::printf("  AI crowd            %d agents, %d destinations; agent to root drift mean %.3f m, p99 %.3f m, "
                    "max %.3f m (%d agents past 1 m); root off the navigation mesh at most %.3f m; walking %.2f m/s "
                    "on long paths, %d agent(s) held up\n",
                    c.agents, c.destinations, c.driftMeanM, c.driftP99M, c.driftMaxM, c.agentsOver1M,
                    c.offMeshMaxM, c.walkingSpeedMps, c.agentsHeld);
    }
    std::printf("  held sections       (character 0; moving: speeds after the first second)\n");
    for (const orvodemo::HeldSection& h : summary.heldSections)
    {
        // Standing sections are judged by how soon they come to rest. They branch off here, so the
        // percentage below, which divides by the asked speed, is worked out only for moving ones.
        if (h.standing)
        {
            std::printf("    %5.1f-%5.1f s  %-26s at rest after %.2f s (mean speed %.2f m/s)\n", h.start,
                        h.end, h.label.c_str(), h.restAfterS, h.achievedMps);
        }
        else
        {
            // The percentage is the deviation from the asked speed: 2.0 m/s asked and 1.9 achieved
            // gives 100 * (0.95 - 1) = -5 %, so a minus sign means too slow.
            std::printf("    %5.1f-%5.1f s  %-26s asked %.2f m/s, achieved %.2f m/s (%+.0f %%)\n", h.start,
                        h.end, h.label.c_str(), h.askedMps, h.achievedMps,
                        100.0 * (h.achievedMps / h.askedMps - 1.0));
        }
    }
    const orvodemo::ShowcaseFigures& show = summary.showcase;
    std::printf("  idle                (character 0; from each standing section's start)\n");
    for (const orvodemo::StandFigures& stand : show.stands)
    {
        std::printf(
            "    %5.1f-%5.1f s  %-26s at rest after %.2f s, idle after %.2f s, %d secondary idle(s)\n",
            stand.start, stand.end, stand.label.c_str(), stand.restAfterS, stand.idleAfterS,
            stand.secondaryIdles);
    }
    // Printed even when the timeline never asks for a loop blend, so look at the frame count
    // before reading the speeds that follow it.
    std::printf(
        "  loop blend          %d frames, asked %.2f-%.2f m/s, |asked - achieved| mean %.3f m/s, max %.3f "
        "m/s\n",
        show.blendFrames, show.blendAskedMinMps, show.blendAskedMaxMps, show.blendSpeedErrorMeanMps,
        show.blendSpeedErrorMaxMps);
    std::printf(
        "  wave layer          %.2f s at full weight while moving; right hand up to %.2f m over the head\n",
        show.waveWalkingS, show.waveHandAboveHeadMaxM);
    std::printf("  state hash          %s\n", Hex(summary.hash).c_str());
    std::printf("  log                 %d error(s), %d warning(s)\n", summary.errorLines,
                summary.warningLines);

    // The error_code overload reports failure through ec instead of throwing, and a folder that
    // already exists is not an error. As this follows the printout, the figures have reached the
    // console even if the folder cannot be made.
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec)
    {
        std::fprintf(stderr, "%s: cannot create the folder: %s\n", outDir.c_str(), ec.message().c_str());
        return k_exitWrite;
    }
    orvodemo::PictureInput pictures;
    // The level, the traced character and the stick are passed as pointers to what the run owns,
    // so the run must stay alive and unchanged until both pictures are written.
    pictures.level = &run.Level();
    pictures.traced = run.Characters().front().get();
    pictures.stick = &run.Stick();
    // Starts at 1 because character 0 is the traced one, set above; the others contribute only
    // where they ended up.
    for (std::size_t i = 1; i < run.Characters().size(); ++i)
    {
        pictures.otherFinalPositions.push_back(run.Characters()[i]->Node().Position());
    }
    // Crowd() can be null, so it is tested first. The crowd's agents are added to the same list as
    // the other characters, and the pictures cannot tell the two apart.
    if (run.Crowd() != nullptr)
    {
        for (const engine::Vec3& position : run.Crowd()->Positions())
        {
            pictures.otherFinalPositions.push_back(position);
        }
    }
    pictures.title = "orvo-demo: " + std::filesystem::path(summary.database).filename().string() + ", " +
                     std::to_string(summary.characters) + " character(s), " + std::to_string(summary.frames) +
                     " frames";
    char subtitle[256];
    // snprintf cuts the text at 255 characters plus the terminator, so unusually large figures
    // shorten the subtitle and do not overrun the buffer.
    std::snprintf(
        subtitle, sizeof(subtitle),
        "foot skate %.2f cm/s   tracking %.3f m   pops %d   switches %.2f/s   search median %.0f us",
        summary.footSkateCmPerS, summary.trackingErrorM, summary.posePops, summary.poseSwitchesPerS,
        summary.searchMicrosMedian);
    pictures.subtitle = subtitle;
    std::string why;
    const std::filesystem::path out(outDir);
    // The tests short-circuit: the first failure skips the files after it, and why holds the
    // reason for that one. Files written earlier in the chain stay in the folder, so a result of 3
    // can leave a picture without a summary.
    if (!orvodemo::DemoPictures::WritePath(pictures, out / "path.png", why) ||
        !orvodemo::DemoPictures::WriteTimeline(pictures, out / "timeline.png", why) ||
        !WriteSummary(summary, out / "summary.json", why))
    {
        std::fprintf(stderr, "%s\n", why.c_str());
        return k_exitWrite;
    }
    std::printf("wrote %s, %s and %s\n", (out / "path.png").string().c_str(),
                (out / "timeline.png").string().c_str(), (out / "summary.json").string().c_str());
    // A long or crowded run that walks characters off the level or breaks their poses has failed,
    // whatever its other figures say.
    const double characterFrames = static_cast<double>(summary.frames) * summary.characters;
    // With 1000 frames, 64 characters and a share of 0.01 the bound is about 640 pops: 600 pass,
    // 700 fail. The comparison is strict, so a share of 0 still accepts a run without pops, and a
    // single pop fails it.
    const bool popsAboveBound = summary.posePops > maxPopShare * characterFrames;
    // This message and the next only explain the result on stderr, and both can appear for one
    // run; the return below tests the same conditions again.
    if (summary.fallen > 0)
    {
        std::fprintf(stderr, "orvo-demo: %d character(s) fell off the level\n", summary.fallen);
    }
    if (popsAboveBound)
    {
        std::fprintf(stderr,
                     "orvo-demo: pose pops in %d of %.0f character frames, above the %.3g share allowed\n",
                     summary.posePops, characterFrames, maxPopShare);
    }
    // All three conditions must hold for 0. Warnings do not count, while a single logged error is
    // enough to fail a run whose figures are otherwise good; its text was printed earlier with the
    // log.
    return summary.errorLines == 0 && summary.fallen == 0 && !popsAboveBound ? 0 : k_exitRun;
}
