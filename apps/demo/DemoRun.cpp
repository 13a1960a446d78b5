/*
 * Runs the demo headlessly or driven step by step, and gathers its figures. Load builds the scene,
 * characters, optional AI crowd and action input, and must succeed before anything else. Step then
 * advances the world by one fixed frame: input goes in before the world steps, results are read
 * after it. Run repeats Step for the whole duration and ends with Finish, which folds the
 * per-character and per-frame measurements collected along the way into m_summary. Character 0 is
 * special throughout: it follows the timeline without an offset, is the one traced, and supplies
 * the printed and section figures.
 */
#include "apps/demo/DemoRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "animation/core/OrvoAnimator.h"
#include "animation/gameplay/VaultDefinition.h"
#include "animation/gameplay/VaultDetectionConfig.h"
#include "animation/records/DatabaseFile.h"
#include "animation/records/OrvoAnimData.h"
#include "apps/common/StateHash.h"
#include "engine/animation/AnimationAssets.h"
#include "engine/animation/Clip.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/jobs/JobSystem.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInputDevice.h"
#include "engine/navigation/NavMeshBuildSettings.h"
#include "engine/navigation/NavWorld.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "tools/baker/bake/BakeOutput.h"
#include "tools/baker/bake/DefaultDatabase.h"

namespace orvodemo
{

namespace
{
// Also sets the pitch between rows, which extend towards negative z.
constexpr float k_crowdSpacing = 2.0f;  // metres between neighbours of the crowd grid

// Picks the nearest rank and does not interpolate, so the result is a value that occurred. The
// vector is taken by value because it gets sorted. Four values at 0.5 give floor(0.5 * 3 + 0.5) =
// 2, the upper of the two middle ones.
double Percentile(std::vector<float> a_values, double a_fraction)
{
    // Guards the size() - 1 below, which would wrap around on an empty vector.
    if (a_values.empty())
    {
        return 0.0;
    }
    std::sort(a_values.begin(), a_values.end());
    const std::size_t index = std::min(
        a_values.size() - 1, static_cast<std::size_t>(std::floor(a_fraction * (a_values.size() - 1) + 0.5)));
    return a_values[index];
}

// The fastest any body joint (the root-motion joint and below) moves in world space in any clip
// of the database, root motion included, metres per second.
float FastestClipJointSpeed(const Orvo::OrvoAnimData& a_data, const engine::Skeleton& a_skeleton)
{
    const int joints = a_skeleton.JointCount();
    const int hips = a_skeleton.RootMotionJoint();
    std::vector<bool> body(static_cast<std::size_t>(joints), hips < 0);
    // One forward pass marks the whole subtree, since a joint reads its parent's mark. This relies
    // on parents having lower indices than their children.
    for (int j = std::max(0, hips); j < joints; ++j)
    {
        const int parent = a_skeleton.JointAt(j).parent;
        body[static_cast<std::size_t>(j)] =
            j == hips || (parent >= 0 && body[static_cast<std::size_t>(parent)]);
    }
    std::vector<engine::Transform> local(static_cast<std::size_t>(joints));
    std::vector<engine::Transform> model(static_cast<std::size_t>(joints));
    std::vector<engine::Vec3> last(static_cast<std::size_t>(joints));
    std::vector<engine::Vec3> now(static_cast<std::size_t>(joints));
    float fastest = 0.0f;
    for (const std::shared_ptr<const engine::Clip>& clip : a_data.Clips)
    {
        // A clip made for another joint count cannot be posed on this skeleton, and a single frame
        // has no distance to measure.
        if (!clip || clip->JointCount() != joints || clip->FrameCount() < 2)
        {
            continue;
        }
        for (int f = 0; f < clip->FrameCount(); ++f)
        {
            for (int j = 0; j < joints; ++j)
            {
                local[static_cast<std::size_t>(j)] = clip->Key(f, j);
            }
            // Keys are relative to the parent joint, so the chain has to be composed before
            // positions can be compared.
            a_skeleton.LocalToModel(local, model);
            engine::Transform root;
            // Without root motion the root stays at identity and the speed is measured in model
            // space alone.
            if (clip->HasRootMotion())
            {
                root = {clip->RootPositions()[static_cast<std::size_t>(f)],
                        engine::Quat::FromYaw(clip->RootYaws()[static_cast<std::size_t>(f)]),
                        engine::Vec3::One()};
            }
            for (int j = 0; j < joints; ++j)
            {
                now[static_cast<std::size_t>(j)] =
                    root.TransformPoint(model[static_cast<std::size_t>(j)].translation);
                // The first frame of a clip has no predecessor. The check also keeps the previous
                // clip's final pose, still held in last, out of the measurement.
                if (f > 0 && body[static_cast<std::size_t>(j)])
                {
                    // Distance per frame times frames per second: 0.1 m between two keys at 30
                    // frames per second counts as 3 m/s.
                    fastest = std::max(fastest, engine::Distance(now[static_cast<std::size_t>(j)],
                                                                 last[static_cast<std::size_t>(j)]) *
                                                    clip->FrameRate());
                }
            }
            // Swapping avoids a copy. The stale positions left in now are overwritten in full on
            // the next frame.
            std::swap(now, last);
        }
    }
    return fastest;
}

// Each held sprint of the timeline within the trace: the speeds before and at its end, and how
// long after the press the speed (a 0.25 s running mean, the gait ripples) first reached 90 % of
// the speed held in its last second.
std::vector<SprintFigures> MeasureSprints(const StickTimeline& a_stick, const std::vector<FrameTrace>& a_trace)
{
    std::vector<SprintFigures> sprints;
    const std::vector<StickTimeline::Key>& keys = a_stick.Keys();
    // Averages over a window open at its start and closed at its end, so adjoining windows share
    // no frame. An empty window yields NaN, which fails the comparison further down instead of
    // passing as a speed of zero.
    const auto meanSpeed = [&](double a_from, double a_to)
    {
        double sum = 0.0;
        int count = 0;
        for (const FrameTrace& frame : a_trace)
        {
            if (frame.time > a_from && frame.time <= a_to)
            {
                sum += frame.speed;
                ++count;
            }
        }
        return count > 0 ? sum / count : std::numeric_limits<double>::quiet_NaN();
    };
    for (std::size_t k = 0; k < keys.size(); ++k)
    {
        // Only the key where sprinting begins opens a section; later sprint keys belong to the
        // same hold.
        if (!keys[k].sprint || (k > 0 && keys[k - 1].sprint))
        {
            continue;
        }
        std::size_t e = k;
        while (e + 1 < keys.size() && keys[e + 1].sprint)
        {
            ++e;
        }
        SprintFigures sprint;
        sprint.start = keys[k].time;
        // The hold ends at the first key without sprint. With sprint keys at 2 s and 4 s and a
        // release at 6 s, the section is 2 to 6 s. If the timeline ends while sprinting, the last
        // key's own time is the end.
        sprint.end = e + 1 < keys.size() ? keys[e + 1].time : keys[e].time;
        // A run shorter than the timeline leaves the sprint incomplete, so its final speed cannot
        // be measured and the section is dropped.
        if (a_trace.empty() || a_trace.back().time < sprint.end)
        {
            continue;
        }
        sprint.beforeMps = meanSpeed(sprint.start - 1.0, sprint.start);
        sprint.plateauMps = meanSpeed(sprint.end - 1.0, sprint.end);
        // Stays NaN if the running mean never reaches the threshold within the hold.
        sprint.to90S = std::numeric_limits<double>::quiet_NaN();
        // The first frame that passes wins. With 6 m/s held at the end the threshold is 5.4 m/s.
        // Early in the sprint the 0.25 s window still includes frames from before the press.
        for (const FrameTrace& frame : a_trace)
        {
            if (frame.time >= sprint.start && frame.time <= sprint.end &&
                meanSpeed(frame.time - 0.25, frame.time) >= 0.9 * sprint.plateauMps)
            {
                sprint.to90S = frame.time - sprint.start;
                break;
            }
        }
        sprints.push_back(sprint);
    }
    return sprints;
}

// The skeleton the bake wrote beside the database: the procedural default's or an imported one.
// The detection configuration (detection.json) and every other .json of a_folder as a vault
// definition, in name order; false after one line on stderr.
bool LoadVaults(const std::filesystem::path& a_folder,
                std::vector<std::shared_ptr<OrvoGameplay::VaultDefinition>>& a_vaults,
                std::shared_ptr<OrvoGameplay::VaultDetectionConfig>& a_config)
{
    std::string error;
    // A null a_config doubles as the failure mark for the rest of this function; error keeps the
    // loader's reason.
    a_config = OrvoGameplay::VaultDetectionConfig::LoadFile(a_folder / "detection.json", error);
    std::vector<std::filesystem::path> files;
    std::error_code listing;
    for (const auto& entry : std::filesystem::directory_iterator(a_folder, listing))
    {
        if (entry.path().extension() == ".json" && entry.path().filename() != "detection.json")
        {
            files.push_back(entry.path());
        }
    }
    // Directory order is unspecified, so sorting keeps the order of the definitions the same on
    // every machine.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files)
    {
        if (a_config == nullptr)
        {
            break;
        }
        std::shared_ptr<OrvoGameplay::VaultDefinition> vault = OrvoGameplay::VaultDefinition::LoadFile(file, error);
        // The first file that fails to load rejects the whole folder. Definitions loaded before it
        // remain in a_vaults, so the caller must not use that list after false.
        if (vault == nullptr)
        {
            a_config = nullptr;
            break;
        }
        a_vaults.push_back(std::move(vault));
    }
    // A folder that cannot be listed, or one holding only detection.json, fails too. No loader
    // error exists then, so the general message is printed.
    if (a_config == nullptr || listing || a_vaults.empty())
    {
        std::fprintf(stderr, "%s\n",
                     !error.empty() ? error.c_str()
                                    : (a_folder.string() + ": no vault definitions (*.json beside detection.json)").c_str());
        return false;
    }
    return true;
}

// Returns the first .orvoskel file met in the database's clip folder, or an empty path if there is
// none. A folder that cannot be opened sets ec and gives an empty range, so it also ends in the
// empty path.
std::filesystem::path FindSkeleton(const std::filesystem::path& a_database)
{
    const std::filesystem::path clips =
        a_database.parent_path() / OrvoBake::BakeOutput::ClipFolder(a_database);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(clips, ec))
    {
        if (entry.path().extension() == ".orvoskel")
        {
            return entry.path();
        }
    }
    return {};
}
}  // namespace

