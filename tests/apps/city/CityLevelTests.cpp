// The city level: the checked-in file is what its generator writes, a run of it keeps the
// traffic and the strollers sound and logs nothing, its pictures are written, a bad level is
// refused, and the run ends in the same state for 1, 2 and all workers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "apps/city/Autopilot.h"
#include "apps/city/CityPictures.h"
#include "apps/city/CityRun.h"
#include "engine/core/Log.h"
#include "engine/jobs/JobSystem.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "scenarios/city/CityLevel.h"
#include "scenarios/city/Stroller.h"
#include "stealth/Vesk_Health.h"

namespace
{
const std::filesystem::path k_level = ORVO_DATA_DIR "/levels/city.json";

std::string ReadFile(const std::filesystem::path& a_path)
{
    std::ifstream in(a_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

orvocity::CityRunOptions Options(double a_seconds, int a_strollers, int a_threads)
{
    orvocity::CityRunOptions options;
    options.level = k_level;
    options.seconds = a_seconds;
    options.strollers = a_strollers;
    options.threads = a_threads;
    options.quiet = true;
    return options;
}

TEST(CityLevel, TheCheckedInFileIsCurrentWithItsGenerator)
{
    // Regenerate with: orvo-city --write-level data/levels
    EXPECT_EQ(ReadFile(k_level), city::BuildCityLevel({}));
}

TEST(CityLevel, RunsWithSoundTrafficAndStrollersAndWritesItsPictures)
{
    engine::LogCapture log;
    orvocity::CityRun run(Options(40.0, 24, 2));
    ASSERT_TRUE(run.Load()) << (log.Count() > 0 ? log.Lines().front().text : "");
    run.Run();
    const orvocity::CityFigures f = run.Figures();
    EXPECT_EQ(f.frames, 2400);
    EXPECT_GT(f.navTiles, 0);
    EXPECT_EQ(f.strollers, 24);
    // Every stroller has set off at least once and later ones too: about 13 s a leg.
    EXPECT_GE(f.strollerLegs, 48);
    EXPECT_EQ(f.strollerFailedLegs, 0);
    EXPECT_EQ(f.strollersOffMesh, 0);
    EXPECT_LT(f.strollerDriftMax, 1.5);
    EXPECT_EQ(f.cars, 20);
    EXPECT_EQ(f.pedestrians, 30);
    // The standard programme's first pedestrian phase starts at 36 s.
    EXPECT_GT(f.carCrossings, 0);
    EXPECT_GT(f.pedestrianCrossings, 0);
    EXPECT_EQ(f.redCrossings, 0);
    EXPECT_EQ(f.hits, 0);
    EXPECT_EQ(log.Count(), 0u) << log.Lines().front().text;
    ASSERT_FALSE(run.Events().empty());
    EXPECT_EQ(run.Events().front().kind, "start");
    EXPECT_EQ(run.Events().back().kind, "end");
    // Four map instants: the start, two between and the end.
    ASSERT_EQ(run.Snapshots().size(), 4u);
    EXPECT_DOUBLE_EQ(run.Snapshots().back().time, f.simulated);
    EXPECT_EQ(run.Snapshots().back().strollers.size(), 24u);
    EXPECT_EQ(run.Snapshots().back().lights.size(), 8u);

    const std::filesystem::path out = std::filesystem::temp_directory_path() / "orvo-city-test";
    std::filesystem::create_directories(out);
    std::string why;
    EXPECT_TRUE(orvocity::CityPictures::WriteMap(run, out / "map.png", why)) << why;
    EXPECT_TRUE(orvocity::CityPictures::WriteTimeline(run, out / "timeline.png", why)) << why;
    EXPECT_GT(std::filesystem::file_size(out / "map.png"), 10000u);
    EXPECT_GT(std::filesystem::file_size(out / "timeline.png"), 10000u);
}

TEST(CityLevel, ABadLevelFileIsRefusedWithOneError)
{
    const std::filesystem::path bad = std::filesystem::temp_directory_path() / "orvo-city-bad.json";
    {
        std::ofstream out(bad);
        out << R"({"nodes": [{"name": "Lamp", "components": [{"type": "LightFlicker", "fields": {"Flicker": 1}}]}]})";
    }
    const std::filesystem::path noPlayer = std::filesystem::temp_directory_path() / "orvo-city-empty.json";
    {
        std::ofstream out(noPlayer);
        out << R"({"nodes": [{"name": "Ground"}]})";
    }
    for (const std::filesystem::path& file : {bad, noPlayer, std::filesystem::path("/nonexistent/city.json")})
    {
        SCOPED_TRACE(file.string());
        engine::LogCapture log;
        orvocity::CityRunOptions options = Options(1.0, 0, 1);
        options.level = file;
        orvocity::CityRun run(options);
        EXPECT_FALSE(run.Load());
        EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
        EXPECT_EQ(log.Count(), 1u);
    }
}

// The lose panel on the player's death ends the run as lost; its restart loads the level again,
// with the player back at the start and a new crowd, and the run goes on.
TEST(CityLevel, ThePlayersDeathLosesAndTheRestartLoadsTheLevelAgain)
{
    engine::LogCapture log;
    orvocity::CityRunOptions options = Options(30.0, 4, 1);
    options.stopAtEnd = false;
    orvocity::CityRun run(options);
    ASSERT_TRUE(run.Load());
    for (int i = 0; i < 60; ++i)
    {
        run.StepFrame();
    }
    const engine::Node* player = run.World().FindWithTag("Player");
    ASSERT_NE(player, nullptr);
    const engine::Vec3 start = player->Position();
    player->GetComponent<Vesk_Health>()->TakeDamage(30.0f);
    run.StepFrame();
    EXPECT_FLOAT_EQ(run.PlayerHealth(), 70.0f);
    EXPECT_EQ(run.Outcome(), orvocity::EMissionOutcome::Running);
    player->GetComponent<Vesk_Health>()->TakeDamage(100.0f);
    for (int i = 0; i < 5; ++i)
    {
        run.StepFrame();
    }
    EXPECT_EQ(run.Outcome(), orvocity::EMissionOutcome::Lost);
    const auto has = [&run](const std::string& a_kind)
    {
        return std::count_if(run.Events().begin(), run.Events().end(),
                             [&a_kind](const orvocity::MissionEvent& a_e) { return a_e.kind == a_kind; });
    };
    EXPECT_EQ(has("damage"), 2);
    EXPECT_EQ(has("lose"), 1);

    run.Restart();
    run.StepFrame();  // the reload happens at the end of this frame
    run.StepFrame();
    EXPECT_EQ(has("restart"), 1);
    EXPECT_EQ(run.Figures().restarts, 1);
    EXPECT_EQ(run.Outcome(), orvocity::EMissionOutcome::Running);
    EXPECT_FLOAT_EQ(run.PlayerHealth(), 100.0f);
    const engine::Node* again = run.World().FindWithTag("Player");
    ASSERT_NE(again, nullptr);
    EXPECT_LT(engine::Distance(again->Position(), start), 0.05f);
    EXPECT_EQ(run.World().FindAll<city::Stroller>().size(), 4u);
    for (int i = 0; i < 120; ++i)
    {
        run.StepFrame();
    }
    EXPECT_GT(run.Figures().strollerLegs, 0);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u) << log.Lines().front().text;
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u) << log.Lines().front().text;
}

// The autopilot plays the whole mission: both streets crossed on green, the warehouse door
// opened, the key card picked up, the workwear put on, the hall sentry taken down from behind,
// the key card drawn from the wheel to unlock the boss's door, the boss knocked out and the goal
// reached beyond the back gate: the level is won.
TEST(CityLevel, TheAutopilotWinsTheLevel)
{
    engine::LogCapture log;
    orvocity::CityRunOptions options = Options(240.0, 0, 0);
    options.input = ORVO_DATA_DIR "/levels/city-autopilot.json";
    orvocity::CityRun run(options);
    ASSERT_TRUE(run.Load()) << (log.Count() > 0 ? log.Lines().front().text : "");
    run.Run();
    EXPECT_EQ(run.Outcome(), orvocity::EMissionOutcome::Won);
    std::vector<std::string> mission;
    for (const orvocity::MissionEvent& e : run.Events())
    {
        if (e.kind != "autopilot" && e.kind != "crossing" && e.kind != "start" && e.kind != "end")
        {
            mission.push_back(e.kind + ": " + e.text);
        }
    }
    const std::vector<std::string> expected = {
        "door: Warehouse door opened",
        "pick-up: the player picked up the Key Card",
        "disguise: the player now wears the Worker outfit",
        "takedown: Hall sentry was knocked out",
        "door: Boss room door unlocked",
        "door: Boss room door opened",
        "takedown: Boss was knocked out",
        "win: the boss is down and the player reached the goal: the level is won"};
    EXPECT_EQ(mission, expected);
    EXPECT_FLOAT_EQ(run.PlayerHealth(), 100.0f);
    EXPECT_EQ(run.Figures().redCrossings, 0);
    EXPECT_EQ(run.Figures().hits, 0);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
}

// The autopilot crosses both streets on the pedestrians' green and walks along the compound's
// wall into the view of the street patrol there, which shoots the player dead: the run ends
// lost, with the lose panel.
TEST(CityLevel, TheAutopilotWalkingIntoAGuardsViewDies)
{
    engine::LogCapture log;
    orvocity::CityRunOptions options = Options(150.0, 0, 2);
    options.input = ORVO_DATA_DIR "/levels/city-lose.json";
    orvocity::CityRun run(options);
    ASSERT_TRUE(run.Load()) << (log.Count() > 0 ? log.Lines().front().text : "");
    run.Run();
    EXPECT_EQ(run.Outcome(), orvocity::EMissionOutcome::Lost);
    std::vector<std::string> crossings;
    int shots = 0;
    for (const orvocity::MissionEvent& e : run.Events())
    {
        crossings.insert(crossings.end(),
                         e.kind == "crossing" && e.text.find("steps onto") != std::string::npos ? 1 : 0,
                         e.text);
        shots += e.kind == "damage" ? 1 : 0;
    }
    ASSERT_EQ(crossings.size(), 2u);
    EXPECT_EQ(crossings[0], "the player steps onto the west street on green");
    EXPECT_EQ(crossings[1], "the player steps onto the north street on green");
    // Five shots of 20.
    EXPECT_EQ(shots, 5);
    EXPECT_FLOAT_EQ(run.PlayerHealth(), 0.0f);
    EXPECT_EQ(run.Events().back().kind, "end");
    EXPECT_LT(run.Figures().simulated, 150.0);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST(CityLevel, ABadAutopilotTimelineIsRefusedWithOneErrorNamingTheStep)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {R"({"steps": [{"wait": 1}, {"go": [1]}]})", "step 2: \"go\" is not [x, z] in metres"},
        {R"({"steps": [{"press": "Fly"}]})", "step 1: \"press\" names no button of the game"},
        {R"({"steps": [{"wait": 1, "go": [0, 0]}]})",
         "step 1: needs exactly one of \"go\", \"green\", \"press\", \"wait\", \"tap\""},
        {R"({"steps": [{"go": [0, 0], "stick": 3}]})",
         "step 1: \"stick\" must be in [0.05, 1], \"within\" in [0.05, 100] m, \"timeout\" in [0.1, 3600] s"},
        {R"({"steps": [{"wait": -1}]})", "step 1: \"wait\" must be seconds in [0, 3600]"},
        {R"({"steps": [{"green": true, "speed": 2}]})", "step 1: unknown field \"speed\""},
        {R"({"steps": [{"tap": "SelectWeapon", "arg": 1.5}]})",
         "step 1: \"tap\" needs an operation name and \"arg\" a whole number"},
        {R"({"frames": []})", "needs an object with one field, \"steps\": an array"},
    };
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "orvo-city-autopilot.json";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        {
            std::ofstream out(file);
            out << c.text;
        }
        engine::LogCapture log;
        EXPECT_EQ(orvocity::Autopilot::Load(file), nullptr);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Lines().front().text, "Autopilot '" + file.string() + "': " + c.error);
    }
}

TEST(CityLevel, SameStateForOneTwoAndAllWorkers)
{
    std::uint64_t hashes[3] = {};
    const int workers[3] = {1, 2, engine::JobSystem::k_allWorkers};
    for (int i = 0; i < 3; ++i)
    {
        orvocity::CityRun run(Options(8.0, 16, workers[i]));
        ASSERT_TRUE(run.Load());
        run.Run();
        hashes[i] = run.StateHash();
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(hashes[0], hashes[2]);
}

}  // namespace
