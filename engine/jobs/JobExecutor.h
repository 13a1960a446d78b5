#pragma once
// Internal to engine/jobs: what a backend does. The JobSystem keeps the pool, the queue and the
// dependency edges; an executor only starts records and waits.

#include <memory>
#include <span>

#include "engine/jobs/JobRecord.h"

namespace engine::detail
{

class JobExecutor
{
public:
    virtual ~JobExecutor() = default;

    // Main thread: drops the "not started" hold of each record, in the given order; a record whose
    // pending count reaches zero is launched.
    virtual void Start(std::span<JobRecord* const> a_records) = 0;
    // Main thread: returns once every started job has finished (the thread may help meanwhile).
    virtual void WaitAll() = 0;
    virtual int WorkerCount() const = 0;

protected:
    JobExecutor() = default;

    // Hands a ready record (pending reached zero) to the backend; any thread.
    virtual void Launch(JobRecord& a_record) = 0;

    // Drops one hold of a_record; launches it when that was the last.
    void Release(JobRecord& a_record);
    // Runs every batch of a_record on this thread, in increasing order.
    static void RunSerially(JobRecord& a_record);
    // After the body: marks the job done, releases its dependents, then retires the record (the
    // calling thread's last access to it).
    void Finish(JobRecord& a_record);
};

std::unique_ptr<JobExecutor> MakeInlineExecutor();
std::unique_ptr<JobExecutor> MakeTbbExecutor(int a_workerCount);

}  // namespace engine::detail
