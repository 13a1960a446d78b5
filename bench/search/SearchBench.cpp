// orvo-bench-search: one complete pose search (pose costs, trajectory costs, per-batch minima and
// their reduction) over synthetic native databases, against the memory floor, which is a plain
// streaming read of the same bytes the search reads.
//
// Every case prints one line:
//   search case=<name> poses=<n> us_1w=<median> us_allw=<median> floor_us=<median>
//          ratio_floor=<us_1w / floor_us> simd_speedup=<scalar us_1w / native us_1w>
//          us_fused=<median> ratio_floor_fused=<us_fused / floor_us>
// "1 worker" runs the three jobs one after the other on the calling thread, batch by batch as the
// job system would; "all workers" schedules them on the engine job system's TBB backend when it
// is built in (otherwise the figure repeats the single-thread run and says so). "Fused" is the
// single-job search's scan: the kernels set up once, and each batch's pose costs, trajectory
// costs and minimum found in turn while the batch is in cache (the same costs and winner).
//
// With the baker built in and the shared motion capture present, a case searches the real mocap
// database (its poses of the untagged set): search case=mocap-j<joints>-t<times>. With the search
// library built in, the pruned cases (PrunedCases.h) time the exact pruned search against the full
// scan on the mocap and on the crowd database: search case=pruned-<database>-<n>-j<joints>-t<times>.
// Options: --case, --poses, --repeat, --help.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <span>
#include <vector>

#include "animation/search/kernels/MinimaKernel.h"
#include "animation/search/kernels/PoseCostKernel.h"
#include "animation/search/kernels/TrajectoryCostKernel.h"
#include "bench/search/PrunedCases.h"

#if defined(ORVO_BENCH_HAVE_JOBS)
#include "engine/jobs/JobSystem.h"
#endif
#if defined(ORVO_BENCH_HAVE_BAKER)
#include <filesystem>
#include <string>

#include "animation/records/OrvoAnimData.h"
#include "scenarios/databases/MocapDatabase.h"
#endif

namespace
{

using namespace Orvo;

// Poses per batch, shared by the serial loop, the fused scan, the scheduler calls and the sizing
// of the result arrays. MinimaJob divides by it to find its slot, so a caller using another batch
// size would write results to the wrong place.
constexpr int k_batchSize = 64;

// Index p refers to the same pose in the records, the favours and both cost buffers, so these
// arrays must keep equal lengths. The search variants all overwrite the same cost and result
// buffers, so they can share one database only by running one after another.
template <int TJoints, int TPoints>
struct Database
{
    using PoseRecord = typename PoseRecordFor<TJoints>::Type;
    using TrajectoryRecord = typename TrajectoryRecordFor<TPoints>::Type;

    std::vector<PoseRecord> m_poses;
    std::vector<TrajectoryRecord> m_trajectories;
    std::vector<float> m_favour;
    Kernels::PoseCostInputs<PoseRecord> m_poseInputs;
    Kernels::TrajectoryCostInputs<TrajectoryRecord> m_trajectoryInputs;

    // The animator's buffers: costs per used pose, results per batch.
    std::vector<float> m_poseCosts;
    std::vector<float> m_trajCosts;
    // One slot per batch, filled together with m_chosenCosts: slot s holds the winner of the poses
    // starting at s * k_batchSize.
    std::vector<std::int32_t> m_chosenIds;
    std::vector<float> m_chosenCosts;

