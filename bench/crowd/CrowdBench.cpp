// Crowd benchmark: many stick-steered characters on one large motion-matching database, all
// searching in the same frames, so the frame pays for every animator's pose search at once.
//
// The database is the shared crowd database (scenarios/databases/CrowdDatabase.h: the procedural clip
// set baked densely with playback-rate variants and mirrors; --pose-interval scales it). The
// characters stand on a grid on a large floor with a capsule controller and root motion, each with
// its own deterministic stick script. The search interval is set so that a search falls due on
// every second frame for all of them together; the frames in between do everything else a frame
// does, so their difference is what the searches cost.
//
// Runs the same crowd with each search method (the batch jobs, the full scan as one job per
// search, the exact pruned search, the full scan fused across the frame's searches) on the
// inline backend and on oneTBB with one worker and with all workers, or on one backend
// (--workers W); checks that the chosen poses are identical in
// every frame of every run, and prints one summary line per backend and method:
//   crowd animators=N workers=W method=M poses=P ms_median=... ms_p99=...
// (median and p99 of the frames in which every animator searched). Exit code 1 on any failure,
// with one error line.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "animation/core/OrvoAnimator.h"
#include "animation/records/EPoseMatchMethod.h"
#include "animation/records/OrvoAnimData.h"
#include "animation/rootmotion/CapsuleControllerWrapper.h"
#include "animation/search/EPoseSearchPath.h"
#include "animation/rootmotion/OrvoRootMotionApplicator.h"
#include "animation/search/OrvoNativeAccess.h"
#include "animation/search/PoseSearchRunner.h"
#include "animation/search/kernels/RecordLayout.h"
#include "animation/trajectory/OrvoTrajectoryGenerator.h"
#include "scenarios/databases/CrowdDatabase.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/core/Log.h"
#include "engine/core/Vec2.h"
#include "engine/jobs/JobSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

// ---- allocation counting ------------------------------------------------------------------------
// Every operator new of the process (main thread and workers) is counted, so a frame's heap
// traffic can be told apart with and without searches. Kept out of line: inlined into callers,
// the pairing of operator new with free() would trip GCC's mismatched-new-delete check.
namespace
{
std::atomic<std::uint64_t> g_allocations{0};
}

[[gnu::noinline]] void* operator new(std::size_t a_size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(a_size == 0 ? 1 : a_size))
    {
        return p;
    }
    std::fputs("orvo-bench-crowd: out of memory\n", stderr);
    std::abort();
}

[[gnu::noinline]] void operator delete(void* a_p) noexcept
{
    std::free(a_p);
}

[[gnu::noinline]] void operator delete(void* a_p, std::size_t) noexcept
{
    std::free(a_p);
}

namespace
{
using Clock = std::chrono::steady_clock;

constexpr float k_dt = 1.0f / 60.0f;
// Above one frame and below two: every animator searches on every second frame, all together.
constexpr float k_searchInterval = 0.02f;
constexpr float k_maxSpeed = 3.5f;
constexpr float k_spacing = 8.0f;  // metres between grid neighbours
double Ms(Clock::duration a_d)
{
    return std::chrono::duration<double, std::milli>(a_d).count();
}

using Baked = scenarios::CrowdDatabase;

// ---- per-frame timing marks -----------------------------------------------------------------------

struct FrameMarks
{
    Clock::time_point updateStart;  // first OnUpdate hook of the frame
    Clock::time_point animStart;    // navigation slot: updates and sequences are done
    Clock::time_point animEnd;      // after the animation pass (phase 2 and graph evaluation)
    Clock::time_point drawStart;    // root motion and after-animation hooks are done
};

// Created before the characters, so its OnUpdate is the first of the frame.
class UpdateStartMark : public engine::Component
{
public:
    FrameMarks* marks = nullptr;

protected:
    void OnUpdate() override { marks->updateStart = Clock::now(); }
};

// ---- one run ------------------------------------------------------------------------------------

struct Frame
{
    double totalMs = 0.0;
    double physicsMs = 0.0;   // frame start and physics steps
    double updateMs = 0.0;    // OnUpdate hooks: phase 1 (schedule), trajectory generators, capsules
    double animMs = 0.0;      // animation pass: phase 2 (complete, minima, pick), graph evaluation
    double restMs = 0.0;      // root motion, after-animation hooks, end of frame
    double scheduleMs = 0.0;  // inside the pose and trajectory job builders (main thread)
    double minimaMs = 0.0;    // minima job scheduled and completed (main thread waits)
    int searches = 0;
    std::uint64_t allocations = 0;
    double evaluated = 0.0;  // single-job paths: share of the used poses a search evaluated, mean
};

struct RunResult
{
    bool ok = false;
    std::string why;
    int usedPoses = 0;
    int workers = 0;
    std::vector<Frame> frames;
    std::vector<std::uint64_t> poseHashes;  // per measured frame: every animator's chosen pose
    std::uint64_t positionHash = 0;
    int counterDrift = 0;  // batching count after the crowd was destroyed, less the count before
    bool singleJob = false;  // a single-job path, whose runners count the poses they evaluated
};

std::uint64_t Fnv(std::uint64_t a_hash, std::uint64_t a_value)
{
    for (int i = 0; i < 8; ++i)
    {
        a_hash ^= (a_value >> (8 * i)) & 0xffu;
        a_hash *= 1099511628211ull;
    }
    return a_hash;
}

std::uint64_t Bits(float a_value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &a_value, sizeof(bits));
    return bits;
}

