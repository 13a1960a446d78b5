#pragma once
// JobSystem: the engine's parallel job system. It runs single jobs and parallel batch jobs, with
// dependencies, on worker threads (oneTBB) or inline on the main thread (deterministic, for tests).
//
// Jobs are plain structs. A single job has `void Execute()`; a batch job has
// `void Execute(int a_start, int a_count)` and processes the items a_start .. a_start + a_count - 1.
// (Any callable with the same signature works too, e.g. a lambda for a test.) The job type must be
// trivially copyable and at most 64-byte aligned: it holds values and BufferViews, nothing it owns.
// The job is copied into the system when it is scheduled, so the caller's object may go away at
// once. For a batch job each batch works on its own copy of the job record, so Execute may use the
// record's members as scratch; the outputs go through views.
//
// Batches: ScheduleBatch(job, n, b) calls Execute(start, count) once per batch, start = 0, b, 2b, ...
// (always a multiple of b), count = b except for the last batch, which holds the rest
// (n = 65, b = 64: (0, 64) and (64, 1)). A batch is never split, and batches may run in parallel and
// in any order, so a batch must write only the elements of its own range. n = 0 calls nothing: the
// returned handle is already completed unless a dependency is unfinished, in which case it
// completes together with its dependencies.
//
// Deferred start: a scheduled job waits in a queue and nothing runs until StartScheduled() ("start
// all scheduled jobs") or until a Complete() that needs it; Complete() of an unstarted job starts
// that job and the unstarted jobs it depends on (transitively), nothing else, then waits.
//
// Dependencies: a job may depend on any number of earlier handles of the same system. It starts
// only after all of them have finished, and it sees everything they wrote. A default or finished
// handle is no dependency.
//
// Backends, chosen when the system is created:
//   Inline - every job runs on the main thread, at StartScheduled() or Complete(), in the order in
//            which the jobs were scheduled (a dependency is always scheduled before its dependent),
//            batches in increasing order. Deterministic; for tests and tools.
//   Tbb    - oneTBB: a task_arena of `workerCount` worker threads plus a slot for the main thread,
//            which helps run jobs while it waits in Complete() or CompleteAll() (so Complete() may
//            also finish other started jobs on its way). A batch job is a parallel_for over its
//            batch indices with grain 1 and the simple partitioner. k_allWorkers means one worker
//            per hardware thread less one (the main thread's), at least one. oneTBB caps the
//            worker threads at that number however many are asked for.
// Results never depend on the backend or the worker count as long as jobs keep the rules above
// (batches write disjoint ranges; the main thread touches no buffer of a job before completing it).
//
// The current system: game code uses JobSystem::Current(). Unless an app or a test sets one
// (SetCurrent or ScopedJobSystem), Current() is a process-wide TBB system with all workers, created
// on first use by the thread that will be its main thread. The default is TBB because the game
// runs on it; tests that need a fixed order set an Inline system.
//
// Thread contract:
//   - The main thread is the thread that created the system. Schedule, ScheduleBatch,
//     CombineDependencies, StartScheduled, Complete, CompleteAll, IsCompleted and the JobHandle
//     operations are main-thread only, and never called from inside a job (not even one that the
//     main thread runs while it helps). Current() and SetCurrent() are main-thread only too.
//   - Jobs run on worker threads (or on the main thread, inline, or while it helps); they must not
//     throw (a throwing job terminates the program) and must not call the job system.
//   - Completing a job is what makes its writes visible to the main thread, and a dependency's
//     writes visible to its dependents.
//
// Misuse (a dependency from another JobSystem, a negative item count, a batch size below 1, a call
// off the main thread) is one engine error line and the operation is abandoned: the job is not
// scheduled and a default (finished) handle is returned. Nothing is thrown.
//
// Cost: job records come from a pool that is reused after the jobs have finished, and the vectors
// of a record keep their capacity, so steady-state scheduling does no heap allocation of ours (the
// TBB backend still allocates one oneTBB task per started job from oneTBB's own allocator). Jobs of
// up to k_jobInlineBytes bytes are stored inside the record. The per-batch call is one call through
// a template-generated function pointer; the per-item loop is the job's own.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/jobs/JobHandle.h"