    // The seed depends only on the pose count, so repeated runs of one build search identical data
    // and their timings stay comparable.
    explicit Database(int a_poses)
    {
        std::mt19937 engine(1234u + static_cast<unsigned>(a_poses));
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        m_poses.resize(static_cast<std::size_t>(a_poses));
        m_trajectories.resize(static_cast<std::size_t>(a_poses));
        for (auto& pose : m_poses)
        {
            for (int j = 0; j < TJoints; ++j)
            {
                SetJointPosition(pose, j, value(engine), value(engine), value(engine));
                SetJointVelocity(pose, j, value(engine), value(engine), value(engine));
            }
            SetBodyVelocity(pose, value(engine), value(engine), value(engine));
        }
        for (auto& trajectory : m_trajectories)
        {
            for (int i = 0; i < TPoints; ++i)
            {
                // The generator yields values in [-2, 2), so the scaled facing angle covers [-180,
                // 180): a draw of 1.5 becomes 135.
                SetTrajectoryPoint(trajectory, i, value(engine), value(engine), value(engine),
                                   90.0f * value(engine));
            }
        }
        // The desired pose and the desired trajectory come from different records, so the winner
        // is a trade-off between both costs and not simply the record that was copied into the
        // query.
        SetUpSearch(7, 11);
    }

#if defined(ORVO_BENCH_HAVE_BAKER)
    // Packs baked poses (joint count and trajectory length must match the template).
    explicit Database(const std::vector<const Orvo::PoseData*>& a_poses)
    {
        // The values are copied into packed records, so the pointers are needed only while the
        // constructor runs.
        m_poses.resize(a_poses.size());
        m_trajectories.resize(a_poses.size());
        for (std::size_t p = 0; p < a_poses.size(); ++p)
        {
            const Orvo::PoseData& source = *a_poses[p];
            // The loops index by the template's counts and not by the source's sizes. The caller
            // has to pass only poses with at least TJoints joints and TPoints trajectory points.
            for (int j = 0; j < TJoints; ++j)
            {
                const auto& joint = source.JointsData[static_cast<std::size_t>(j)];
                SetJointPosition(m_poses[p], j, joint.Position.x, joint.Position.y, joint.Position.z);
                SetJointVelocity(m_poses[p], j, joint.Velocity.x, joint.Velocity.y, joint.Velocity.z);
            }
            SetBodyVelocity(m_poses[p], source.LocalVelocity.x, source.LocalVelocity.y, source.LocalVelocity.z);
            for (int i = 0; i < TPoints; ++i)
            {
                const auto& point = source.Trajectory[static_cast<std::size_t>(i)];
                SetTrajectoryPoint(m_trajectories[p], i, point.Position.x, point.Position.y, point.Position.z,
                                   point.FacingAngle);
            }
        }
        // Search for a real pose's continuation from the middle of the data.
        SetUpSearch(static_cast<int>(a_poses.size() / 2), static_cast<int>(a_poses.size() / 3));
    }
#endif

    // Runs last in both constructors because the query is copied from the filled records and every
    // buffer takes its size from them. Both indices must lie inside the records. Sharing it gives
    // synthetic and baked databases the same weights.
    void SetUpSearch(int a_desiredPose, int a_desiredTrajectory)
    {
        m_favour.assign(m_poses.size(), 1.0f);
        // Eight entries cover the widest layout used here, which has 8 joints.
        float a[8] = {3, 3, 3, 3, 3, 3, 3, 3};
        float b[8] = {3, 3, 3, 3, 3, 3, 3, 3};
        m_poseInputs.m_desired = m_poses[static_cast<std::size_t>(a_desiredPose)];
        m_poseInputs.m_weights = MakePoseWeights<PoseRecord>(a, b, 2.4f);
        m_poseInputs.m_resultantVelocityWeight = 0.2f;
        m_poseInputs.m_poseInterval = 0.1f;
        m_trajectoryInputs.m_desired = m_trajectories[static_cast<std::size_t>(a_desiredTrajectory)];
        m_trajectoryInputs.m_positionWeight = 6.0f;
        m_trajectoryInputs.m_facingWeight = 0.048f;
        // Sizing the buffers here keeps allocation out of the timed searches, which only overwrite
        // the elements.
        m_poseCosts.assign(m_poses.size(), 0.0f);
        m_trajCosts.assign(m_poses.size(), 0.0f);
        // Rounds up so that a partial last batch gets a slot: 53500 poses give 836 batches, the
        // last holding 60 poses.
        const std::size_t batches = (m_poses.size() + k_batchSize - 1) / k_batchSize;
        m_chosenIds.assign(batches, 0);
        m_chosenCosts.assign(batches, 0.0f);
    }

    int Count() const { return static_cast<int>(m_poses.size()); }

    // Hands out raw pointers into the vectors, so the result stays usable only while they are not
    // resized. Costs written after the call are visible through it.
    Kernels::MinimaInputs MinimaInputs() const
    {
        Kernels::MinimaInputs inputs;
        inputs.m_poseCosts = m_poseCosts.data();
        inputs.m_trajCosts = m_trajCosts.data();
        inputs.m_poseFavour = m_favour.data();
        return inputs;
    }