// Owns the engine objects in the order they must be torn down: the world (whose animators
// complete their jobs on destruction) before the job system, the physics before the world.
class DemoRun::Scene
{
public:
    // The scope is built from jobs and the physics from world, so each must be declared after the
    // member it uses.
    explicit Scene(int a_threads) : jobs(engine::JobBackend::Tbb, a_threads), scope(jobs), physics(world) {}

    Orvo::AnimDatabase database;
    std::shared_ptr<const engine::Skeleton> skeleton;
    engine::JobSystem jobs;
    engine::ScopedJobSystem scope;
    engine::World world;
    engine::PhysicsWorld physics;
    std::unique_ptr<engine::NavWorld> nav;  // the AI crowd's; torn down before the world
    engine::ScriptedInputDevice keys;       // the demo input's presses
    // Declared after keys, whose address it is given, so that it is destroyed while the device
    // still exists.
    std::unique_ptr<engine::Input> input;
};

DemoRun::DemoRun(DemoOptions a_options) : m_options(std::move(a_options))
{
}

// The characters and the crowd were built on the scene's world, and the crowd on its navigation
// mesh as well, so both have to go before the scene does.
DemoRun::~DemoRun()
{
    m_characters.clear();
    m_crowd.reset();
    m_scene.reset();
}

