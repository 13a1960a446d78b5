#include "engine/jobs/JobSystem.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "engine/core/Log.h"
#include "engine/jobs/JobExecutor.h"
#include "engine/jobs/JobRecord.h"

namespace engine
{

namespace
{
// Records are allocated in chunks that never move, so workers can hold plain pointers to them
// while the main thread grows the pool.
constexpr std::size_t k_recordsPerChunk = 64;
constexpr std::size_t k_minSweepThreshold = 64;

// Set by apps and tests; null means the default system. Main thread only; atomic so that a
// misuse from another thread is a wrong answer rather than undefined behaviour.
std::atomic<JobSystem*> s_current{nullptr};

const char* NotScheduled()
{
    return "; the job is not scheduled";
}
}  // namespace

// --- JobHandle --------------------------------------------------------------------------------

void JobHandle::Complete() const
{
    if (m_system != nullptr)
    {
        m_system->Complete(*this);
    }
}

bool JobHandle::IsCompleted() const
{
    return m_system == nullptr || m_system->IsCompleted(*this);
}

// --- JobSystem: life ----------------------------------------------------------------------------

JobSystem::JobSystem(JobBackend a_backend, int a_workerCount)
    : m_backend(a_backend),
      m_mainThread(std::this_thread::get_id()),
      m_executor(a_backend == JobBackend::Inline ? detail::MakeInlineExecutor()
                                                 : detail::MakeTbbExecutor(a_workerCount))
{
}

JobSystem::~JobSystem()
{
    JobSystem* self = this;
    s_current.compare_exchange_strong(self, nullptr);
    // Whatever is still queued runs now: a job's outputs may be owned by code that waits for it,
    // and a record must not be freed under a running job.
    StartQueue();
    m_executor->WaitAll();
    m_executor.reset();
}

JobSystem& JobSystem::Current()
{
    if (JobSystem* current = s_current.load(std::memory_order_acquire))
    {
        return *current;
    }
    static JobSystem s_default(JobBackend::Tbb, k_allWorkers);
    return s_default;
}

void JobSystem::SetCurrent(JobSystem* a_system)
{
    s_current.store(a_system, std::memory_order_release);
}

ScopedJobSystem::ScopedJobSystem(JobSystem& a_system) : m_previous(s_current.load(std::memory_order_acquire))
{
    JobSystem::SetCurrent(&a_system);
}

ScopedJobSystem::~ScopedJobSystem()
{
    JobSystem::SetCurrent(m_previous);
}

int JobSystem::WorkerCount() const
{
    return m_executor->WorkerCount();
}

bool JobSystem::OnMainThread() const
{
    return std::this_thread::get_id() == m_mainThread && !detail::InsideJobScope::Active();
}

bool JobSystem::IsFinished(const detail::JobRecord& a_record, std::uint32_t a_generation) const
{
    // Another generation means the record was recycled, which happens only after the job finished.
    return a_record.generation != a_generation || a_record.done.load(std::memory_order_acquire);
}

// --- the pool -----------------------------------------------------------------------------------

detail::JobRecord* JobSystem::AcquireRecord()
{
    if (m_free.empty() && m_live.size() >= m_sweepThreshold)
    {
        Sweep();
    }
    if (m_free.empty())
    {
        m_chunks.push_back(std::make_unique<detail::JobRecord[]>(k_recordsPerChunk));
        detail::JobRecord* chunk = m_chunks.back().get();
        for (std::size_t i = k_recordsPerChunk; i > 0; --i)
        {
            m_free.push_back(&chunk[i - 1]);
        }
        m_recordCount += k_recordsPerChunk;
    }
    detail::JobRecord* record = m_free.back();
    m_free.pop_back();
    m_live.push_back(record);
    return record;
}

void JobSystem::Sweep()
{
    std::size_t kept = 0;
    for (detail::JobRecord* record : m_live)
    {
        if (!record->retired.load(std::memory_order_acquire))
        {
            m_live[kept++] = record;
            continue;
        }
        // The finisher's last access happened before `retired`; nobody else refers to the record
        // except through generation-checked references.
        ++record->generation;
        record->started = false;
        record->dependencies.clear();
        record->dependents.clear();
        record->finished = false;
        record->done.store(false, std::memory_order_relaxed);
        record->retired.store(false, std::memory_order_relaxed);
        m_free.push_back(record);
    }
    m_live.resize(kept);
    // Sweeping again only once the live set has doubled keeps the cost per job constant.
    m_sweepThreshold = std::max(k_minSweepThreshold, 2 * kept);
}

// --- scheduling ---------------------------------------------------------------------------------

detail::JobSlot JobSystem::BeginJob(detail::JobKind a_kind, detail::JobFunction a_function,
                                    std::size_t a_size, int a_length, int a_batchSize,
                                    std::span<const JobHandle> a_dependsOn, const char* a_operation)
{
    if (!OnMainThread())
    {
        Log::Error(
            Str("JobSystem.", a_operation, ": called off the main thread or from a job", NotScheduled()));
        return {};
    }
    if (a_kind == detail::JobKind::Batch)
    {
        if (a_batchSize < 1)
        {
            Log::Error(Str("JobSystem.ScheduleBatch: batch size must be at least 1, got ", a_batchSize,
                           NotScheduled()));
            return {};
        }
        if (a_length < 0)
        {
            Log::Error(Str("JobSystem.ScheduleBatch: item count must not be negative, got ", a_length,
                           NotScheduled()));
            return {};
        }
    }
    bool anyUnfinished = false;
    for (const JobHandle& dependency : a_dependsOn)
    {
        if (dependency.m_system == nullptr)
        {
            continue;
        }
        if (dependency.m_system != this)
        {
            Log::Error(Str("JobSystem.", a_operation, ": a dependency belongs to another job system",
                           NotScheduled()));
            return {};
        }
        anyUnfinished = anyUnfinished || !IsFinished(*dependency.m_record, dependency.m_generation);
    }
    if (a_kind == detail::JobKind::Batch && a_length == 0)
    {
        // Nothing to run; it only carries its dependencies on to its dependents.
        a_kind = detail::JobKind::Empty;
    }
    if (a_kind == detail::JobKind::Empty && !anyUnfinished)
    {
        return {};
    }

    detail::JobRecord* record = AcquireRecord();
    record->payload = record->Storage(a_size);
    if (record->payload == nullptr)
    {
        Log::Error(Str("JobSystem.", a_operation, ": out of memory for a job of ", a_size, " bytes",
                       NotScheduled()));
        m_live.pop_back();
        m_free.push_back(record);
        return {};
    }
    record->kind = a_kind;
    record->function = a_kind == detail::JobKind::Empty ? nullptr : a_function;
    record->length = a_length;
    record->batchSize = a_batchSize;
    record->pending.store(1, std::memory_order_relaxed);  // the "not started" hold

    for (const JobHandle& dependency : a_dependsOn)
    {
        if (dependency.m_system == nullptr || dependency.m_record->generation != dependency.m_generation)
        {
            continue;
        }
        detail::JobRecord& before = *dependency.m_record;
        std::lock_guard lock(before.mutex);
        if (!before.finished)
        {
            // Counted under the lock, so the finisher's decrement always comes after it.
            record->pending.fetch_add(1, std::memory_order_relaxed);
            before.dependents.push_back(record);
            record->dependencies.push_back({&before, dependency.m_generation});
        }
    }
    return {record, record->payload};
}

JobHandle JobSystem::CommitJob(detail::JobRecord* a_record)
{
    a_record->sequence = m_nextSequence++;
    // An app that never calls StartScheduled starts everything through Complete; drop the
    // started entries now and then so that the queue does not grow without bound.
    if (m_queue.size() >= m_queueCompactThreshold)
    {
        std::erase_if(
            m_queue, [](const QueuedJob& a_queued)
            { return a_queued.record->generation != a_queued.generation || a_queued.record->started; });
        m_queueCompactThreshold = std::max(k_minSweepThreshold, 2 * m_queue.size());
    }
    m_queue.push_back({a_record, a_record->generation});
    return JobHandle(this, a_record, a_record->generation);
}

JobHandle JobSystem::CombineDependencies(std::span<const JobHandle> a_dependsOn)
{
    const detail::JobSlot slot =
        BeginJob(detail::JobKind::Empty, nullptr, 0, 0, 1, a_dependsOn, "CombineDependencies");
    return slot.record == nullptr ? JobHandle() : CommitJob(slot.record);
}

// --- starting and waiting -------------------------------------------------------------------------

void JobSystem::StartScheduled()
{
    if (!OnMainThread())
    {
        Log::Error("JobSystem.StartScheduled: called off the main thread or from a job; nothing was started");
        return;
    }
    Sweep();
    StartQueue();
}

void JobSystem::StartQueue()
{
    m_toStart.clear();
    for (const QueuedJob& queued : m_queue)
    {
        // A queue entry outlives its job when the record was recycled for another.
        if (queued.record->generation == queued.generation && !queued.record->started)
        {
            queued.record->started = true;
            m_toStart.push_back(queued.record);
        }
    }
    m_queue.clear();
    m_executor->Start(m_toStart);
}

void JobSystem::CollectUnstarted(detail::JobRecord& a_root)
{
    if (++m_walkEpoch == 0)
    {
        for (const auto& chunk : m_chunks)
        {
            for (std::size_t i = 0; i < k_recordsPerChunk; ++i)
            {
                chunk[i].walkMark = 0;
            }
        }
        m_walkEpoch = 1;
    }
    // Iterative: a chain of thousands of jobs must not recurse.
    m_walk.clear();
    m_toStart.clear();
    a_root.walkMark = m_walkEpoch;
    m_walk.push_back(&a_root);
    while (!m_walk.empty())
    {
        detail::JobRecord* record = m_walk.back();
        m_walk.pop_back();
        m_toStart.push_back(record);
        for (const detail::JobDependency& dependency : record->dependencies)
        {
            detail::JobRecord* before = dependency.record;
            if (before->generation == dependency.generation && !before->started &&
                before->walkMark != m_walkEpoch)
            {
                before->walkMark = m_walkEpoch;
                m_walk.push_back(before);
            }
        }
    }
    // Schedule order is a topological order; the inline backend then runs them in it.
    std::sort(m_toStart.begin(), m_toStart.end(),
              [](const detail::JobRecord* a_a, const detail::JobRecord* a_b)
              { return a_a->sequence < a_b->sequence; });
    for (detail::JobRecord* record : m_toStart)
    {
        record->started = true;
    }
}

void JobSystem::Complete(const JobHandle& a_handle)
{
    if (a_handle.m_system == nullptr)
    {
        return;
    }
    if (a_handle.m_system != this)
    {
        Log::Error("JobSystem.Complete: the handle belongs to another job system; nothing was completed");
        return;
    }
    if (!OnMainThread())
    {
        Log::Error("JobSystem.Complete: called off the main thread or from a job; nothing was completed");
        return;
    }
    detail::JobRecord& record = *a_handle.m_record;
    if (IsFinished(record, a_handle.m_generation))
    {
        return;
    }
    if (!record.started)
    {
        CollectUnstarted(record);
        m_executor->Start(m_toStart);
    }
    if (!record.done.load(std::memory_order_acquire))
    {
        // oneTBB: waits for every started job, the main thread helping; they are all this frame's.
        m_executor->WaitAll();
    }
    assert(record.done.load(std::memory_order_acquire));
}

void JobSystem::CompleteAll()
{
    if (!OnMainThread())
    {
        Log::Error("JobSystem.CompleteAll: called off the main thread or from a job; nothing was completed");
        return;
    }
    StartScheduled();
    m_executor->WaitAll();
    Sweep();
}

bool JobSystem::IsCompleted(const JobHandle& a_handle) const
{
    if (a_handle.m_system == nullptr)
    {
        return true;
    }
    if (a_handle.m_system != this)
    {
        return a_handle.m_system->IsCompleted(a_handle);
    }
    if (!OnMainThread())
    {
        Log::Error("JobSystem.IsCompleted: called off the main thread or from a job; answering false");
        return false;
    }
    return IsFinished(*a_handle.m_record, a_handle.m_generation);
}

std::size_t JobSystem::UnstartedCount() const
{
    std::size_t count = 0;
    for (const QueuedJob& queued : m_queue)
    {
        count += queued.record->generation == queued.generation && !queued.record->started ? 1 : 0;
    }
    return count;
}

}  // namespace engine
