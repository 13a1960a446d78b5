/*
 * Carries one animator's pose search from its query to its result through a job. Schedule stores
 * the query, buffers and native copy in the runner; a pruned or one-job search becomes a job at
 * once, while a fused one waits in a static gathering until ScheduleGathered turns the group into
 * one batched job and gives each member the same handle. Finish waits for that handle, takes the
 * result and repeats the search when the minima inputs or pose count have moved. While m_gathered
 * is set, m_handle does not cover the current search, so that flag has to be settled before the
 * handle is completed.
 */
#include "animation/search/PoseSearchRunner.h"

#include <bit>
#include <cstdint>
#include <utility>

#include "animation/search/OrvoNativeAnimData.h"
#include "animation/search/PoseSearchBounds.h"
#include "engine/core/Log.h"
#include "engine/jobs/JobSystem.h"

namespace Orvo
{
namespace
{

// Decides whether the result of the job can stand. The goal pose and trajectory are not compared,
// because Finish is not given new ones. Bitwise equality treats 0.0 and -0.0 as different, which
// costs no more than a repeated search.
bool SameMinimaInputs(const PoseSearchQuery& a_query, const MinimaSettings& a_minima, int a_currentPoseId,
                      bool a_favourCurrentPose, float a_currentPoseFavour)
{
    const MinimaSettings& taken = a_query.m_minima;
    // Bitwise for the floats: a NaN favour that stayed NaN is no change either.
    const auto same = [](float a_l, float a_r) { return std::bit_cast<std::uint32_t>(a_l) == std::bit_cast<std::uint32_t>(a_r); };
    return taken.m_favourTags == a_minima.m_favourTags && same(taken.m_favourMultiplier, a_minima.m_favourMultiplier) &&
           taken.m_favourTagMethod == a_minima.m_favourTagMethod &&
           taken.m_enforceClipChange == a_minima.m_enforceClipChange &&
           taken.m_currentClipId == a_minima.m_currentClipId && a_query.m_currentPoseId == a_currentPoseId &&
           a_query.m_favourCurrentPose == a_favourCurrentPose &&
           same(a_query.m_currentPoseFavour, a_currentPoseFavour);
}

}  // namespace

// The fused searches gathered since the last job of them was scheduled (main thread only).
struct PoseSearchRunner::Gathering
{
    engine::JobSystem* m_jobs = nullptr;
    // Not owning: each gathered runner's m_native keeps the copy alive until it leaves or its job
    // is done.
    const OrvoNativeAnimData* m_native = nullptr;
    int m_numPoses = 0;
    int m_count = 0;
    PoseSearchRunner* m_runners[k_fusedGroup] = {};
    // Entry i belongs to m_runners[i], so both arrays must be shifted together.
    engine::JobHandle m_dependsOn[k_fusedGroup];
};

PoseSearchRunner::Gathering& PoseSearchRunner::TheGathering()
{
    // Shared by all runners without a lock, which is why gathering is bound to the main thread.
    static Gathering gathering;
    return gathering;
}

PoseSearchRunner::~PoseSearchRunner()
{
    // A gathered search has no job yet: leaving is enough, and spares the others' wait.
    Leave();
    // A job already scheduled holds a pointer to this runner and must end before the members are
    // destroyed.
    m_handle.Complete();
}

void PoseSearchRunner::CompleteJob()
{
    // Completing the handle alone would return without the search having run. Scheduling takes the
    // whole gathering, so the other members get their job now too.
    if (m_gathered)
    {
        ScheduleGathered();
    }
    m_handle.Complete();
}

void PoseSearchRunner::ScheduleGathered()
{
    Gathering& gathering = TheGathering();
    if (gathering.m_count == 0)
    {
        return;
    }
    // The job gets its own list of runners because the gathering is emptied below and may refill
    // while the pass still runs.
    FusedJob job;
    job.m_count = gathering.m_count;
    for (int i = 0; i < gathering.m_count; ++i)
    {
        job.m_runners[i] = gathering.m_runners[i];
    }
    // Rounded up so a partial batch is covered: with batches of 64, 130 poses give (130 + 63) / 64
    // = 3, the last holding 2 poses.
    const int batches = (gathering.m_numPoses + PackedPoseSet::k_minimaBatchSize - 1) / PackedPoseSet::k_minimaBatchSize;
    const engine::JobHandle handle = gathering.m_jobs->ScheduleBatch(
        job, batches, k_fusedBatches,
        std::span<const engine::JobHandle>(gathering.m_dependsOn, static_cast<std::size_t>(gathering.m_count)));
    // With one handle for the group, completing any member waits for the pass of all of them.
    for (int i = 0; i < gathering.m_count; ++i)
    {
        gathering.m_runners[i]->m_handle = handle;
        gathering.m_runners[i]->m_gathered = false;
    }
    gathering = Gathering{};
}

void PoseSearchRunner::Join(engine::JobSystem& a_jobs, const engine::JobHandle& a_dependsOn)
{
    Gathering& gathering = TheGathering();
    // One pass reads one copy over one pose count, on one job system.
    if (gathering.m_count > 0 && (gathering.m_jobs != &a_jobs || gathering.m_native != m_native.get() ||
                                  gathering.m_numPoses != m_numPoses))
    {
        // Must happen before this runner is added, since the pass takes copy and pose count from
        // its first runner and applies them to the rest.
        ScheduleGathered();
    }
    gathering.m_jobs = &a_jobs;
    gathering.m_native = m_native.get();
    gathering.m_numPoses = m_numPoses;
    gathering.m_runners[gathering.m_count] = this;
    gathering.m_dependsOn[gathering.m_count] = a_dependsOn;
    ++gathering.m_count;
    m_gathered = true;
    // Scheduling on the last free slot empties the gathering, so the next Join cannot index past
    // the arrays.
    if (gathering.m_count == k_fusedGroup)
    {
        ScheduleGathered();
    }
}

void PoseSearchRunner::Leave()
{
    if (!m_gathered)
    {
        return;
    }
    Gathering& gathering = TheGathering();
    int at = 0;
    while (at < gathering.m_count && gathering.m_runners[at] != this)
    {
        ++at;
    }
    // Closes the gap in order: if the second of three leaves, the third moves to slot 1 along with
    // its dependency.
    for (int i = at; i + 1 < gathering.m_count; ++i)
    {
        gathering.m_runners[i] = gathering.m_runners[i + 1];
        gathering.m_dependsOn[i] = gathering.m_dependsOn[i + 1];
    }
    if (at < gathering.m_count)
    {
        // When this reaches 0 the job system and copy pointers stay behind, but Join tests the
        // count before comparing them.
        --gathering.m_count;
        gathering.m_dependsOn[gathering.m_count] = {};
    }
    m_gathered = false;
}

void PoseSearchRunner::FusedJob::Execute(int a_firstBatch, int a_batchCount) const
{
    // Built per call, as several workers may execute different batch ranges of the same pass at
    // once. They leave their winners in the runners' buffers and do not touch m_result.
    CrowdSearchQuery queries[k_fusedGroup];
    for (int i = 0; i < m_count; ++i)
    {
        PoseSearchRunner& runner = *m_runners[i];
        queries[i] = {&runner.m_query, runner.m_buffers, nullptr};
    }
    const PoseSearchRunner& first = *m_runners[0];
    RunCrowdBatches(*first.m_native, std::span<const CrowdSearchQuery>(queries, static_cast<std::size_t>(m_count)),
                    first.m_numPoses, a_firstBatch, a_batchCount);
}

engine::JobHandle PoseSearchRunner::Schedule(engine::JobSystem& a_jobs, EPoseSearchPath a_path,
                                             std::shared_ptr<const OrvoNativeAnimData> a_native,
                                             const PoseSearchQuery& a_query, const PoseSearchBuffers& a_buffers,
                                             int a_numPoses, const engine::JobHandle& a_dependsOn)
{
    // The job still running reads this runner's query and writes its buffers.
    Leave();
    m_handle.Complete();
    // Cleared before any early return, so after a refused search Finish hands back the last result
    // instead of searching.
    m_pending = false;
    m_native.reset();
    if (a_native == nullptr)
    {
        return {};
    }
    // The first pruned search of a copy builds its bounds, ordered by the weights it searches with.
    const BoundWeighting weighting = BoundWeightingOf(a_query);
    const PoseSearchBounds* bounds =
        a_path == EPoseSearchPath::Pruned ? a_native->SearchBounds(a_query.m_poseInterval, &weighting) : nullptr;
    if (a_path == EPoseSearchPath::Batches ||
        !CanRunPoseSearch(a_path, *a_native, bounds, a_buffers, a_numPoses))
    {
        engine::Log::Error(engine::Str("PoseSearchRunner: cannot search ", a_numPoses,
                                       " poses of the native copy with these buffers; nothing scheduled"));
        return {};
    }
    // Everything the job reads is stored before it is scheduled, as the job carries just a pointer
    // to the runner. The move of a_native has to follow the bounds and the check, which still use
    // it.
    m_path = a_path;
    m_native = std::move(a_native);
    m_bounds = bounds;
    m_query = a_query;
    m_buffers = a_buffers;
    m_numPoses = a_numPoses;
    m_pending = true;
    if (a_path == EPoseSearchPath::Fused)
    {
        // The gathering's job is scheduled later; Finish and CompleteJob wait for it.
        Join(a_jobs, a_dependsOn);
        // An empty handle: a caller cannot chain work on a gathered search through it.
        return {};
    }
    m_handle = a_jobs.Schedule(Job{this}, a_dependsOn);
    return m_handle;
}

void PoseSearchRunner::Run()
{
    // Written on a worker, so it may be read once m_handle has completed.
    m_result = RunPoseSearch(m_path, *m_native, m_bounds, m_query, m_buffers, m_numPoses);
}

PoseSearchResult PoseSearchRunner::Finish(const MinimaSettings& a_minima, int a_currentPoseId,
                                          bool a_favourCurrentPose, float a_currentPoseFavour, int a_numPoses)
{
    CompleteJob();
    if (!m_pending)
    {
        return m_result;
    }
    m_pending = false;
    if (m_path == EPoseSearchPath::Fused)
    {
        // The pass's jobs each did a share of the batches; the winner is in the slots.
        m_result = CrowdSearchResult(*m_native, m_buffers, m_numPoses);
    }
    if (!SameMinimaInputs(m_query, a_minima, a_currentPoseId, a_favourCurrentPose, a_currentPoseFavour) ||
        a_numPoses != m_numPoses)
    {
        // Only the minima inputs are replaced; goals and weights remain those scheduled. The
        // buffers can be written again because the job has ended.
        m_query.m_minima = a_minima;
        m_query.m_currentPoseId = a_currentPoseId;
        m_query.m_favourCurrentPose = a_favourCurrentPose;
        m_query.m_currentPoseFavour = a_currentPoseFavour;
        m_result = RunPoseSearch(m_path, *m_native, m_bounds, m_query, m_buffers, a_numPoses);
    }
    // Released after the possible second search, which still reads the copy.
    m_native.reset();
    return m_result;
}

}  // namespace Orvo
