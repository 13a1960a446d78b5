#pragma once
// PoseSearchRunner: one animator's single-job pose search (OneJob, Pruned or Fused, PoseSearch.h),
// scheduled with the animator's first phase and finished in its second.
//
// Fused searches are gathered instead of scheduled: the runners that schedule one in a frame
// join a gathering of up to k_fusedGroup searches of the same copy and pose count, which is
// scheduled as one pass (RunCrowdBatches, k_fusedBatches minima batches per job) once it is full, when a runner of another copy joins,
// when ScheduleGathered is called (the last animator's first phase, before it starts the frame's
// jobs) or when one of its runners is finished or completed.
//
// The whole search, minima included, runs in the job, so the runner takes the minima inputs
// (favours, enforced clip change, current pose) when it schedules; Finish compares them with
// those the second phase passes and, should they have changed in between, searches again with
// the new ones, so the result is always the batch jobs' for the inputs they would have seen.
//
// Ownership: owned by its animator; keeps the searched native copy alive while a search is
// pending. The scheduled job points at the runner, which must stay in place until the job has
// completed. Thread: Schedule and Finish on the main thread.

#include <memory>

#include "animation/search/PoseSearch.h"
#include "engine/jobs/JobHandle.h"

namespace engine
{
class JobSystem;
}

namespace Orvo
{

class PoseSearchRunner
{
public:
    static constexpr int k_fusedGroup = 8;
    // Minima batches of a fused pass per job: large enough that scheduling is no share of it,
    // small enough that a frame's passes spread over the workers.
    static constexpr int k_fusedBatches = 32;

    PoseSearchRunner() = default;
    // Completes the runner's job (a gathered search is taken out of the gathering first).
    ~PoseSearchRunner();
    PoseSearchRunner(const PoseSearchRunner&) = delete;
    PoseSearchRunner& operator=(const PoseSearchRunner&) = delete;

    // Completes the previous search, takes a_query and schedules the search of a_numPoses used
    // poses of a_native as one job after a_dependsOn. A search that cannot run (path, copy,
    // bounds or buffers) logs one error line and schedules nothing.
    engine::JobHandle Schedule(engine::JobSystem& a_jobs, EPoseSearchPath a_path,
                               std::shared_ptr<const OrvoNativeAnimData> a_native, const PoseSearchQuery& a_query,
                               const PoseSearchBuffers& a_buffers, int a_numPoses,
                               const engine::JobHandle& a_dependsOn);

    // Whether a scheduled search waits for Finish.
    bool HasPending() const { return m_pending; }

    // Completes the runner's job (scheduling its gathering first): afterwards no job touches its
    // buffers. The search stays pending for Finish.
    void CompleteJob();

    // Schedules the gathered fused searches as a job; nothing when none is gathered.
    static void ScheduleGathered();

    // Completes the pending search and returns its result; with other minima inputs than it was
    // scheduled with (or another pose count), first searches again with them on this thread.
    PoseSearchResult Finish(const MinimaSettings& a_minima, int a_currentPoseId, bool a_favourCurrentPose,
                            float a_currentPoseFavour, int a_numPoses);

    const PoseSearchResult& LastResult() const { return m_result; }

private:
    struct Job
    {
        PoseSearchRunner* m_runner = nullptr;
        void Execute() const { m_runner->Run(); }
    };
    // One pass for the searches of a gathering, over a share of the batches.
    struct FusedJob
    {
        PoseSearchRunner* m_runners[k_fusedGroup] = {};
        int m_count = 0;
        void Execute(int a_firstBatch, int a_batchCount) const;
    };
    struct Gathering;
    static Gathering& TheGathering();
    void Run();
    void Join(engine::JobSystem& a_jobs, const engine::JobHandle& a_dependsOn);
    void Leave();

    EPoseSearchPath m_path = EPoseSearchPath::OneJob;
    std::shared_ptr<const OrvoNativeAnimData> m_native;
    const PoseSearchBounds* m_bounds = nullptr;
    PoseSearchQuery m_query;
    PoseSearchBuffers m_buffers;
    int m_numPoses = 0;
    PoseSearchResult m_result;
    engine::JobHandle m_handle;
    bool m_pending = false;
    bool m_gathered = false;  // in the gathering, not yet in a job
};

}  // namespace Orvo
