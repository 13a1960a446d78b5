#pragma once
// One run of the city level, headless: the level file, its navigation mesh baked at load, the
// motion-matched strollers on the plaza, the traffic, and what the run records for the mission
// log, the pictures and the summary.
//
// Frames are of a fixed length (CityRunOptions::frameDelta, physics steps of 0.02 s); the run
// stops at the time limit. Everything the run records is read after World::Step on the main
// thread. The result (StateHash) is the same for any worker count: the strollers' searches are
// the only work on worker threads and their results do not depend on them.
//
// Owns the engine objects in the order they must be torn down (the world before the job system).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/city/MissionMonitor.h"
#include "apps/common/PlotKit.h"
#include "engine/core/Vec3.h"

namespace engine
{
class World;
}

namespace orvocity
{

struct CityRunOptions
{
    std::filesystem::path level;
    double seconds = 240.0;  // the autopilot wins in about 163 s
    float frameDelta = 1.0f / 60.0f;
    unsigned seed = 1;
    int threads = 0;              // job-system workers; 0: all
    int strollers = 64;           // motion-matched pedestrians on the plaza (at most the level's points)
    std::filesystem::path input;  // the autopilot's timeline (Autopilot.h); none: the player gets no input
    bool quiet = false;           // no mission log on stdout while running
    bool stopAtEnd = true;        // stop at a win or a loss
};

struct MissionEvent
{
    double time = 0.0;
    std::string kind;  // "start", "crossing", "hit", "red", "end", ...
    std::string text;
};

// A traffic-light head at an instant: its place and which lamp is lit.
struct LightState
{
    engine::Vec3 position;
    char lit = 'r';  // 'r', 'y', 'g' for cars; 'r', 'g' for pedestrians ('-': dark)
    bool pedestrian = false;
};

// A guard at an instant: where it stands and looks, how far and wide it sees, what it does.
struct GuardState
{
    engine::Vec3 position;
    float yaw = 0.0f;
    float lookRadius = 0.0f;
    float lookAngle = 0.0f;  // full cone, degrees
    int state = 0;           // StateEnum: 0 chase, 1 shoot, 2 patrol, 3 search, 4 down
};

// Where the movers were at an instant, for the map.
struct MapSnapshot
{
    double time = 0.0;
    std::vector<engine::Vec3> cars;
    std::vector<float> carYaws;
    std::vector<engine::Vec3> pedestrians;
    std::vector<engine::Vec3> strollers;
    std::vector<LightState> lights;
    std::vector<GuardState> guards;
};

struct FrameSample
{
    float time = 0.0f;
    engine::Vec3 player;
    float strollerSpeed = 0.0f;  // mean horizontal speed of the strollers, m/s
    int walkingStrollers = 0;
    int waitingPedestrians = 0;
    float health = 100.0f;  // the player's
    int outfit = 0;         // the player's outfit (Vesk_OutFit::OutfitID)
    int alerted = 0;        // guards chasing, shooting or searching
    int guardsDown = 0;     // knocked out or dead
};

struct CityFigures
{
    double simulated = 0.0;
    int frames = 0;
    int strollers = 0;
    int guards = 0;
    int strollerLegs = 0;
    int strollerFailedLegs = 0;
    int strollersOffMesh = 0;        // ended more than 1 m from the navigation mesh
    double strollerDriftMean = 0.0;  // horizontal distance of agent and character, metres
    double strollerDriftMax = 0.0;
    int cars = 0;
    int pedestrians = 0;
    int carCrossings = 0;
    int redCrossings = 0;
    int pedestrianCrossings = 0;
    int hits = 0;
    int navTiles = 0;
    double navBakeSeconds = 0.0;
    double loadSeconds = 0.0;
    double runSeconds = 0.0;  // wall clock of the frames
    std::vector<double> frameMillis;
    int errorLines = 0;
    int warningLines = 0;
    std::uint64_t stateHash = 0;
    bool won = false;
    bool lost = false;
    int restarts = 0;
};

class CityRun
{
public:
    explicit CityRun(CityRunOptions a_options);
    ~CityRun();
    CityRun(const CityRun&) = delete;
    CityRun& operator=(const CityRun&) = delete;

    // Loads the level and sets the run up. False after logging why (one engine error line).
    bool Load();
    // One frame; false once the run is over (time limit).
    bool StepFrame();
    // Frames until the end.
    void Run();
    // Presses the panels' restart (the level loads again at the end of the next frame).
    void Restart();

    EMissionOutcome Outcome() const;
    float PlayerHealth() const;
    const CityRunOptions& Options() const { return m_options; }
    engine::World& World() const;
    const std::vector<MissionEvent>& Events() const { return m_events; }
    const std::vector<MapSnapshot>& Snapshots() const { return m_snapshots; }
    const std::vector<FrameSample>& Samples() const { return m_samples; }
    // Solid footprints of the level (buildings, walls, obstacles), and the ground's extent.
    const std::vector<orvoapp::GroundBox>& Footprints() const { return m_footprints; }
    // Each guard's waypoints, in route order.
    const std::vector<std::vector<engine::Vec3>>& PatrolRoutes() const { return m_routes; }
    // The doors' hinge positions and whether they are locked at the start.
    const std::vector<std::pair<engine::Vec3, bool>>& Doors() const { return m_doors; }
    orvoapp::GroundBox Ground() const;
    // The figures so far (final after Run).
    CityFigures Figures() const;
    // FNV-1a over the movers' final state: cars, pedestrians, strollers (pose and chosen pose),
    // the player.
    std::uint64_t StateHash() const;

private:
    struct Scene;

    // Takes the level's objects after a load: controllers for the characters, the strollers,
    // the monitors.
    void Bind();
    void Record(double a_time, std::string a_kind, std::string a_text);
    void Observe();
    MapSnapshot Snapshot() const;

    CityRunOptions m_options;
    std::unique_ptr<Scene> m_scene;
    std::vector<MissionEvent> m_events;
    std::vector<MapSnapshot> m_snapshots;
    std::vector<FrameSample> m_samples;
    std::vector<orvoapp::GroundBox> m_footprints;
    std::vector<std::vector<engine::Vec3>> m_routes;
    std::vector<std::pair<engine::Vec3, bool>> m_doors;
    std::vector<double> m_frameMillis;
    std::vector<engine::Vec3> m_strollerLast;  // positions at the end of the last frame
    double m_driftSum = 0.0;
    double m_driftMax = 0.0;
    long long m_driftSamples = 0;
    double m_nextSnapshot = 0.0;
    double m_loadSeconds = 0.0;
    double m_navBakeSeconds = 0.0;
    double m_runSeconds = 0.0;
    int m_frames = 0;
    int m_lastRed = 0;
    int m_lastHits = 0;
    int m_restarts = 0;
};

}  // namespace orvocity