// Character a_index's stick at time a_t: wandering left and right around ahead at a speed that
// swells and fades, and a short stop every four seconds at a time of its own.
engine::Vec2 Stick(int a_index, float a_t)
{
    const float i = static_cast<float>(a_index);
    const float cycle = std::fmod(a_t + 0.37f * i, 4.0f);
    if (cycle < 0.6f)
    {
        return {0.0f, 0.0f};
    }
    const float angle = 1.2f * std::sin(0.45f * a_t + 0.9f * i) + 0.3f * std::sin(1.7f * a_t + 2.1f * i);
    const float magnitude = 0.3f + 0.7f * (0.5f + 0.5f * std::sin(0.35f * a_t + 1.3f * i));
    return {magnitude * std::sin(angle), magnitude * std::cos(angle)};
}

struct Character
{
    engine::Node* node = nullptr;
    Orvo::OrvoAnimator* animator = nullptr;
    Orvo::OrvoTrajectoryGenerator* generator = nullptr;
};

struct Counters
{
    int searches = 0;
    Clock::duration schedule{};
    Clock::duration minima{};
};

struct Options
{
    int animators = 64;
    int frames = 480;
    int warmup = 60;
    float poseInterval = scenarios::k_crowdPoseInterval;
    Orvo::EPoseMatchMethod poseMethod = Orvo::EPoseMatchMethod::VelocityCosting;
    // Off: the animators never join the batching counter, as in a game where none was ever
    // paused; their jobs then start at the trajectory generators' flush or when phase 2 waits.
    bool batching = true;
    std::string only;  // run just this backend ("inline", "1" or "all"); empty: all three
    int workers = -1;  // >= 0: only one backend, TBB with this many workers besides the main thread (0: inline)
    Orvo::EPoseSearchPath path = Orvo::EPoseSearchPath::Batches;  // the search of the run
};

struct Method
{
    const char* name;
    Orvo::EPoseSearchPath path;
};
// full: the batch jobs (the default path); onejob: the same full scan as one job per search;
// pruned: the exact pruned search, one job per search; fused: the full scan of the frame's
// searches, several animators' queries in one pass and job.
constexpr Method k_methods[] = {
    {"full", Orvo::EPoseSearchPath::Batches},
    {"onejob", Orvo::EPoseSearchPath::OneJob},
    {"pruned", Orvo::EPoseSearchPath::Pruned},
    {"fused", Orvo::EPoseSearchPath::Fused},
};