// Builds everything in order of dependence: timeline, scene, database, skeleton, level, then
// characters and actions. Returns false at the first step that fails, leaving the earlier ones in
// place; Step must not be called then.
bool DemoRun::Load()
{
    std::string why;
    m_stick = StickTimeline::Load(m_options.input, why);
    if (!m_stick)
    {
        std::fprintf(stderr, "%s\n", why.c_str());
        return false;
    }

    m_scene = std::make_unique<Scene>(m_options.threads);
    const std::filesystem::path dbPath =
        m_options.database.empty() ? OrvoBake::DefaultDatabase::BuildPath() : m_options.database;
    // The default database is baked on first use when the build has not made it yet; a named
    // file must exist.
    std::optional<Orvo::AnimDatabase> db = m_options.database.empty()
                                               ? OrvoBake::DefaultDatabase::LoadOrBake(dbPath)
                                               : Orvo::DatabaseFile::Load(dbPath);
    if (!db)
    {
        return false;  // the loader logged the reason
    }
    m_scene->database = std::move(*db);
    m_summary.database = dbPath.string();
    // The index in this list is the clip index a character reports, which PrintSecond turns into a
    // name.
    for (const Orvo::ClipReference& clip : m_scene->database.clips)
    {
        m_clipNames.push_back(clip.name);
    }

    const std::filesystem::path skeletonPath =
        m_options.skeleton.empty() ? FindSkeleton(dbPath) : m_options.skeleton;
    if (skeletonPath.empty())
    {
        std::fprintf(stderr,
                     "%s: no skeleton beside the database (%s/*.orvoskel); name one with --skeleton\n",
                     dbPath.string().c_str(), OrvoBake::BakeOutput::ClipFolder(dbPath).c_str());
        return false;
    }
    m_scene->skeleton = engine::AnimationAssets::LoadSkeleton(skeletonPath);
    if (m_scene->skeleton == nullptr)
    {
        return false;
    }

    engine::World& world = m_scene->world;
    // Gives the physics the same step length as the frames that Step runs.
    world.SetPhysicsDelta(m_options.frameDelta);
    if (!m_level.Load(world, m_options.level))
    {
        return false;
    }

    // Character 0 drives the pictures and runs the timeline as written; the rest of a crowd
    // stand on a grid south of it, each with its own clock offset.
    // A pop is a joint moving faster than twice the fastest it moves in any clip.
    const float fastest = FastestClipJointSpeed(*m_scene->database.data, *m_scene->skeleton);
    // A clip speed of 6 m/s at most puts the limit at 12 m/s. When no clip gave a speed, the
    // default limit applies.
    m_summary.popSpeedMps = fastest > 0.0f ? 2.0f * fastest : MotionQuality::k_defaultPopSpeed;
    std::vector<std::shared_ptr<OrvoGameplay::VaultDefinition>> vaults;
    std::shared_ptr<OrvoGameplay::VaultDetectionConfig> vaultConfig;
    if (!m_options.vaults.empty() && !LoadVaults(m_options.vaults, vaults, vaultConfig))
    {
        return false;
    }
    engine::Random random(m_options.seed);
    // The shared generator is seeded as well, so code drawing from it starts from the same state
    // for the same seed.
    engine::Random::Global().Seed(m_options.seed);
    // With an AI crowd only character 0 follows the stick; the other characters - 1 become
    // navigation agents.
    const int stickCharacters = m_options.aiCrowd ? 1 : m_options.characters;
    if (m_options.demoInput)
    {
        m_scene->input = std::make_unique<engine::Input>(world);
        m_scene->input->SetDevice(&m_scene->keys);
    }
    if (m_options.aiCrowd && m_options.characters > 1)
    {
        const int agents = m_options.characters - 1;
        m_scene->nav = std::make_unique<engine::NavWorld>(world, agents + 8);
        engine::NavMeshBuildSettings settings;
        settings.m_agentRadius = 0.3f;
        settings.m_agentHeight = 1.8f;
        // The agents move on this mesh, so it is built after the level is loaded and before the
        // crowd is created.
        if (!m_scene->nav->BuildNavMesh(settings))
        {
            std::fprintf(stderr, "%s: no navigation mesh could be built for the AI crowd\n",
                         m_options.level.string().c_str());
            return false;
        }
        AICrowd::Setup crowd;
        crowd.data = m_scene->database.data;
        crowd.skeleton = m_scene->skeleton;
        crowd.agents = agents;
        crowd.updateInterval = DemoCharacter::k_updateInterval;
        crowd.frameDelta = m_options.frameDelta;
        m_crowd = std::make_unique<AICrowd>(world, *m_scene->nav, crowd);
    }
    // The smallest square that holds everyone: 10 characters give ceil(3.16) = 4 columns.
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(stickCharacters))));
    for (int i = 0; i < stickCharacters; ++i)
    {
        DemoCharacter::Setup setup;
        setup.data = m_scene->database.data;
        setup.skeleton = m_scene->skeleton;
        // A pointer into m_stick, so the timeline must not be replaced while the characters exist.
        setup.stick = &*m_stick;
        // Fills row by row. With 4 columns, character 5 is in column 1 of row 1 and starts at (2,
        // 0, -2).
        setup.start = {k_crowdSpacing * static_cast<float>(i % columns), 0.0f,
                       -k_crowdSpacing * static_cast<float>(i / columns)};
        // Character 0 draws no random number; the others take one each in creation order, so a
        // seed fixes all offsets.
        setup.timeOffset = i == 0 ? 0.0 : random.Range(0.0f, m_stick->Duration());
        setup.trace = i == 0;
        setup.popSpeed = m_summary.popSpeedMps;
        setup.inertialTransitions = m_options.inertialTransitions;
        setup.layers = m_options.layers;
        setup.footLock = m_options.footLock;
        setup.waveClip = m_options.waveClip;
        setup.decoupled = m_options.decoupled;
        setup.maxDecouple = m_options.maxDecouple;
        setup.steering = m_options.steering;
        setup.demoInput = m_options.demoInput && i == 0;
        setup.vaults = vaults;
        setup.vaultConfig = vaultConfig;
        m_characters.push_back(
            std::make_unique<DemoCharacter>(world, "Character" + std::to_string(i), setup));
    }
    if (m_options.demoInput)
    {
        std::shared_ptr<Orvo::OrvoEventDefinition> slide;
        std::shared_ptr<Orvo::OrvoEventDefinition> jump;
        if (!DemoActions::Load(m_options.actions, m_scene->database.data, slide, jump))
        {
            return false;
        }
        // The actions play on character 0 alone, so the characters have to exist first.
        m_actions = std::make_unique<DemoActions>(m_characters.front()->ModelNode(), slide, jump);
    }
    // One counter per character, indexed alike; PrintSecond uses it to find the searches added
    // since its last line.
    m_printedSearches.assign(m_characters.size(), 0);
    return true;
}