namespace engine
{

enum class JobBackend
{
    Inline,
    Tbb,
};

namespace detail
{
class JobExecutor;

enum class JobKind : std::uint8_t
{
    Single,
    Batch,
    Empty,  // no body: a combined dependency, or a batch job over zero items
};

// Runs a job: a single job ignores a_start and a_count.
using JobFunction = void (*)(void* a_job, int a_start, int a_count) noexcept;

template <class TJob>
inline constexpr bool k_hasExecute = requires(TJob& a_job)
{
    a_job.Execute();
};
template <class TJob>
inline constexpr bool k_hasBatchExecute = requires(TJob& a_job, int a_start, int a_count)
{
    a_job.Execute(a_start, a_count);
};

template <class TJob>
void RunSingleJob(void* a_job, int, int) noexcept
{
    TJob& job = *std::launder(static_cast<TJob*>(a_job));
    if constexpr (k_hasExecute<TJob>)
    {
        job.Execute();
    }
    else
    {
        job();
    }
}

template <class TJob>
void RunJobBatch(void* a_job, int a_start, int a_count) noexcept
{
    // Each batch gets its own copy, so batches running at once never share the record's members.
    TJob job(*std::launder(static_cast<const TJob*>(a_job)));
    if constexpr (k_hasBatchExecute<TJob>)
    {
        job.Execute(a_start, a_count);
    }
    else
    {
        job(a_start, a_count);
    }
}

// Where BeginJob put the new record and its payload storage; both null when the job was abandoned
// or needs no record (nothing to wait for).
struct JobSlot
{
    JobRecord* record = nullptr;
    void* storage = nullptr;
};
}  // namespace detail

// Jobs up to this size live inside the pooled record; larger ones in a per-record side buffer that
// is kept for reuse.
inline constexpr std::size_t k_jobInlineBytes = 512;

class JobSystem
{
public:
    static constexpr int k_allWorkers = 0;

    // a_workerCount applies to the Tbb backend: <= 0 means k_allWorkers.
    explicit JobSystem(JobBackend a_backend = JobBackend::Tbb, int a_workerCount = k_allWorkers);
    // Starts and completes every job still scheduled, then joins the workers.
    ~JobSystem();

    JobSystem(const JobSystem&) = delete;
    JobSystem& operator=(const JobSystem&) = delete;

    // --- single jobs: a_job.Execute() (or a_job()) once -------------------------------------------
    template <class TJob>
    JobHandle Schedule(const TJob& a_job, std::span<const JobHandle> a_dependsOn)
    {
        static_assert(detail::k_hasExecute<TJob> || std::is_invocable_v<TJob&>,
                      "Schedule: the job needs void Execute() (or to be callable with no arguments)");
        CheckJobType<TJob>();
        return Emplace(a_job, BeginJob(detail::JobKind::Single, &detail::RunSingleJob<TJob>, sizeof(TJob), 1,
                                       1, a_dependsOn, "Schedule"));
    }
    template <class TJob>
    JobHandle Schedule(const TJob& a_job, std::initializer_list<JobHandle> a_dependsOn = {})
    {
        return Schedule(a_job, std::span<const JobHandle>(a_dependsOn.begin(), a_dependsOn.size()));
    }
    template <class TJob>
    JobHandle Schedule(const TJob& a_job, const JobHandle& a_dependsOn)
    {
        return Schedule(a_job, std::span<const JobHandle>(&a_dependsOn, 1));
    }

    // --- parallel batch jobs: a_job.Execute(start, count) per batch of a_batchSize items --------
    template <class TJob>
    JobHandle ScheduleBatch(const TJob& a_job, int a_length, int a_batchSize,
                            std::span<const JobHandle> a_dependsOn)
    {
        static_assert(
            detail::k_hasBatchExecute<TJob> || std::is_invocable_v<TJob&, int, int>,
            "ScheduleBatch: the job needs void Execute(int start, int count) (or to be callable so)");
        CheckJobType<TJob>();
        return Emplace(a_job, BeginJob(detail::JobKind::Batch, &detail::RunJobBatch<TJob>, sizeof(TJob),
                                       a_length, a_batchSize, a_dependsOn, "ScheduleBatch"));
    }
    template <class TJob>
    JobHandle ScheduleBatch(const TJob& a_job, int a_length, int a_batchSize,
                            std::initializer_list<JobHandle> a_dependsOn = {})
    {
        return ScheduleBatch(a_job, a_length, a_batchSize,
                             std::span<const JobHandle>(a_dependsOn.begin(), a_dependsOn.size()));
    }
    template <class TJob>
    JobHandle ScheduleBatch(const TJob& a_job, int a_length, int a_batchSize, const JobHandle& a_dependsOn)
    {
        return ScheduleBatch(a_job, a_length, a_batchSize, std::span<const JobHandle>(&a_dependsOn, 1));
    }