RunResult Run(engine::JobSystem& a_jobs, const Baked& a_baked, const Options& a_options)
{
    const int animators = a_options.animators;
    RunResult result;
    result.workers = a_jobs.WorkerCount();
    result.singleJob = a_options.path != Orvo::EPoseSearchPath::Batches;
    Counters counters;  // outlives the world: the wrapped job builders point at it
    FrameMarks marks;
    engine::ScopedJobSystem scope(a_jobs);
    const int countBefore = Orvo::OrvoAnimator::AnimatorCount();
    {
        engine::World world;
        world.SetPhysicsDelta(k_dt);  // exactly one physics step per frame
        engine::PhysicsWorld physics(world);
        engine::LogCapture log;

        engine::Node& clockNode = world.CreateNode("FrameClock");
        clockNode.AddComponent<UpdateStartMark>().marks = &marks;
        engine::Node& ground = world.CreateNode("Floor");
        ground.SetPosition({0.0f, -0.5f, 0.0f});
        ground.AddComponent<engine::BoxCollider>().SetSize({1000.0f, 1.0f, 1000.0f});

        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(animators))));
        std::vector<Character> crowd;
        for (int i = 0; i < animators; ++i)
        {
            Character c;
            c.node = &world.CreateNode("Walker" + std::to_string(i));
            c.node->SetPosition(
                {k_spacing * static_cast<float>(i % side), 0.0f, k_spacing * static_cast<float>(i / side)});
            auto& capsule = c.node->AddComponent<engine::CapsuleController>();
            capsule.SetHeight(1.8f);
            capsule.SetRadius(0.3f);
            capsule.SetCenter({0.0f, 0.9f, 0.0f});
            c.node->AddComponent<OrvoGameplay::CapsuleControllerWrapper>();
            c.node->AddComponent<Orvo::OrvoRootMotionApplicator>().SetEnableGravity(true);
            c.node->AddComponent<engine::AnimationComponent>().SetSkeleton(a_baked.skeleton);
            c.animator = &c.node->AddComponent<Orvo::OrvoAnimator>();
            c.animator->m_animData.push_back(a_baked.data);
            c.animator->m_rootMotionMode = Orvo::EOrvoRootMotion::RootMotionApplicator;
            c.animator->m_updateInterval = k_searchInterval;
            // Every due search runs: the shortcut that keeps a close-enough next pose would make
            // the load depend on the stick scripts.
            c.animator->m_nextPoseToleranceTest = false;
            // An animator joins the batching counter only when it is unpaused from the paused
            // state; marking it paused and unpausing it makes every one of them count, so the last
            // animator's phase 1 starts the whole crowd's jobs at once. This has to happen before
            // the first phase 1: the counter is reset only when it meets the count exactly, and
            // phases run while the count was short would leave it past the count for good.
            if (a_options.batching)
            {
                c.animator->SetIsPaused(true);
                c.animator->UnPause();
            }
            c.animator->m_poseMatchMethod = a_options.poseMethod;
            c.animator->m_searchPath = a_options.path;
            c.generator = &c.node->AddComponent<Orvo::OrvoTrajectoryGenerator>();
            c.generator->SetMaxSpeed(k_maxSpeed);
            c.generator->m_customInput = true;
            crowd.push_back(c);
        }
        // Added after the characters, so these run after the animation module's own systems.
        world.AddSystem(engine::EFrameSlot::Navigation,
                        [&marks](engine::World&) { marks.animStart = Clock::now(); });
        world.AddSystem(engine::EFrameSlot::Animation,
                        [&marks](engine::World&) { marks.animEnd = Clock::now(); });
        world.AddSystem(engine::EFrameSlot::Draw,
                        [&marks](engine::World&) { marks.drawStart = Clock::now(); });

        world.Step(k_dt);  // initialises the animators
        for (Character& c : crowd)
        {
            Orvo::OrvoAnimator& a = *c.animator;
            if (!a.IsInitialized() || a.CurrentNativeAnimData() == nullptr || !a.m_poseJobDelegate ||
                !a.m_trajJobDelegate || !a.m_minimaJobDelegate)
            {
                result.why =
                    "the pose search is not wired into the animator (no native copy or no job builders)";
                return result;
            }

            // Wrapped builders: the same jobs, counted and timed on the main thread.
            Orvo::OrvoAnimator::SearchJobDelegate pose = a.m_poseJobDelegate;
            a.m_poseJobDelegate = [pose, &counters](int a_numPoses)
            {
                const Clock::time_point t = Clock::now();
                engine::JobHandle h = pose(a_numPoses);
                counters.schedule += Clock::now() - t;
                ++counters.searches;
                return h;
            };
            Orvo::OrvoAnimator::SearchJobDelegate traj = a.m_trajJobDelegate;
            a.m_trajJobDelegate = [traj, &counters](int a_numPoses)
            {
                const Clock::time_point t = Clock::now();
                engine::JobHandle h = traj(a_numPoses);
                counters.schedule += Clock::now() - t;
                return h;
            };
            // The animator completes the minima job right after scheduling it; completing it here
            // first changes nothing but lets the wait be timed.
            Orvo::OrvoAnimator::MinimaJobDelegate minima = a.m_minimaJobDelegate;
            a.m_minimaJobDelegate = [minima, &counters](int a_pose, bool a_enforce, int a_numPoses)
            {
                const Clock::time_point t = Clock::now();
                engine::JobHandle h = minima(a_pose, a_enforce, a_numPoses);
                h.Complete();
                counters.minima += Clock::now() - t;
                return h;
            };
        }
        if (Orvo::OrvoAnimator::AnimatorCount() != countBefore + (a_options.batching ? animators : 0))
        {
            result.why = "the animators did not join the batching counter (count " +
                         std::to_string(Orvo::OrvoAnimator::AnimatorCount()) + ")";
            return result;
        }
        result.usedPoses = Orvo::NativeUsedPoseCount(crowd.front().animator->CurrentNativeAnimData().get());

        const int total = a_options.warmup + a_options.frames;
        for (int f = 0; f < total; ++f)
        {
            const float t = static_cast<float>(f + 1) * k_dt;
            // A forced clip change (a one-shot clip running out) searches off the beat and would
            // shift that animator's interval for good; holding the timers to the frame parity
            // keeps the whole crowd due together on every second frame. The timer gates the search
            // and nothing else.
            const bool due = f % 2 == 1;
            for (std::size_t i = 0; i < crowd.size(); ++i)
            {
                crowd[i].generator->SetInput(Stick(static_cast<int>(i), t));
                crowd[i].animator->m_timeSinceMotionUpdate = due ? k_searchInterval : 0.0f;
            }
            counters = Counters{};
            const std::uint64_t allocationsBefore = g_allocations.load(std::memory_order_relaxed);
            const Clock::time_point start = Clock::now();
            world.Step(k_dt);
            const Clock::time_point end = Clock::now();
            const std::uint64_t allocations =
                g_allocations.load(std::memory_order_relaxed) - allocationsBefore;
            if (a_options.batching && Orvo::OrvoAnimator::CurrentAnimatorId() != 0)
            {
                result.why = "the batching counter did not come round to 0 at the end of frame " +
                             std::to_string(f + 2);
                return result;
            }
            if (f < a_options.warmup)
            {
                continue;
            }
            Frame fr;
            fr.totalMs = Ms(end - start);
            fr.physicsMs = Ms(marks.updateStart - start);
            fr.updateMs = Ms(marks.animStart - marks.updateStart);
            fr.animMs = Ms(marks.animEnd - marks.animStart);
            fr.restMs = Ms(end - marks.animEnd);
            fr.scheduleMs = Ms(counters.schedule);
            fr.minimaMs = Ms(counters.minima);
            fr.searches = counters.searches;
            fr.allocations = allocations;
            if (due && result.singleJob && result.usedPoses > 0)
            {
                long long evaluated = 0;
                for (const Character& c : crowd)
                {
                    const Orvo::PoseSearchRunner* runner = c.animator->SingleJobSearchRunner();
                    evaluated += runner != nullptr ? runner->LastResult().m_posesEvaluated : 0;
                }
                fr.evaluated = static_cast<double>(evaluated) / (static_cast<double>(result.usedPoses) * animators);
            }
            result.frames.push_back(fr);
            std::uint64_t h = 1469598103934665603ull;
            for (const Character& c : crowd)
            {
                h = Fnv(h, static_cast<std::uint64_t>(c.animator->m_chosenPose.PoseId));
                h = Fnv(h, static_cast<std::uint64_t>(c.animator->m_curInterpolatedPose.PoseId));
            }
            result.poseHashes.push_back(h);
        }
        std::uint64_t p = 1469598103934665603ull;
        for (const Character& c : crowd)
        {
            const engine::Vec3 position = c.node->Position();
            p = Fnv(Fnv(Fnv(p, Bits(position.x)), Bits(position.y)), Bits(position.z));
        }
        result.positionHash = p;
        if (log.Count(engine::LogLevel::Error) > 0)
        {
            result.why = "engine error during the run: " + log.Lines().front().text;
            return result;
        }
    }
    // Disabling pauses, and pausing an enabled animator lowers the count whether or not it
    // was ever counted; so only a crowd that joined the counter leaves it where it was.
    result.counterDrift = Orvo::OrvoAnimator::AnimatorCount() - countBefore;
    if (a_options.batching && result.counterDrift != 0)
    {
        result.why = "the batching counter was not restored when the crowd was destroyed";
        return result;
    }
    result.ok = true;
    return result;
}