// Prints totals since the start next to the median of only the searches made since the previous
// line. Speed and clip are those of character 0, while tracking is averaged over the characters
// that have a finite error.
void DemoRun::PrintSecond(int a_second)
{
    std::vector<float> micros;
    int searches = 0;
    double tracking = 0.0;
    int trackingCount = 0;
    for (std::size_t c = 0; c < m_characters.size(); ++c)
    {
        const std::vector<float>& all = m_characters[c]->SearchMicros();
        micros.insert(micros.end(), all.begin() + static_cast<std::ptrdiff_t>(m_printedSearches[c]),
                      all.end());
        searches += static_cast<int>(all.size());
        m_printedSearches[c] = all.size();
        const double error = m_characters[c]->TrackingErrorSoFar();
        if (std::isfinite(error))
        {
            tracking += error;
            ++trackingCount;
        }
    }
    const DemoCharacter& first = *m_characters.front();
    const int clip = first.ChosenClip();
    const std::string clipName =
        clip >= 0 && static_cast<std::size_t>(clip) < m_clipNames.size() ? m_clipNames[clip] : "?";
    // Samples just before the full second, so a section starting exactly at 3 s is not yet named
    // in the line for t=3, which reports on the time up to it.
    const std::string label(m_stick->Sample(static_cast<double>(a_second) - 1e-3).label);
    char trackingText[32] = "-";
    if (trackingCount > 0)
    {
        std::snprintf(trackingText, sizeof(trackingText), "%.3f m", tracking / trackingCount);
    }
    std::printf(
        "t=%3ds  speed %4.2f m/s  clip %-16s searches %6d (+%4zu)  median %6.1f us  tracking %s  [%s]\n",
        a_second, first.Speed(), clipName.c_str(), searches, micros.size(), Percentile(micros, 0.5),
        trackingText, label.c_str());
}