    // The bytes one search reads: both record buffers, the favours, and the two cost buffers
    // that the minima pass reads back.
    std::vector<std::span<const float>> ReadSet() const
    {
        // Each span views the live storage, with record sizes turned from bytes into float counts,
        // so any padding inside a record is streamed too. Taking the first record's floats
        // requires a non-empty database.
        return {
            {RecordFloats(m_poses[0]), m_poses.size() * sizeof(PoseRecord) / sizeof(float)},
            {RecordFloats(m_trajectories[0]),
             m_trajectories.size() * sizeof(TrajectoryRecord) / sizeof(float)},
            {m_favour.data(), m_favour.size()},
            {m_poseCosts.data(), m_poseCosts.size()},
            {m_trajCosts.data(), m_trajCosts.size()},
        };
    }
};

// The three jobs as the animator schedules them: plain records, one Execute per batch.
template <int TJoints, int TPoints, class TWide>
struct PoseJob
{
    // Not owned. Copies of the job share this database, which must stay alive until the scheduled
    // work has completed.
    Database<TJoints, TPoints>* m_database;
    // The kernel takes a begin and an end, not a count: the batch starting at 128 with 64 poses is
    // passed as 128 and 192.
    void Execute(int a_start, int a_count) const
    {
        Kernels::ComputePoseCosts<TJoints, false, TWide>(
            m_database->m_poseInputs,
            std::span<const typename Database<TJoints, TPoints>::PoseRecord>(m_database->m_poses), a_start,
            a_start + a_count, m_database->m_poseCosts);
    }
};

// Works on the trajectory records and their own cost buffer, sharing no output with PoseJob, so
// the two may run in either order or at the same time.
template <int TJoints, int TPoints, class TWide>
struct TrajectoryJob
{
    Database<TJoints, TPoints>* m_database;
    void Execute(int a_start, int a_count) const
    {
        Kernels::ComputeTrajectoryCosts<TPoints, TWide>(
            m_database->m_trajectoryInputs,
            std::span<const typename Database<TJoints, TPoints>::TrajectoryRecord>(
                m_database->m_trajectories),
            a_start, a_start + a_count, m_database->m_trajCosts);
    }
};

// Reads both cost buffers, so the pose and trajectory costs of a batch must be finished before
// that batch is executed here.
template <int TJoints, int TPoints, class TWide>
struct MinimaJob
{
    Database<TJoints, TPoints>* m_database;
    void Execute(int a_start, int a_count) const
    {
        const Kernels::MinimumResult result =
            Kernels::FindMinimum<Kernels::EMinimaFavour::None, false, TWide>(m_database->MinimaInputs(),
                                                                             a_start, a_count);
        // The start is a multiple of the batch size, so the division gives the batch number: start
        // 192 writes slot 3. Different batches write different slots, which lets them run in
        // parallel without a lock.
        m_database->m_chosenIds[static_cast<std::size_t>(a_start / k_batchSize)] = result.m_usedIndex;
        m_database->m_chosenCosts[static_cast<std::size_t>(a_start / k_batchSize)] = result.m_cost;
    }
};

// Stands in for the scheduler on the calling thread. The last batch is cut to what remains: 10000
// poses make 156 full batches and one of 16. A count of zero executes nothing.
template <class TJob>
void RunBatches(const TJob& a_job, int a_count)
{
    for (int start = 0; start < a_count; start += k_batchSize)
    {
        a_job.Execute(start, std::min(k_batchSize, a_count - start));
    }
}

// Each job passes over the whole database before the next begins, so the minima pass comes back to
// costs that may have left the cache on large databases. That is the difference the fused variant
// measures.
template <int TJoints, int TPoints, class TWide>
std::int32_t SearchSingleThread(Database<TJoints, TPoints>& a_database)
{
    const int n = a_database.Count();
    RunBatches(PoseJob<TJoints, TPoints, TWide>{&a_database}, n);
    RunBatches(TrajectoryJob<TJoints, TPoints, TWide>{&a_database}, n);
    RunBatches(MinimaJob<TJoints, TPoints, TWide>{&a_database}, n);
    // The batches left one candidate each; this picks the overall winner, whose index is compared
    // across the variants.
    return Kernels::ReduceBatchMinima(a_database.m_chosenIds, a_database.m_chosenCosts,
                                      static_cast<int>(a_database.m_chosenIds.size()))
        .m_usedIndex;
}

template <int TJoints, int TPoints, class TWide>
std::int32_t SearchFused(Database<TJoints, TPoints>& a_database)
{
    using Db = Database<TJoints, TPoints>;
    const int n = a_database.Count();
    const std::span<const typename Db::PoseRecord> poses(a_database.m_poses);
    const std::span<const typename Db::TrajectoryRecord> trajectories(a_database.m_trajectories);
    const Kernels::PoseCostKernel<typename Db::PoseRecord, false, TWide> pose(a_database.m_poseInputs);
    const Kernels::TrajectoryCostKernel<typename Db::TrajectoryRecord, TWide> trajectory(
        a_database.m_trajectoryInputs);
    // Can be taken once before the loop because it holds pointers: each batch's minimum then reads
    // the costs that the two kernels have just written.
    const Kernels::MinimaInputs minima = a_database.MinimaInputs();
    // The default-constructed result is the starting bound that the first batch has to beat.
    Kernels::MinimumResult best;
    for (int start = 0, slot = 0; start < n; start += k_batchSize, ++slot)
    {
        const int end = std::min(n, start + k_batchSize);
        // Both cost runs must precede the minimum of the same range, since it reads what they
        // write. No other batch's costs are needed, which is why the three steps can be
        // interleaved.
        pose.Run(poses, start, end, a_database.m_poseCosts);
        trajectory.Run(trajectories, start, end, a_database.m_trajCosts);
        const Kernels::MinimumResult batch =
            Kernels::FindMinimum<Kernels::EMinimaFavour::None, false, TWide>(minima, start, end - start);
        // The running best already decides the winner; storing the batch results as well keeps the
        // output arrays filled as in the three-job search.
        a_database.m_chosenIds[static_cast<std::size_t>(slot)] = batch.m_usedIndex;
        a_database.m_chosenCosts[static_cast<std::size_t>(slot)] = batch.m_cost;
        // Strictly cheaper only: the earliest batch among equal ones, as the reduction.
        if (batch.m_cost < best.m_cost)
        {
            best = batch;
        }
    }
    return best.m_usedIndex;
}

#if defined(ORVO_BENCH_HAVE_JOBS)
// The timing includes scheduling and waiting, so small databases also show the overhead of the job
// system.
template <int TJoints, int TPoints, class TWide>
std::int32_t SearchAllWorkers(engine::JobSystem& a_jobs, Database<TJoints, TPoints>& a_database)
{
    const int n = a_database.Count();
    const engine::JobHandle pose =
        a_jobs.ScheduleBatch(PoseJob<TJoints, TPoints, TWide>{&a_database}, n, k_batchSize);
    const engine::JobHandle trajectory =
        a_jobs.ScheduleBatch(TrajectoryJob<TJoints, TPoints, TWide>{&a_database}, n, k_batchSize);
    // Both cost jobs are scheduled before this call so that they can overlap.
    a_jobs.StartScheduled();
    // No dependency is passed to the scheduler, so these two waits are what guarantees complete
    // costs for the minima job. Scheduling it earlier would let it read values left from a
    // previous search.
    pose.Complete();
    trajectory.Complete();
    a_jobs.ScheduleBatch(MinimaJob<TJoints, TPoints, TWide>{&a_database}, n, k_batchSize).Complete();
    return Kernels::ReduceBatchMinima(a_database.m_chosenIds, a_database.m_chosenCosts,
                                      static_cast<int>(a_database.m_chosenIds.size()))
        .m_usedIndex;
}
#endif

// Streams every float of the read set once, eight lanes at a time with independent sums.
float StreamRead(const std::vector<std::span<const float>>& a_readSet)
{
    using Wide = Simd::FloatNative;
    constexpr int k_width = Wide::k_width;
    // Four separate sums keep an addition from having to wait for the one just before it, so the
    // loop is limited by memory more than by the latency of a single chain of additions.
    Wide sums[4] = {Wide::Zero(), Wide::Zero(), Wide::Zero(), Wide::Zero()};
    float tail = 0.0f;
    for (const std::span<const float> block : a_readSet)
    {
        const float* data = block.data();
        const std::size_t size = block.size();
        std::size_t i = 0;
        // Takes four vectors per step and leaves the rest to the scalar loop: at a width of 8, a
        // block of 100 floats has 96 read here and 4 below.
        for (; i + 4 * k_width <= size; i += 4 * k_width)
        {
            sums[0] = sums[0] + Wide::Load(data + i);
            sums[1] = sums[1] + Wide::Load(data + i + k_width);
            sums[2] = sums[2] + Wide::Load(data + i + 2 * k_width);
            sums[3] = sums[3] + Wide::Load(data + i + 3 * k_width);
        }
        for (; i < size; ++i)
        {
            tail += data[i];
        }
    }
    // The 64-byte alignment suits vectors of up to sixteen floats.
    alignas(64) float lanes[k_width];
    Store(lanes, (sums[0] + sums[1]) + (sums[2] + sums[3]));
    for (float lane : lanes)
    {
        tail += lane;
    }
    // The total has no meaning of its own; returning it makes the loads observable to the caller.
    return tail;
}

// Median wall times in microseconds of several measurements, taken in turns (one run of each per
// round) so that a change in the machine's load affects all of them alike; as many rounds as fit
// in about a_budgetMs.
int s_budgetScale = 1;  // --repeat

// Returns one median per function, in the order given. Each function runs twice before the
// measured rounds, once to warm up and once to estimate its cost, so it must be repeatable.
std::vector<double> InterleavedMedians(const std::vector<std::function<void()>>& a_functions,
                                       double a_budgetMs = 1500.0)
{
    a_budgetMs *= s_budgetScale;
    using Clock = std::chrono::steady_clock;
    // Adds up one timed run of each function, which is the expected length of a full round in
    // microseconds.
    double probe = 0.0;
    for (const auto& function : a_functions)
    {
        function();  // warm caches and pages
        const auto start = Clock::now();
        function();
        probe += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }
    // A round of 10000 us fits 150 times into the default 1500 ms. A round of 500 us would fit
    // 3000 times and is capped at 2001, while very slow rounds still run 15 times and may exceed
    // the budget. The inner maximum avoids a division by zero, and the scale must be at least 1 to
    // keep the clamp bounds in order.
    const int rounds = std::clamp(static_cast<int>(a_budgetMs * 1000.0 / std::max(probe, 1.0)), 15, 2001 * s_budgetScale);
    std::vector<std::vector<double>> times(a_functions.size());
    for (int r = 0; r < rounds; ++r)
    {
        for (std::size_t k = 0; k < a_functions.size(); ++k)
        {
            const auto start = Clock::now();
            a_functions[k]();
            times[k].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    std::vector<double> medians;
    for (std::vector<double>& samples : times)
    {
        // Only the middle element has to be in its sorted place, so a full sort is unnecessary.
        // With 15 rounds this is index 7, the true median; with an even count such as 150 it is
        // index 75, the upper of the two middle samples.
        std::nth_element(samples.begin(), samples.begin() + rounds / 2, samples.end());
        medians.push_back(samples[static_cast<std::size_t>(rounds / 2)]);
    }
    return medians;
}

// A volatile store has to be performed, so the compiler cannot drop the streaming read as unused
// work.
volatile float s_sinkFloat = 0.0f;

// Plain substring match. An empty filter is found at position 0 of any name and so selects every
// case.
bool Wanted(const std::string& a_name, const orvobench::CaseOptions& a_options)
{
    return a_name.find(a_options.m_filter) != std::string::npos;
}

// Measures all variants on one database and prints the result line. With the job system built in,
// a_jobs must point to a live engine::JobSystem; otherwise it is ignored.
template <int TJoints, int TPoints>
void RunCase(Database<TJoints, TPoints>& database, const std::string& a_name, [[maybe_unused]] void* a_jobs)
{
    const auto readSet = database.ReadSet();
    std::int32_t nativeWinner = 0;
    std::int32_t scalarWinner = 0;
    std::int32_t parallelWinner = 0;
    std::int32_t fusedWinner = 0;
    // The medians come back in this order and are read by position below, so inserting or moving
    // an entry means changing those indices. The lambdas capture locals by reference, which is
    // valid because they run only inside this function.
    std::vector<std::function<void()>> measurements = {
        [&] { nativeWinner = SearchSingleThread<TJoints, TPoints, Simd::FloatNative>(database); },
        [&] { scalarWinner = SearchSingleThread<TJoints, TPoints, Simd::FloatScalar>(database); },
        [&] { s_sinkFloat = StreamRead(readSet); },
        [&] { fusedWinner = SearchFused<TJoints, TPoints, Simd::FloatNative>(database); },
    };
#if defined(ORVO_BENCH_HAVE_JOBS)
    auto& jobs = *static_cast<engine::JobSystem*>(a_jobs);
    // Appended last so that the first four positions are the same in both builds and index 4
    // exists only in this one.
    measurements.push_back(
        [&] { parallelWinner = SearchAllWorkers<TJoints, TPoints, Simd::FloatNative>(jobs, database); });
#endif
    const std::vector<double> medians = InterleavedMedians(measurements);
    const double native = medians[0];
    const double scalar = medians[1];
    const double floor = medians[2];
    const double fused = medians[3];
#if defined(ORVO_BENCH_HAVE_JOBS)
    const double allWorkers = medians[4];
#else
    const double allWorkers = native;
    // Without a parallel run the native winner is copied, so the comparison below does not report
    // a false mismatch.
    parallelWinner = nativeWinner;
#endif
    // The variants should choose the same pose, so a difference means their costs or tie handling
    // disagree. It is only reported; the timings are still printed.
    if (nativeWinner != scalarWinner || nativeWinner != parallelWinner || nativeWinner != fusedWinner)
    {
        std::printf("warning: winners differ (native %d, scalar %d, all workers %d, fused %d)\n", nativeWinner,
                    scalarWinner, parallelWinner, fusedWinner);
    }
    // With native 150 us, scalar 600 us and floor 100 us, ratio_floor is 1.50 and simd_speedup is
    // 4.00.
    std::printf(
        "search case=%s poses=%d us_1w=%.1f us_allw=%.1f floor_us=%.1f ratio_floor=%.2f simd_speedup=%.2f "
        "us_fused=%.1f ratio_floor_fused=%.2f\n",
        a_name.c_str(), database.Count(), native, allWorkers, floor, native / floor, scalar / native, fused,
        fused / floor);
    // Shows each finished case at once even when the output is redirected, since later cases can
    // take long.
    std::fflush(stdout);
}

#if defined(ORVO_BENCH_HAVE_BAKER)
// Bakes the shared mocap manifest and searches its untagged poses; skipped with a note when the
// data is absent or its layout is not the default three joints and six prediction times.
void RunMocapCase(void* a_jobs, const orvobench::CaseOptions& a_options)
{
    // Avoids the bake when no mocap case can match. The pruned case's full name contains a pose
    // count unknown until then, so only its prefix is tested, in both directions: "pruned" is
    // contained in the prefix, while "pruned-mocap-5" begins with it.
    if (!Wanted("mocap-j3-t6", a_options) && !Wanted("pruned-mocap-", a_options) &&
        a_options.m_filter.rfind("pruned-mocap-", 0) != 0)
    {
        return;
    }
    // The environment variable takes precedence over the path set at build time; an empty value
    // counts as unset.
    const char* env = std::getenv("ORVO_SHARED_DATA");
    const std::filesystem::path shared = env != nullptr && *env != '\0' ? env : ORVO_BENCH_SHARED_DATA;
    const std::filesystem::path clips = shared / scenarios::k_mocapClipFolder;
    // With an error code, a path that cannot be queried yields false instead of throwing, and the
    // case is skipped.
    std::error_code ec;
    if (!std::filesystem::is_directory(clips, ec))
    {
        std::printf("# mocap case skipped: %s not found\n", clips.string().c_str());
        return;
    }
    std::string why;
    auto baked = scenarios::BakeMocapDatabase(clips, why);
    if (!baked)
    {
        std::printf("# mocap case skipped: %s\n", why.c_str());
        return;
    }
    // The pointers refer into the baked pose array, so baked must stay alive and its poses
    // unchanged while they are used.
    std::vector<const Orvo::PoseData*> untagged;
    for (const Orvo::PoseData& pose : baked->data->Poses)
    {
        // The two size checks are what makes the fixed indexing in the Database<3, 6> constructor
        // valid.
        if (pose.Tags == Orvo::ETags::None && pose.JointsData.size() == 3 && pose.Trajectory.size() == 6)
        {
            untagged.push_back(&pose);
        }
    }
    // With two poses the query takes its pose from index 1 and its trajectory from index 0, the
    // smallest set in which they differ.
    if (untagged.size() < 2)
    {
        std::printf("# mocap case skipped: no untagged poses with 3 joints and 6 prediction times\n");
        return;
    }
    // Tested again because the check at the top also lets through filters that want only the
    // pruned case.
    if (Wanted("mocap-j3-t6", a_options))
    {
        Database<3, 6> database(untagged);
        RunCase(database, "mocap-j3-t6", a_jobs);
    }
#if defined(ORVO_BENCH_HAVE_PRUNED)
    // Receives the whole baked database, not the untagged selection made above.
    orvobench::RunPrunedCase("mocap", *baked->data, a_options);
#endif
}
#else
// Keeps the same signature so that main can call it in either build.
void RunMocapCase(void*, const orvobench::CaseOptions&) { std::printf("# mocap case skipped: built without the baker\n"); }
#endif

void PrintUsage()
{
    std::printf(
        "usage: orvo-bench-search [--case NAME] [--poses N] [--repeat N] [--help]\n"
        "  --case NAME   run only the cases whose name contains NAME (synth-..., mocap-..., pruned-...)\n"
        "  --poses N     synthetic databases of N poses instead of 10000, 53500 and 200000; the crowd\n"
        "                database of the pruned case baked for about N poses\n"
        "  --repeat N    N times the measuring rounds (synthetic) or passes over the queries (pruned)\n");
}

// Accepts a whole decimal number from 1 to 10000000 and writes a_out only on success. Empty text
// fails because nothing was consumed, "12x" because characters remain, and a value too large for
// long because strtol saturates above the limit.
bool ParseCount(const char* a_text, int& a_out)
{
    char* end = nullptr;
    const long v = std::strtol(a_text, &end, 10);
    if (end == a_text || *end != '\0' || v < 1 || v > 10000000)
    {
        return false;
    }
    a_out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int a_argc, char** a_argv)
{
    orvobench::CaseOptions options;
    for (int i = 1; i < a_argc; ++i)
    {
        const std::string arg = a_argv[i];
        const bool hasValue = i + 1 < a_argc;
        if (arg == "--case" && hasValue)
        {
            options.m_filter = a_argv[++i];
        }
        else if (arg == "--poses" && hasValue && ParseCount(a_argv[i + 1], options.m_poses))
        {
            ++i;
        }
        else if (arg == "--repeat" && hasValue && ParseCount(a_argv[i + 1], options.m_repeat))
        {
            ++i;
        }
        else
        {
            PrintUsage();
            // Help that was asked for exits with 0; an unknown option, a missing value or a bad
            // count exits with 2.
            return arg == "--help" ? 0 : 2;
        }
    }
    // Must be set before the first case runs, because InterleavedMedians reads it for the budget
    // and the cap on rounds.
    s_budgetScale = options.m_repeat;
    void* jobs = nullptr;
#if defined(ORVO_BENCH_HAVE_JOBS)
    // Lives in main's scope so that it outlasts every case using the pointer below.
    engine::JobSystem jobSystem(engine::JobBackend::Tbb, engine::JobSystem::k_allWorkers);
    jobs = &jobSystem;
    std::printf("# path=%s workers=%d (+ main thread)\n", Orvo::Simd::NativePathName(),
                jobSystem.WorkerCount());
#else
    std::printf("# path=%s; engine jobs not built in: us_allw repeats us_1w\n", Orvo::Simd::NativePathName());
#endif
    const std::vector<int> sizes = options.m_poses > 0 ? std::vector<int>{options.m_poses}
                                                       : std::vector<int>{10000, 53500, 200000};
    for (int poses : sizes)
    {
        const std::string suffix = "synth-" + std::to_string(poses);
        // The name is checked before the database is built, so filtered-out cases cost neither
        // memory nor fill time.
        if (Wanted(suffix + "-j3-t6", options))
        {
            // The block scope releases this database before the larger one is built, so the two
            // are never held at once.
            Database<3, 6> small(poses);
            RunCase(small, suffix + "-j3-t6", jobs);
        }
        if (Wanted(suffix + "-j8-t12", options))
        {
            Database<8, 12> large(poses);
            RunCase(large, suffix + "-j8-t12", jobs);
        }
    }
    RunMocapCase(jobs, options);
#if defined(ORVO_BENCH_HAVE_PRUNED)
    orvobench::RunPrunedCrowdCase(options);
#endif
    return 0;
}
