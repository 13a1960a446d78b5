// The job system's own cost: schedule + complete of one batch job over 65,536 items in batches of
// 64 (1,024 batches) doing trivial work, on the inline backend and on oneTBB with 1, 2 and all
// workers. Wall-clock time (UseRealTime): the work runs on other threads than the timing one.
//
//   build/release/bench/engine/orvo-bench-jobs

#include <benchmark/benchmark.h>

#include "engine/jobs/JobSystem.h"
#include "engine/jobs/NativeBuffer.h"

namespace
{

using engine::BufferView;
using engine::JobBackend;
using engine::JobHandle;
using engine::JobSystem;
using engine::NativeBuffer;

constexpr int k_items = 65536;
constexpr int k_batchSize = 64;

struct TrivialJob
{
    BufferView<const float> input;
    BufferView<float> output;

    void Execute(int a_start, int a_count) const
    {
        for (int i = a_start; i < a_start + a_count; ++i)
        {
            output[i] = input[i] * 2.0f + 1.0f;
        }
    }
};

struct EmptyJob
{
    void Execute() const {}
};

// Schedule + Complete (which starts the unstarted job itself), as a one-off job is used.
void BatchJob(benchmark::State& a_state, JobBackend a_backend, int a_workers)
{
    JobSystem jobs(a_backend, a_workers);
    NativeBuffer<float> input(k_items);
    NativeBuffer<float> output(k_items);
    for (int i = 0; i < k_items; ++i)
    {
        input[i] = static_cast<float>(i);
    }
    for (auto _ : a_state)
    {
        const JobHandle handle = jobs.ScheduleBatch(TrivialJob{input.ReadOnly(), output}, k_items, k_batchSize);
        handle.Complete();
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    a_state.SetItemsProcessed(a_state.iterations() * k_items);
    a_state.counters["workers"] = jobs.WorkerCount();
}

// The game's path: schedule, start all scheduled jobs, then complete.
void BatchJobFlushed(benchmark::State& a_state, JobBackend a_backend, int a_workers)
{
    JobSystem jobs(a_backend, a_workers);
    NativeBuffer<float> input(k_items);
    NativeBuffer<float> output(k_items);
    for (auto _ : a_state)
    {
        const JobHandle handle = jobs.ScheduleBatch(TrivialJob{input.ReadOnly(), output}, k_items, k_batchSize);
        jobs.StartScheduled();
        handle.Complete();
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    a_state.SetItemsProcessed(a_state.iterations() * k_items);
}

// Per-job overhead: one empty single job, scheduled and completed.
void EmptySingleJob(benchmark::State& a_state, JobBackend a_backend, int a_workers)
{
    JobSystem jobs(a_backend, a_workers);
    for (auto _ : a_state)
    {
        jobs.Schedule(EmptyJob{}).Complete();
    }
}

constexpr int k_all = JobSystem::k_allWorkers;

BENCHMARK_CAPTURE(BatchJob, inline, JobBackend::Inline, 0)->UseRealTime();
BENCHMARK_CAPTURE(BatchJob, tbb_1_worker, JobBackend::Tbb, 1)->UseRealTime();
BENCHMARK_CAPTURE(BatchJob, tbb_2_workers, JobBackend::Tbb, 2)->UseRealTime();
BENCHMARK_CAPTURE(BatchJob, tbb_all_workers, JobBackend::Tbb, k_all)->UseRealTime();

BENCHMARK_CAPTURE(BatchJobFlushed, inline, JobBackend::Inline, 0)->UseRealTime();
BENCHMARK_CAPTURE(BatchJobFlushed, tbb_1_worker, JobBackend::Tbb, 1)->UseRealTime();
BENCHMARK_CAPTURE(BatchJobFlushed, tbb_2_workers, JobBackend::Tbb, 2)->UseRealTime();
BENCHMARK_CAPTURE(BatchJobFlushed, tbb_all_workers, JobBackend::Tbb, k_all)->UseRealTime();

BENCHMARK_CAPTURE(EmptySingleJob, inline, JobBackend::Inline, 0)->UseRealTime();
BENCHMARK_CAPTURE(EmptySingleJob, tbb_1_worker, JobBackend::Tbb, 1)->UseRealTime();
BENCHMARK_CAPTURE(EmptySingleJob, tbb_all_workers, JobBackend::Tbb, k_all)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