bool DemoRun::Run()
{
    const double seconds = m_options.seconds > 0.0 ? m_options.seconds : m_stick->Duration();
    // Rounds instead of truncating: 10 s at 1/60 s must give 600 frames even when the quotient
    // falls slightly below that. At least one frame runs.
    const int frames = std::max(1, static_cast<int>(std::lround(seconds / m_options.frameDelta)));
    m_frameMicros.reserve(static_cast<std::size_t>(frames));
    for (int frame = 1; frame <= frames; ++frame)
    {
        if (!Step())
        {
            return false;
        }
    }
    Finish();
    return true;
}

// Valid only once Load has created the scene.
engine::World& DemoRun::World()
{
    return m_scene->world;
}

const engine::World& DemoRun::World() const
{
    return m_scene->world;
}

// Advances one frame. A given a_live sample replaces the timeline as input to the characters, keys
// and actions; null means the timeline drives. Returns false only when the first frame shows that
// no search can run.
bool DemoRun::Step(const StickSample* a_live)
{
    engine::World& world = m_scene->world;
    const int frame = ++m_frame;
    // Time before the step, used for the input; the results below are stamped with the time after
    // it.
    const double start = world.GetTime().FrameTime();
    for (const auto& character : m_characters)
    {
        character->BeforeFrame(start, a_live);
    }
    // Character 0's clock has no offset; the keys hold from the frame about to run.
    const StickSample keys = a_live != nullptr ? *a_live : m_stick->Sample(start);
    if (m_scene->input != nullptr)
    {
        // The world has not counted the coming frame yet, so the presses are filed under the next
        // number.
        const std::uint64_t next = world.GetTime().FrameCount() + 1;
        m_scene->keys.SetKey(next, engine::EKey::LeftShift, keys.sprint);
        m_scene->keys.SetMouseButton(next, 1, keys.strafe);
        m_scene->keys.SetKey(next, engine::EKey::LeftControl, keys.slide);
        m_scene->keys.SetKey(next, engine::EKey::Space, keys.jump);
    }
    // Only the world step lies between the two clock readings, so feeding input and collecting
    // results do not count towards the frame time.
    const SteadyClock::time_point before = SteadyClock::now();
    world.Step(m_options.frameDelta);
    const SteadyClock::time_point after = SteadyClock::now();
    m_frameMicros.push_back(std::chrono::duration<float, std::micro>(after - before).count());

    if (frame == 1 && !m_characters.front()->CanSearch())
    {
        std::fprintf(stderr,
                     "the motion matcher did not set up a search on %s (no native database copy or no "
                     "search jobs); nothing to demonstrate\n",
                     m_summary.database.c_str());
        return false;
    }
    const double now = world.GetTime().FrameTime();
    bool searched = false;
    // Starting from the opposite extremes lets the first span found replace both values.
    SteadyClock::time_point first = SteadyClock::time_point::max();
    SteadyClock::time_point last = SteadyClock::time_point::min();
    for (const auto& character : m_characters)
    {
        character->AfterFrame(now, m_options.frameDelta, frame);
        SteadyClock::time_point a;
        SteadyClock::time_point b;
        if (character->FrameSearchSpan(a, b))
        {
            searched = true;
            first = std::min(first, a);
            last = std::max(last, b);
        }
    }
    if (m_crowd != nullptr)
    {
        m_crowd->AfterFrame();
    }
    if (m_actions != nullptr)
    {
        m_actions->AfterFrame(now, keys);
    }
    if (searched)
    {
        // Wall time from the earliest search start to the latest search end of the frame, not a
        // sum. Searches running from 0.0 to 0.4 ms and from 0.2 to 0.9 ms give 0.9 ms. Frames
        // without a search add no entry.
        m_spanMillis.push_back(std::chrono::duration<float, std::milli>(last - first).count());
    }
    // The tolerance covers rounding in the accumulated time: a clock at 0.9999999 s still prints
    // the line for second 1.
    if (!m_options.quiet && now + 1e-6 >= static_cast<double>(m_nextPrint))
    {
        PrintSecond(m_nextPrint);
        ++m_nextPrint;
    }
    return true;
}

