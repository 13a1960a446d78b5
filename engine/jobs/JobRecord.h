#pragma once
// Internal to engine/jobs (JobSystem.cpp and the executors); game code never includes this.
//
// JobRecord: one pooled job. Who touches what:
//   - main thread only: payload set-up, kind, length, batchSize, sequence, generation, started,
//     walkMark, dependencies; all written before the job is started, reset when it is recycled.
//   - any thread, synchronised: pending (release/acquire), done and retired (release/acquire),
//     and finished + dependents under the mutex.
// A record is recycled (by the main thread) only after `retired`, which the thread that ran the
// job stores as its very last access to the record.
//
// The synchronisation is our own std::atomic and std::mutex, visible to ThreadSanitizer, so no
// happens-before edge we rely on runs only through uninstrumented oneTBB code: see tests/tsan.supp.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/jobs/JobSystem.h"

namespace engine::detail
{

struct JobDependency
{
    JobRecord* record;
    std::uint32_t generation;
};

struct JobRecord
{
    JobRecord() = default;
    ~JobRecord();
    JobRecord(const JobRecord&) = delete;
    JobRecord& operator=(const JobRecord&) = delete;

    // Returns storage for a payload of a_size bytes aligned to 64: the inline bytes, or the side
    // buffer, grown when needed and kept for the next job; null when memory is exhausted.
    void* Storage(std::size_t a_size);
    int BatchCount() const
    {
        return static_cast<int>((static_cast<std::int64_t>(length) + batchSize - 1) / batchSize);
    }

    alignas(64) std::byte inlineStorage[k_jobInlineBytes];
    std::byte* overflowStorage = nullptr;
    std::size_t overflowCapacity = 0;

    void* payload = nullptr;
    JobFunction function = nullptr;
    JobKind kind = JobKind::Empty;
    int length = 0;
    int batchSize = 1;
    std::uint64_t sequence = 0;
    std::uint32_t generation = 1;
    std::uint32_t walkMark = 0;
    bool started = false;
    // The dependencies this job waits for (each got an edge in its dependents list). Stale entries
    // (another generation) are finished ones.
    std::vector<JobDependency> dependencies;

    // 1 for "not started yet" + 1 per unfinished dependency; the job becomes ready at 0.
    std::atomic<int> pending{0};
    // Carries the happens-before edges between a batch job's batches and the thread that runs it.
    std::atomic<int> batchSync{0};
    std::atomic<bool> done{false};
    std::atomic<bool> retired{false};

    std::mutex mutex;
    bool finished = false;               // under mutex: no more dependents may be added
    std::vector<JobRecord*> dependents;  // under mutex until finished, then read by the finisher
};

// Set while the current thread runs a job, so that the job system can refuse calls from jobs even
// on the main thread (inline, or while it helps).
class InsideJobScope
{
public:
    InsideJobScope();
    ~InsideJobScope();
    InsideJobScope(const InsideJobScope&) = delete;
    InsideJobScope& operator=(const InsideJobScope&) = delete;

    static bool Active();

private:
    bool m_previous;
};

}  // namespace engine::detail
