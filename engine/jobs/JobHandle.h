#pragma once
// JobHandle: the caller's token for one scheduled job (see JobSystem.h for the whole contract).
//
// A default-constructed handle stands for a job that has already finished: IsCompleted() is true
// and Complete() does nothing. So does the handle of an abandoned (misused) schedule, and the
// handle of a batch job over zero items without unfinished dependencies.
//
// Handles are small values; copy them freely. Complete() may be called any number of times, on
// any copy. A handle stays valid as long as its JobSystem lives (job records are pooled and
// reused, and a generation number tells an old handle that its job finished long ago).
//
// Thread contract: main thread only (the thread that created the JobSystem), like the whole
// scheduling API; never from inside a job.

#include <cstdint>

namespace engine
{

class JobSystem;

namespace detail
{
struct JobRecord;
}

class JobHandle
{
public:
    JobHandle() = default;

    // Waits until the job has finished. A job that has not been started yet is started first,
    // together with the unstarted jobs it depends on (nothing else). Idempotent.
    void Complete() const;

    // True once the job has finished (never true for a job that has not been started).
    bool IsCompleted() const;

    // The system that scheduled the job; null for a default (finished) handle.
    JobSystem* System() const { return m_system; }

private:
    friend class JobSystem;

    JobHandle(JobSystem* a_system, detail::JobRecord* a_record, std::uint32_t a_generation)
        : m_system(a_system), m_record(a_record), m_generation(a_generation)
    {
    }

    JobSystem* m_system = nullptr;
    detail::JobRecord* m_record = nullptr;
    std::uint32_t m_generation = 0;
};

}  // namespace engine