// Run calls this itself; a caller that drives Step directly calls it after the last frame. It must
// run once only, because Summarise adds to counters and lists in m_summary, and a second call
// would count them twice.
void DemoRun::Finish()
{
    m_summary.frames = m_frame;
    m_summary.seconds = m_scene->world.GetTime().FrameTime();
    Summarise();
}

void DemoRun::Summarise()
{
    m_summary.characters = static_cast<int>(m_characters.size());
    m_summary.transition = m_options.inertialTransitions ? "inertial" : "crossfade";
    m_summary.footLock = m_options.footLock;
    m_summary.rootMotion = m_options.decoupled ? "decoupled" : "applicator";
    m_summary.maxDecouple = m_options.decoupled ? m_options.maxDecouple : 0.0f;
    m_summary.steering = m_options.decoupled && m_options.steering;
    m_summary.threads = m_options.threads;
    m_summary.seed = m_options.seed;
    // NaN means not measured, and remains if no character reports a finite root offset.
    m_summary.rootOffsetMaxM = std::numeric_limits<double>::quiet_NaN();
    m_summary.rootOffsetP99M = std::numeric_limits<double>::quiet_NaN();
    std::vector<float> searchMicros;
    double skateTrack = 0.0;
    int skateTrackCount = 0;
    double skateHeight = 0.0;
    int skateHeightCount = 0;
    double tracking = 0.0;
    int trackingCount = 0;
    double controllerTracking = 0.0;
    int controllerTrackingCount = 0;
    double switches = 0.0;
    int atLimit = 0;
    // Characters folded in creation order.
    std::uint64_t hash = orvoapp::k_fnvOffset;
    for (const auto& character : m_characters)
    {
        searchMicros.insert(searchMicros.end(), character->SearchMicros().begin(),
                            character->SearchMicros().end());
        const QualityFigures q = character->Quality().Figures();
        // A character without this figure is left out of both sum and count, so it does not pull
        // the mean towards zero. The figures below are handled the same way.
        if (std::isfinite(q.footSkateTrackCmPerS))
        {
            skateTrack += q.footSkateTrackCmPerS;
            ++skateTrackCount;
        }
        if (std::isfinite(q.footSkateHeightCmPerS))
        {
            skateHeight += q.footSkateHeightCmPerS;
            ++skateHeightCount;
        }
        if (std::isfinite(q.trackingErrorM))
        {
            tracking += q.trackingErrorM;
            ++trackingCount;
        }
        const double controllerError = character->ControllerTrackingError();
        if (std::isfinite(controllerError))
        {
            controllerTracking += controllerError;
            ++controllerTrackingCount;
        }
        m_summary.modelOffsetMaxM = std::max(m_summary.modelOffsetMaxM, double{character->MaxModelOffset()});
        atLimit += character->FramesAtLimit();
        m_summary.posePops += q.posePops;
        if (std::isfinite(q.rootOffsetMaxM))
        {
            // fmax ignores a NaN operand, so the first finite value replaces the initial NaN;
            // std::max would keep it. The P99 is the worst character's own percentile, not one
            // taken over all samples together.
            m_summary.rootOffsetMaxM = std::fmax(m_summary.rootOffsetMaxM, q.rootOffsetMaxM);
            m_summary.rootOffsetP99M = std::fmax(m_summary.rootOffsetP99M, q.rootOffsetP99M);
        }
        // Rates are formed per character before averaging: 30 switches in 20 s add 1.5.
        switches += q.seconds > 0.0 ? q.poseSwitches / q.seconds : 0.0;
        // The running hash feeds each character into the next, so the order matters. The separate
        // hashes start afresh, which shows which character differs when two runs do not match.
        hash = character->HashState(hash);
        m_summary.characterHashes.push_back(character->HashState(orvoapp::k_fnvOffset));
        // Half a metre below the starting height of 0 counts as having fallen.
        m_summary.fallen += character->Node().Position().y < -0.5f ? 1 : 0;
    }
    // The share of all character frames: 240 frames at the limit among 4 characters over 600
    // frames give 0.1. The cast comes before the product, so that is computed in double.
    m_summary.modelAtLimitShare =
        m_frame > 0 ? static_cast<double>(atLimit) / (static_cast<double>(m_frame) * m_characters.size()) : 0.0;
    m_summary.vaults = m_characters.front()->Vaults();
    // NaN, not zero, when nothing was measured, so a missing figure cannot be read as a perfect
    // one.
    const auto mean = [](double a_sum, int a_count)
    { return a_count > 0 ? a_sum / a_count : std::numeric_limits<double>::quiet_NaN(); };
    m_summary.searches = static_cast<int>(searchMicros.size());
    m_summary.searchMicrosMedian = Percentile(searchMicros, 0.5);
    m_summary.searchMicrosP99 = Percentile(searchMicros, 0.99);
    m_summary.frameMicrosMedian = Percentile(m_frameMicros, 0.5);
    m_summary.frameMicrosP99 = Percentile(m_frameMicros, 0.99);
    m_summary.searchSpanMillisMedian = Percentile(m_spanMillis, 0.5);
    m_summary.searchSpanMillisP99 = Percentile(m_spanMillis, 0.99);
    m_summary.footSkateHeightCmPerS = mean(skateHeight, skateHeightCount);
    // No fallback to the height test: a database without foot steps cannot be measured this way.
    m_summary.footSkateCmPerS = mean(skateTrack, skateTrackCount);
    m_summary.trackingErrorM = mean(tracking, trackingCount);
    m_summary.controllerTrackingErrorM = mean(controllerTracking, controllerTrackingCount);
    m_summary.poseSwitchesPerS =
        switches / static_cast<double>(std::max<std::size_t>(1, m_characters.size()));
    m_summary.aiCrowd = m_crowd != nullptr;
    // The crowd is merged after the averages above, which therefore cover the stick characters
    // only. Its counts join the totals and its state is hashed last.
    if (m_crowd != nullptr)
    {
        m_summary.crowd = m_crowd->Figures();
        m_summary.characters += m_summary.crowd.agents;
        m_summary.fallen += m_summary.crowd.fallen;
        hash = m_crowd->HashState(hash);
    }
    m_summary.hash = hash;
    const DemoCharacter& first = *m_characters.front();
    // Measured from character 0's trace, and needed first because the showcase figures below are
    // derived from these sections.
    m_summary.heldSections = HeldSections::Measure(*m_stick, first.Trace());
    if (m_options.demoInput)
    {
        m_summary.sprints = MeasureSprints(*m_stick, first.Trace());
    }
    if (m_actions != nullptr)
    {
        m_summary.actions = m_actions->Figures();
    }
    m_summary.showcase = FeatureShowcase::Measure(m_summary.heldSections, first.Trace());
    // Compares the end points in the horizontal plane, so differences in height do not count.
    // Without a trace both distances keep their initial values.
    if (!first.Trace().empty())
    {
        const FrameTrace& last = first.Trace().back();
        m_summary.finalDistanceToStickPathM =
            engine::Distance(last.position.Horizontal(), last.stickPath.Horizontal());
        m_summary.finalControllerDistanceToStickPathM =
            engine::Distance(last.controllerPosition.Horizontal(), last.stickPath.Horizontal());
    }
}

}  // namespace orvodemo
