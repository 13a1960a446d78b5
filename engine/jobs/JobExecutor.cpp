#include "engine/jobs/JobExecutor.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <vector>

namespace engine::detail
{

namespace
{
thread_local bool t_insideJob = false;
}  // namespace

// --- JobRecord --------------------------------------------------------------------------------

JobRecord::~JobRecord()
{
    if (overflowStorage != nullptr)
    {
        ::operator delete (overflowStorage, std::align_val_t{64});
    }
}

void* JobRecord::Storage(std::size_t a_size)
{
    if (a_size <= k_jobInlineBytes)
    {
        return inlineStorage;
    }
    if (a_size > overflowCapacity)
    {
        // Rare (jobs larger than k_jobInlineBytes) and kept for the record's next jobs.
        if (overflowStorage != nullptr)
        {
            ::operator delete (overflowStorage, std::align_val_t{64});
        }
        overflowStorage =
            static_cast<std::byte*>(::operator new (a_size, std::align_val_t{64}, std::nothrow));
        overflowCapacity = overflowStorage != nullptr ? a_size : 0;
    }
    return overflowStorage;
}

// --- InsideJobScope ---------------------------------------------------------------------------

InsideJobScope::InsideJobScope() : m_previous(t_insideJob)
{
    t_insideJob = true;
}
InsideJobScope::~InsideJobScope()
{
    t_insideJob = m_previous;
}
bool InsideJobScope::Active()
{
    return t_insideJob;
}

// --- JobExecutor ------------------------------------------------------------------------------

void JobExecutor::Release(JobRecord& a_record)
{
    // acq_rel: the release publishes what this thread wrote (the main thread: the payload; a
    // finishing dependency: its outputs) to whoever takes the count to zero and launches the job.
    if (a_record.pending.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        Launch(a_record);
    }
}

void JobExecutor::RunSerially(JobRecord& a_record)
{
    switch (a_record.kind)
    {
        case JobKind::Single:
            a_record.function(a_record.payload, 0, 1);
            break;
        case JobKind::Batch:
        {
            const int batchSize = a_record.batchSize;
            const int batches = a_record.BatchCount();
            for (int b = 0; b < batches; ++b)
            {
                const int start = b * batchSize;
                a_record.function(a_record.payload, start, std::min(batchSize, a_record.length - start));
            }
            break;
        }
        case JobKind::Empty:
            break;
    }
}

void JobExecutor::Finish(JobRecord& a_record)
{
    {
        // From here on the main thread adds no dependents: it sees `finished` under the same lock.
        std::lock_guard lock(a_record.mutex);
        a_record.finished = true;
    }
    a_record.done.store(true, std::memory_order_release);
    for (JobRecord* dependent : a_record.dependents)
    {
        Release(*dependent);
    }
    // Last access: the main thread may recycle the record as soon as it sees this.
    a_record.retired.store(true, std::memory_order_release);
}

// --- Inline backend ---------------------------------------------------------------------------

namespace
{

// Runs every job on the main thread at the moment it becomes ready. The JobSystem starts records
// in schedule order and a dependency is always scheduled (and so started) before its dependents,
// so jobs run in schedule order. A ready list instead of recursion keeps long chains off the stack.
class InlineJobExecutor final : public JobExecutor
{
public:
    void Start(std::span<JobRecord* const> a_records) override
    {
        for (JobRecord* record : a_records)
        {
            Release(*record);
        }
    }

    void WaitAll() override { assert(m_ready.empty()); }
    int WorkerCount() const override { return 0; }

protected:
    void Launch(JobRecord& a_record) override
    {
        m_ready.push_back(&a_record);
        if (m_draining)
        {
            return;
        }
        m_draining = true;
        for (std::size_t i = 0; i < m_ready.size(); ++i)
        {
            JobRecord& record = *m_ready[i];
            {
                InsideJobScope scope;
                RunSerially(record);
            }
            Finish(record);
        }
        m_ready.clear();
        m_draining = false;
    }

private:
    std::vector<JobRecord*> m_ready;
    bool m_draining = false;
};

}  // namespace

std::unique_ptr<JobExecutor> MakeInlineExecutor()
{
    return std::make_unique<InlineJobExecutor>();
}

}  // namespace engine::detail