// ---- statistics ---------------------------------------------------------------------------------

double Percentile(std::vector<double> a_values, double a_p)
{
    if (a_values.empty())
    {
        return 0.0;
    }
    std::sort(a_values.begin(), a_values.end());
    // Nearest rank: the smallest value with at least a_p of the samples at or below it.
    const auto rank = static_cast<std::size_t>(std::ceil(a_p * static_cast<double>(a_values.size())));
    return a_values[std::min(a_values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

template <class F>
std::vector<double> Collect(const std::vector<Frame>& a_frames, F&& a_field, int a_searches)
{
    std::vector<double> out;
    for (const Frame& f : a_frames)
    {
        if (f.searches == a_searches)
        {
            out.push_back(a_field(f));
        }
    }
    return out;
}

struct Summary
{
    std::string label;
    int searchFrames = 0;
    int quietFrames = 0;
    int otherFrames = 0;
    double medianMs = 0.0;
    double p99Ms = 0.0;
    double quietMedianMs = 0.0;
};

Summary Summarise(const std::string& a_label, const RunResult& a_run, int a_animators, int a_poses)
{
    Summary s;
    s.label = a_label;
    const std::vector<Frame>& fr = a_run.frames;
    auto field = [&](auto a_member, int a_searches) { return Collect(fr, a_member, a_searches); };
    const auto total = [](const Frame& f) { return f.totalMs; };
    const std::vector<double> search = field(total, a_animators);
    const std::vector<double> quiet = field(total, 0);
    s.searchFrames = static_cast<int>(search.size());
    s.quietFrames = static_cast<int>(quiet.size());
    s.otherFrames = static_cast<int>(fr.size()) - s.searchFrames - s.quietFrames;
    s.medianMs = Percentile(search, 0.5);
    s.p99Ms = Percentile(search, 0.99);
    s.quietMedianMs = Percentile(quiet, 0.5);
    const auto med = [&](auto a_member, int a_searches)
    { return Percentile(field(a_member, a_searches), 0.5); };
    const auto allocs = [](const Frame& f) { return static_cast<double>(f.allocations); };

    std::printf(
        "crowd-detail %s threads=%d animators=%d poses=%d frames=%d (searching %d, quiet %d, "
        "partial %d)\n",
        a_label.c_str(), a_run.workers, a_animators, a_poses, static_cast<int>(fr.size()), s.searchFrames,
        s.quietFrames, s.otherFrames);
    std::printf(
        "  search frame ms: median %.3f  p99 %.3f | quiet frame ms: median %.3f p99 %.3f | "
        "search share %.3f ms (%.0f%%)\n",
        s.medianMs, s.p99Ms, s.quietMedianMs, Percentile(quiet, 0.99), s.medianMs - s.quietMedianMs,
        s.medianMs > 0.0 ? 100.0 * (s.medianMs - s.quietMedianMs) / s.medianMs : 0.0);
    if (a_run.singleJob)
    {
        std::printf("  poses evaluated per search (share of the used poses): median frame %.4f\n",
                    Percentile(field([](const Frame& f) { return f.evaluated; }, a_animators), 0.5));
    }
    for (const int searches : {a_animators, 0})
    {
        std::printf(
            "  %-9s medians ms: physics %.3f  update %.3f  animation %.3f  rest %.3f | "
            "job builders %.3f  minima %.3f | allocations %.0f\n",
            searches == 0 ? "quiet" : "searching", med([](const Frame& f) { return f.physicsMs; }, searches),
            med([](const Frame& f) { return f.updateMs; }, searches),
            med([](const Frame& f) { return f.animMs; }, searches),
            med([](const Frame& f) { return f.restMs; }, searches),
            med([](const Frame& f) { return f.scheduleMs; }, searches),
            med([](const Frame& f) { return f.minimaMs; }, searches), med(allocs, searches));
    }
    return s;
}

std::string Hex(std::uint64_t a_value)
{
    char buffer[24];
    std::snprintf(buffer, sizeof(buffer), "%016llx", static_cast<unsigned long long>(a_value));
    return buffer;
}

// The machine is shared, so every figure is printed with the load it was measured under.
void PrintLoad(const char* a_when)
{
    char line[128] = {};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r"))
    {
        if (std::fgets(line, sizeof(line), f) != nullptr)
        {
            line[std::strcspn(line, "\n")] = '\0';
            std::printf("crowd load %s: %s (%u hardware threads)\n", a_when, line,
                        std::thread::hardware_concurrency());
        }
        std::fclose(f);
    }
}

int Fail(const std::string& a_why)
{
    std::fprintf(stderr, "orvo-bench-crowd: %s\n", a_why.c_str());
    return 1;
}

bool ParseInt(const char* a_text, int a_min, int& a_out)
{
    char* end = nullptr;
    const long v = std::strtol(a_text, &end, 10);
    if (end == a_text || *end != '\0' || v < a_min || v > 100000)
    {
        return false;
    }
    a_out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int a_argc, char** a_argv)
{
    Options options;
    std::string method = "all";
    for (int i = 1; i < a_argc; ++i)
    {
        const std::string_view arg = a_argv[i];
        const bool hasValue = i + 1 < a_argc;
        if (arg == "--animators" && hasValue && ParseInt(a_argv[i + 1], 1, options.animators))
        {
            ++i;
        }
        else if (arg == "--frames" && hasValue && ParseInt(a_argv[i + 1], 2, options.frames))
        {
            ++i;
        }
        else if (arg == "--warmup" && hasValue && ParseInt(a_argv[i + 1], 0, options.warmup))
        {
            ++i;
        }
        else if (arg == "--pose-interval" && hasValue)
        {
            options.poseInterval = std::strtof(a_argv[++i], nullptr);
            if (!(options.poseInterval > 0.0f))
            {
                return Fail("--pose-interval needs a positive number of seconds");
            }
        }
        else if (arg == "--basic-pose-cost")
        {
            options.poseMethod = Orvo::EPoseMatchMethod::Basic;
        }
        else if (arg == "--only" && hasValue)
        {
            options.only = a_argv[++i];
            if (options.only != "inline" && options.only != "1" && options.only != "all")
            {
                return Fail("--only takes inline, 1 or all");
            }
        }
        else if (arg == "--no-batching")
        {
            options.batching = false;
        }
        else if (arg == "--workers" && hasValue && ParseInt(a_argv[i + 1], 0, options.workers))
        {
            ++i;
        }
        else if (arg == "--method" && hasValue)
        {
            method = a_argv[++i];
            if (method != "all" && std::none_of(std::begin(k_methods), std::end(k_methods),
                                                [&](const Method& a_m) { return method == a_m.name; }))
            {
                return Fail("--method takes full, onejob, pruned, fused or all");
            }
        }
        else
        {
            std::printf(
                "usage: orvo-bench-crowd [--animators N] [--workers W] [--method full|onejob|pruned|fused|all]\n"
                "                        [--frames N] [--warmup N] [--pose-interval S] [--basic-pose-cost]\n"
                "                        [--no-batching] [--only inline|1|all]\n"
                "  --workers W   one backend: oneTBB with W workers besides the main thread (0: inline);\n"
                "                without it the inline, 1-worker and all-workers backends in turn\n"
                "  --method M    full (the batch jobs), onejob (the full scan as one job per search),\n"
                "                pruned (the exact pruned search), fused (the full scan of the frame's searches,\n"
                "                several queries per pass) or all (default); every method must choose the\n"
                "                same poses in every frame\n");
            return arg == "--help" ? 0 : 2;
        }
    }
    // Warm-up frames come in pairs so that the measured frames start on a quiet one.
    options.warmup += options.warmup % 2;
    const int animators = options.animators;

    std::string why;
    const std::optional<Baked> baked = scenarios::BakeCrowdDatabase(options.poseInterval, why);
    if (!baked)
    {
        return Fail("bake failed: " + why);
    }
    std::printf(
        "crowd database: %zu poses in %zu animations (procedural clip set, %zu playback-rate variants "
        "and mirror images, a pose every %.4f s), baked in %.1f s\n",
        baked->poses, baked->animations, baked->rateVariants, static_cast<double>(options.poseInterval),
        baked->bakeSeconds);

    std::printf(
        "crowd setup: %d animators, a search every %d frames of %.4f s for all of them, %s pose cost, "
        "batching counter %s\n",
        animators, 2, static_cast<double>(k_dt),
        options.poseMethod == Orvo::EPoseMatchMethod::Basic ? "basic" : "velocity",
        options.batching ? "on (every animator counts)" : "off (no animator counts)");

    // What one search streams: both cost records of every used pose, then the two costs and
    // the favour the minima job reads.
    if (baked->data->MatchBones.size() == 3 && baked->data->PosePredictionTimes.size() == 6)
    {
        constexpr std::size_t k_perPose = sizeof(Orvo::PoseRecordFor<3>::Type) +
                                          sizeof(Orvo::TrajectoryRecordFor<6>::Type) + 3 * sizeof(float);
        std::printf("crowd reads: %zu bytes per used pose per search\n", k_perPose);
    }

    struct Config
    {
        std::string label;
        engine::JobBackend backend;
        int workers;
    };
    std::vector<Config> configs = {
        {"inline", engine::JobBackend::Inline, 0},
        {"1", engine::JobBackend::Tbb, 1},
        {"all", engine::JobBackend::Tbb, engine::JobSystem::k_allWorkers},
    };
    if (options.workers >= 0)
    {
        configs = {{std::to_string(options.workers),
                    options.workers == 0 ? engine::JobBackend::Inline : engine::JobBackend::Tbb, options.workers}};
    }
    PrintLoad("before");
    struct Line
    {
        std::string workers;
        const char* method;
        Summary summary;
    };
    std::vector<Line> lines;
    std::vector<std::uint64_t> reference;
    std::string referenceLabel;
    int usedPoses = 0;
    for (const Config& config : configs)
    {
        if (!options.only.empty() && options.only != config.label)
        {
            continue;
        }
        for (const Method& m : k_methods)
        {
            if (method != "all" && method != m.name)
            {
                continue;
            }
            options.path = m.path;
            const std::string label = "workers=" + config.label + " method=" + m.name;
            RunResult run;
            {
                engine::JobSystem jobs(config.backend, config.workers);
                run = Run(jobs, *baked, options);
            }
            if (!run.ok)
            {
                return Fail(label + ": " + run.why);
            }
            usedPoses = run.usedPoses;
            std::uint64_t combined = 1469598103934665603ull;
            for (const std::uint64_t h : run.poseHashes)
            {
                combined = Fnv(combined, h);
            }
            if (run.counterDrift != 0)
            {
                std::printf("crowd-note %s: destroying the crowd moved the animators' batching count by %d\n",
                            label.c_str(), run.counterDrift);
            }
            std::printf("crowd-check %s chosen-pose hash %s over %zu frames, end positions hash %s\n", label.c_str(),
                        Hex(combined).c_str(), run.poseHashes.size(), Hex(run.positionHash).c_str());
            if (reference.empty())
            {
                reference = run.poseHashes;
                referenceLabel = label;
            }
            else
            {
                for (std::size_t f = 0; f < reference.size(); ++f)
                {
                    if (run.poseHashes[f] != reference[f])
                    {
                        return Fail(label + " chose other poses than " + referenceLabel + " in measured frame " +
                                    std::to_string(f));
                    }
                }
            }
            const Summary s = Summarise(label, run, animators, run.usedPoses);
            if (s.searchFrames == 0)
            {
                return Fail(label + ": no frame in which every animator searched");
            }
            lines.push_back({config.label, m.name, s});
        }
    }
    PrintLoad("after");
    for (const Line& line : lines)
    {
        std::printf("crowd animators=%d workers=%s method=%s poses=%d ms_median=%.3f ms_p99=%.3f\n", animators,
                    line.workers.c_str(), line.method, usedPoses, line.summary.medianMs, line.summary.p99Ms);
    }
    return 0;
}