    // A handle that completes when all of a_dependsOn have (a job without a body). Already
    // completed (a default handle) when none of them is unfinished.
    JobHandle CombineDependencies(std::span<const JobHandle> a_dependsOn);
    JobHandle CombineDependencies(std::initializer_list<JobHandle> a_dependsOn)
    {
        return CombineDependencies(std::span<const JobHandle>(a_dependsOn.begin(), a_dependsOn.size()));
    }

    // Starts every scheduled job that has not been started yet; returns without waiting.
    void StartScheduled();

    // Starts a_handle's job (and its unstarted dependencies) if needed and waits for it. A default
    // or finished handle is a no-op. The handle must come from this system.
    void Complete(const JobHandle& a_handle);

    // Starts everything scheduled and waits until every job has finished.
    void CompleteAll();

    // True once the job has finished; a default handle is finished.
    bool IsCompleted(const JobHandle& a_handle) const;

    JobBackend Backend() const { return m_backend; }
    // Worker threads of the Tbb backend (the main thread helps besides); 0 for Inline.
    int WorkerCount() const;

    // Diagnostics for tests: records in the pool (in use or free), and jobs scheduled but not
    // started.
    std::size_t PooledRecordCount() const { return m_recordCount; }
    std::size_t UnstartedCount() const;

    // The system game code schedules on; see the header comment for the default.
    static JobSystem& Current();
    // Makes a_system current (null: back to the default). The caller keeps ownership; a system
    // that is destroyed while current stops being current.
    static void SetCurrent(JobSystem* a_system);

private:
    struct QueuedJob
    {
        detail::JobRecord* record;
        std::uint32_t generation;
    };

    template <class TJob>
    static constexpr void CheckJobType()
    {
        static_assert(std::is_trivially_copyable_v<TJob>,
                      "a job must be a trivially copyable value (values and BufferViews, nothing it owns)");
        static_assert(alignof(TJob) <= 64, "a job must not be aligned beyond 64 bytes");
    }

    template <class TJob>
    JobHandle Emplace(const TJob& a_job, detail::JobSlot a_slot)
    {
        if (a_slot.record == nullptr)
        {
            return {};
        }
        ::new (a_slot.storage) TJob(a_job);
        return CommitJob(a_slot.record);
    }

    detail::JobSlot BeginJob(detail::JobKind a_kind, detail::JobFunction a_function, std::size_t a_size,
                             int a_length, int a_batchSize, std::span<const JobHandle> a_dependsOn,
                             const char* a_operation);
    JobHandle CommitJob(detail::JobRecord* a_record);

    bool OnMainThread() const;
    bool IsFinished(const detail::JobRecord& a_record, std::uint32_t a_generation) const;
    detail::JobRecord* AcquireRecord();
    void Sweep();
    // Starts every queued job that has not started yet and empties the queue.
    void StartQueue();
    // Fills m_toStart with a_root and its unstarted dependencies, in schedule order, marked started.
    void CollectUnstarted(detail::JobRecord& a_root);

    JobBackend m_backend;
    std::thread::id m_mainThread;
    std::unique_ptr<detail::JobExecutor> m_executor;

    // The pool: chunks of records that never move, the free list, and the records handed out.
    std::vector<std::unique_ptr<detail::JobRecord[]>> m_chunks;
    std::size_t m_recordCount = 0;
    std::vector<detail::JobRecord*> m_free;
    std::vector<detail::JobRecord*> m_live;
    std::size_t m_sweepThreshold = 64;

    std::vector<QueuedJob> m_queue;  // scheduled, in schedule order; started ones are skipped
    std::size_t m_queueCompactThreshold = 64;
    std::uint64_t m_nextSequence = 0;
    std::uint32_t m_walkEpoch = 0;
    std::vector<detail::JobRecord*> m_walk;     // scratch of CollectUnstarted
    std::vector<detail::JobRecord*> m_toStart;  // scratch of the start operations
};

// Makes a system current for its lifetime and restores the previous one afterwards.
class ScopedJobSystem
{
public:
    explicit ScopedJobSystem(JobSystem& a_system);
    ~ScopedJobSystem();
    ScopedJobSystem(const ScopedJobSystem&) = delete;
    ScopedJobSystem& operator=(const ScopedJobSystem&) = delete;

private:
    JobSystem* m_previous;
};

}  // namespace engine
