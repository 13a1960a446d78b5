#pragma once
// The demo run: loads the database, the level and the stick timeline, places the characters,
// steps the world for the asked time while printing a line per simulated second, and gathers
// the summary figures and the final-state hash.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/demo/AICrowd.h"
#include "apps/demo/DemoActions.h"
#include "apps/demo/DemoCharacter.h"
#include "apps/demo/DemoLevel.h"
#include "apps/demo/FeatureShowcase.h"
#include "apps/demo/HeldSections.h"
#include "apps/demo/StickTimeline.h"

namespace engine
{
class World;
}

namespace orvodemo
{

struct DemoOptions
{
    std::filesystem::path database;  // empty: the build's default database
    std::filesystem::path skeleton;  // empty: the one baked beside the database
    std::filesystem::path input;
    std::filesystem::path level;
    double seconds = 0.0;  // <= 0: the stick timeline's length
    int characters = 1;
    int threads = 0;  // 0: all
    std::uint64_t seed = 1;
    float frameDelta = 1.0f / 60.0f;
    bool quiet = false;  // no per-second lines
    bool inertialTransitions = false;  // inertialized switches instead of cross-fades
    bool layers = true;  // play the upper-body wave where the stick timeline asks for it
    bool footLock = true;              // planted feet held by the foot-lock rig
    std::string waveClip = "wave";  // the database clip the wave layer plays
    bool decoupled = false;          // the capsule follows the stick's prediction (DemoCharacter::Setup)
    float maxDecouple = 0.3f;        // metres the model may be from the capsule when decoupled
    bool steering = true;            // decoupled: the model steered toward the capsule (DecoupledSteering)
    // A folder of vault assets (detection.json and vault definitions): the characters vault,
    // step up and step off by the vault detector. Empty: no vault detection.
    std::filesystem::path vaults;
    // Characters after the first are navigation agents walking to random reachable points,
    // spawned by the stress-test spawner (AICrowd), instead of stick characters.
    bool aiCrowd = false;
    // Character 0 sprints and strafes through the demo input, on keys pressed from the stick
    // timeline's "sprint" and "strafe", and slides and jumps on its "slide" and "jump".
    bool demoInput = false;
    // With the demo input: the folder of the slide and jump event definitions (DemoActions).
    std::filesystem::path actions;
};

// A held sprint of character 0: speeds and the time from the press to sprint speed.
struct SprintFigures
{
    double start = 0.0;         // seconds, the press
    double end = 0.0;           // the release
    double beforeMps = 0.0;     // mean speed over the second before the press
    double plateauMps = 0.0;    // mean speed over the last second of the sprint
    double to90S = 0.0;         // press to 90 % of the plateau (0.25 s mean), NaN if never
};

struct DemoSummary
{
    std::string database;
    std::string transition;  // "crossfade" or "inertial"
    bool footLock = false;
    std::string rootMotion;  // "applicator" or "decoupled"
    float maxDecouple = 0.0f;
    bool steering = false;  // decoupled with DecoupledSteering
    int characters = 0;
    int threads = 0;
    std::uint64_t seed = 0;
    double seconds = 0.0;
    int frames = 0;
    int searches = 0;
    double searchMicrosMedian = 0.0;
    double searchMicrosP99 = 0.0;
    double frameMicrosMedian = 0.0;
    double frameMicrosP99 = 0.0;
    double searchSpanMillisMedian = 0.0;  // per frame: first search scheduled to last result
    double searchSpanMillisP99 = 0.0;
    double footSkateCmPerS = 0.0;        // by foot-step track where the database has them
    double footSkateHeightCmPerS = 0.0;  // by the height test
    double trackingErrorM = 0.0;            // the animated model
    double controllerTrackingErrorM = 0.0;  // the capsule
    double modelOffsetMaxM = 0.0;           // the model's largest distance from its capsule
    double modelAtLimitShare = 0.0;         // share of character frames with the model held at the limit
    int posePops = 0;
    float popSpeedMps = 0.0f;  // a joint faster than this in a frame is a pop
    double poseSwitchesPerS = 0.0;
    double rootOffsetMaxM = 0.0;  // hips off the character's root, over all characters
    double rootOffsetP99M = 0.0;  // the largest of the characters' 99th percentiles
    std::vector<HeldSection> heldSections;  // character 0
    ShowcaseFigures showcase;               // character 0
    bool aiCrowd = false;
    CrowdFigures crowd;
    std::vector<SprintFigures> sprints;  // character 0, with the demo input
    std::vector<ActionFigures> actions;  // character 0's slides and jumps, with the demo input                                // the navigation agents (aiCrowd)
    double finalDistanceToStickPathM = 0.0;            // character 0's model
    double finalControllerDistanceToStickPathM = 0.0;  // character 0's capsule
    int fallen = 0;                              // characters that ended below the floor
    std::vector<std::string> vaults;             // character 0's vault events, in order
    std::uint64_t hash = 0;                      // all characters, in creation order
    std::vector<std::uint64_t> characterHashes;  // each character on its own
    int errorLines = 0;
    int warningLines = 0;
};

class DemoRun
{
public:
    explicit DemoRun(DemoOptions a_options);
    ~DemoRun();
    DemoRun(const DemoRun&) = delete;
    DemoRun& operator=(const DemoRun&) = delete;

    // Loads everything; false after printing one line on stderr.
    bool Load();
    // Runs the simulation; false (after one line on stderr) when the motion matcher could not
    // set up its search.
    bool Run();

    // Frame by frame, as a viewer drives it: Step runs one frame (false, after one line on stderr,
    // when the search could not be set up in the first one); a_live, when given, replaces the
    // stick timeline's sample for every character in that frame. Finish gathers the summary.
    bool Step(const StickSample* a_live = nullptr);
    void Finish();
    int Frames() const { return m_frame; }
    float FrameDelta() const { return m_options.frameDelta; }
    engine::World& World();
    const engine::World& World() const;

    const DemoSummary& Summary() const { return m_summary; }
    const DemoLevel& Level() const { return m_level; }
    const StickTimeline& Stick() const { return *m_stick; }
    const std::vector<std::unique_ptr<DemoCharacter>>& Characters() const { return m_characters; }
    const AICrowd* Crowd() const { return m_crowd.get(); }
    // The database's clip names, by clip id.
    const std::vector<std::string>& ClipNames() const { return m_clipNames; }

private:
    class Scene;

    void PrintSecond(int a_second);
    void Summarise();

    DemoOptions m_options;
    std::unique_ptr<Scene> m_scene;
    std::optional<StickTimeline> m_stick;
    DemoLevel m_level;
    std::vector<std::string> m_clipNames;
    std::vector<std::unique_ptr<DemoCharacter>> m_characters;
    std::unique_ptr<AICrowd> m_crowd;
    std::unique_ptr<DemoActions> m_actions;  // character 0's slides and jumps (demo input)
    std::vector<std::size_t> m_printedSearches;
    int m_frame = 0;
    int m_nextPrint = 1;
    std::vector<float> m_frameMicros;
    std::vector<float> m_spanMillis;
    DemoSummary m_summary;
};

}  // namespace orvodemo
