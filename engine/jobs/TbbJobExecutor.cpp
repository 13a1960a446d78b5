// The oneTBB backend. The only file that includes oneTBB.
//
// One task_arena (workers + one slot reserved for the main thread) and one task_group. A job
// becomes a task_group task when its pending count reaches zero; a batch job's task runs a
// parallel_for over its batch indices with grain 1 and the simple partitioner, so each leaf range
// is exactly one batch. The main thread joins the arena to start jobs and to wait (it helps).
//
// Every happens-before edge the job system promises is carried by our own atomics as well
// (JobRecord.h), because ThreadSanitizer cannot see through the uninstrumented libtbb.

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "engine/jobs/JobExecutor.h"

namespace engine::detail
{

namespace
{

int AllWorkers()
{
    return std::max(1, tbb::info::default_concurrency() - 1);
}

class TbbJobExecutor final : public JobExecutor
{
public:
    explicit TbbJobExecutor(int a_workerCount)
        : m_workerCount(a_workerCount <= 0 ? AllWorkers() : a_workerCount), m_arena(m_workerCount + 1, 1)
    {
    }

    // noexcept although task_group's destructor is not: it throws only when not waited for, and
    // we always wait.
    ~TbbJobExecutor() noexcept override { WaitAll(); }

    void Start(std::span<JobRecord* const> a_records) override
    {
        if (a_records.empty())
        {
            return;
        }
        m_arena.execute(
            [&]
            {
                for (JobRecord* record : a_records)
                {
                    Release(*record);
                }
            });
    }

    void WaitAll() override
    {
        m_arena.execute([&] { m_group.wait(); });
    }

    int WorkerCount() const override { return m_workerCount; }

protected:
    // Called inside the arena: by the main thread from Start, or by the thread finishing a
    // dependency.
    void Launch(JobRecord& a_record) override
    {
        JobRecord* record = &a_record;
        m_group.run([this, record] { Run(*record); });
    }

private:
    void Run(JobRecord& a_record)
    {
        // Pairs with the release of the Release() that took the count to zero.
        (void)a_record.pending.load(std::memory_order_acquire);
        if (a_record.kind == JobKind::Batch && a_record.BatchCount() > 1)
        {
            RunBatchesInParallel(a_record);
        }
        else
        {
            InsideJobScope scope;
            RunSerially(a_record);
        }
        Finish(a_record);
    }

    static void RunBatchesInParallel(JobRecord& a_record)
    {
        JobRecord* record = &a_record;
        // Each batch acquires what this thread has seen and releases what it wrote; the final
        // acquire below collects every batch's writes for whoever completes the job.
        record->batchSync.store(0, std::memory_order_release);
        tbb::parallel_for(
            tbb::blocked_range<int>(0, record->BatchCount(), 1),
            [record](const tbb::blocked_range<int>& a_range)
            {
                InsideJobScope scope;
                (void)record->batchSync.load(std::memory_order_acquire);
                const int batchSize = record->batchSize;
                for (int b = a_range.begin(); b != a_range.end(); ++b)
                {
                    const int start = b * batchSize;
                    record->function(record->payload, start, std::min(batchSize, record->length - start));
                }
                record->batchSync.fetch_add(1, std::memory_order_release);
            },
            tbb::simple_partitioner{});
        (void)record->batchSync.load(std::memory_order_acquire);
    }

    int m_workerCount;
    tbb::task_arena m_arena;
    tbb::task_group m_group;
};

}  // namespace

std::unique_ptr<JobExecutor> MakeTbbExecutor(int a_workerCount)
{
    return std::make_unique<TbbJobExecutor>(a_workerCount);
}

}  // namespace engine::detail
