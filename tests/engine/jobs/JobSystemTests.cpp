/*
 * Checks the job system's contract on each backend: what runs, when, how often and on which
 * thread. Most tests schedule small jobs that leave evidence in a Timeline or a NativeBuffer,
 * start them with StartScheduled or Complete, and inspect that evidence afterwards. Scheduling
 * alone must run nothing, and completing a job must bring its dependencies with it. Misuse tests
 * capture the log and expect exact error lines along with a handle that already reads as
 * completed. The last group builds its own systems to check worker counts, thread use and the
 * replaceable current system.
 */
#include "engine/jobs/JobSystem.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/jobs/NativeBuffer.h"
#include "tests/engine/jobs/JobTestBackends.h"

namespace
{

using engine::BufferView;
using engine::JobBackend;
using engine::JobHandle;
using engine::JobSystem;
using engine::LogCapture;
using engine::LogLevel;
using engine::NativeBuffer;
using jobtest::BackendCase;

using namespace std::chrono_literals;

// A clock shared by the jobs of one test: each job stamps when it started and when it ended.
struct Timeline
{
    // Each stamp takes the next tick, so no two stamps are equal and a smaller one came earlier.
    // Stamps begin at 1, which leaves 0 to mean that the event has not happened.
    std::atomic<int> clock{0};
    std::array<std::atomic<int>, 16> started{};
    std::array<std::atomic<int>, 16> ended{};
    std::array<std::atomic<int>, 16> runs{};
};

// The id indexes the Timeline arrays and must stay below 16. The Timeline is only pointed to, so
// it must live until the job has finished.
struct StampJob
{
    Timeline* timeline;
    int id;
    int sleepMicroseconds;

    void Execute() const
    {
        // fetch_add returns the old value, hence the + 1: the first job to start on a fresh clock
        // is stamped 1.
        timeline->started[id] = timeline->clock.fetch_add(1) + 1;
        timeline->runs[id].fetch_add(1);
        if (sleepMicroseconds > 0)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(sleepMicroseconds));
        }
        timeline->ended[id] = timeline->clock.fetch_add(1) + 1;
    }
};

// Each test gets a fresh system, which the fixture destroys after the test body's locals are gone.
// A test whose jobs point at its locals must therefore complete them before it returns.
class JobSystemTest : public testing::TestWithParam<BackendCase>
{
protected:
    void SetUp() override { m_jobs = jobtest::MakeSystem(GetParam()); }
    JobSystem& Jobs() { return *m_jobs; }
    bool IsTbb() const { return GetParam().backend == JobBackend::Tbb; }

    std::unique_ptr<JobSystem> m_jobs;
};

INSTANTIATE_TEST_SUITE_P(Backends, JobSystemTest, testing::ValuesIn(jobtest::k_backendCases),
                         jobtest::BackendName);

TEST_P(JobSystemTest, DependencyOrder)
{
    // A and B, then C after both, then D after C.
    Timeline t;
    // The sleeps hold a and b open long enough for c to overtake them if its dependencies were
    // ignored.
    const JobHandle a = Jobs().Schedule(StampJob{&t, 0, 3000});
    const JobHandle b = Jobs().Schedule(StampJob{&t, 1, 1000});
    const JobHandle c = Jobs().Schedule(StampJob{&t, 2, 0}, {a, b});
    const JobHandle d = Jobs().Schedule(StampJob{&t, 3, 0}, c);
    Jobs().StartScheduled();
    // Completing the last job is enough, since d needs c and c needs both a and b.
    d.Complete();
    EXPECT_TRUE(a.IsCompleted());
    EXPECT_TRUE(b.IsCompleted());
    EXPECT_TRUE(c.IsCompleted());
    EXPECT_TRUE(d.IsCompleted());
    EXPECT_GT(t.started[2], t.ended[0]);
    EXPECT_GT(t.started[2], t.ended[1]);
    EXPECT_GT(t.started[3], t.ended[2]);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(t.runs[i], 1) << i;
    }
    if (!IsTbb())
    {
        // Inline: schedule order, one after the other.
        EXPECT_EQ(t.started[0], 1);
        // Each job uses two ticks, one at its start and one at its end, so job n starts at 2n + 1
        // when they run one after another.
        EXPECT_EQ(t.started[1], 3);
        EXPECT_EQ(t.started[2], 5);
        EXPECT_EQ(t.started[3], 7);
    }
}

TEST_P(JobSystemTest, NothingRunsBeforeStartScheduled)
{
    Timeline t;
    std::vector<JobHandle> handles;
    for (int i = 0; i < 8; ++i)
    {
        handles.push_back(Jobs().Schedule(StampJob{&t, i, 0}));
    }
    // Splits into 640 / 64 = 10 batches, each adding one to slot 8. It still counts as a single
    // unstarted job, which makes 9 with the eight above.
    const JobHandle batch = Jobs().ScheduleBatch([&t](int, int) { t.runs[8].fetch_add(1); }, 640, 64);
    EXPECT_EQ(Jobs().UnstartedCount(), 9u);
    // Gives worker threads time to pick up a job wrongly; without the wait the zero counts below
    // would prove little.
    std::this_thread::sleep_for(20ms);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(t.runs[i], 0) << i;
    }
    EXPECT_FALSE(handles[0].IsCompleted());
    EXPECT_FALSE(batch.IsCompleted());

    Jobs().StartScheduled();
    EXPECT_EQ(Jobs().UnstartedCount(), 0u);
    Jobs().CompleteAll();
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(t.runs[i], 1) << i;
        EXPECT_TRUE(handles[i].IsCompleted());
    }
    EXPECT_EQ(t.runs[8], 10);
    EXPECT_TRUE(batch.IsCompleted());
}

TEST_P(JobSystemTest, CompleteOfAnUnstartedJobRunsItAndItsDependenciesOnly)
{
    Timeline t;
    const JobHandle a = Jobs().Schedule(StampJob{&t, 0, 0});
    const JobHandle unrelated = Jobs().Schedule(StampJob{&t, 1, 0});
    const JobHandle b = Jobs().Schedule(StampJob{&t, 2, 0}, a);
    const JobHandle c = Jobs().Schedule(StampJob{&t, 3, 0}, b);
    // Shares the dependency a with the chain that is completed below. Finishing a must not set
    // this job off, because it also waits for unrelated and has not been started itself.
    const JobHandle afterUnrelated = Jobs().Schedule(StampJob{&t, 4, 0}, {unrelated, a});

    c.Complete();
    EXPECT_EQ(t.runs[0], 1);
    EXPECT_EQ(t.runs[2], 1);
    EXPECT_EQ(t.runs[3], 1);
    EXPECT_GT(t.started[2], t.ended[0]);
    EXPECT_GT(t.started[3], t.ended[2]);
    EXPECT_TRUE(a.IsCompleted() && b.IsCompleted() && c.IsCompleted());

    // Leaves time for a job started by mistake to show itself before the counts are read.
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(t.runs[1], 0);
    EXPECT_EQ(t.runs[4], 0);
    EXPECT_FALSE(unrelated.IsCompleted());
    EXPECT_FALSE(afterUnrelated.IsCompleted());
    // The two jobs outside the chain of c are still waiting for a flush, so Complete removed only
    // what it started.
    EXPECT_EQ(Jobs().UnstartedCount(), 2u);

    Jobs().StartScheduled();
    afterUnrelated.Complete();
    EXPECT_EQ(t.runs[1], 1);
    EXPECT_EQ(t.runs[4], 1);
    // Started ones are not run again.
    EXPECT_EQ(t.runs[0], 1);
    EXPECT_EQ(t.runs[3], 1);
}

TEST_P(JobSystemTest, CompleteIsIdempotent)
{
    Timeline t;
    const JobHandle a = Jobs().Schedule(StampJob{&t, 0, 0});
    const JobHandle copy = a;
    LogCapture log;
    a.Complete();
    a.Complete();
    copy.Complete();
    // Completing through the system must behave like completing through the handle, including on a
    // job that is already done.
    Jobs().Complete(a);
    EXPECT_EQ(t.runs[0], 1);
    EXPECT_TRUE(a.IsCompleted());
    EXPECT_TRUE(copy.IsCompleted());

    // Long after its record has been recycled, the handle still answers "completed".
    for (int i = 0; i < 1000; ++i)
    {
        // Complete starts each of these jobs itself, so the occasional StartScheduled below finds
        // nothing to start and must cope with that.
        Jobs().Schedule([] {}).Complete();
        if (i % 100 == 0)
        {
            Jobs().StartScheduled();
        }
    }
    Jobs().CompleteAll();
    EXPECT_TRUE(a.IsCompleted());
    a.Complete();
    EXPECT_EQ(t.runs[0], 1);
    EXPECT_EQ(log.Count(), 0u);
}

TEST_P(JobSystemTest, DefaultHandleIsANoOp)
{
    LogCapture log;
    const JobHandle none;
    EXPECT_TRUE(none.IsCompleted());
    EXPECT_EQ(none.System(), nullptr);
    none.Complete();
    Jobs().Complete(none);
    EXPECT_TRUE(Jobs().IsCompleted(none));

    // A default handle is no dependency.
    Timeline t;
    const JobHandle a = Jobs().Schedule(StampJob{&t, 0, 0}, none);
    // A list made up only of default handles must act like an empty list, without holding the job
    // back or logging an error.
    const JobHandle b = Jobs().Schedule(StampJob{&t, 1, 0}, {none, none});
    Jobs().StartScheduled();
    a.Complete();
    b.Complete();
    EXPECT_EQ(t.runs[0], 1);
    EXPECT_EQ(t.runs[1], 1);
    EXPECT_EQ(log.Count(), 0u);
}

// Records (start, count) of every batch in the slot of its batch index: each batch writes only its
// own slot.
struct BatchRecorder
{
    std::pair<int, int>* calls;
    int maxBatches;
    int batchSize;
    std::atomic<int>* callCount;

    void Execute(int a_start, int a_count) const
    {
        const int batch = a_start / batchSize;
        // A batch that starts off a multiple of the batch size is not recorded, so its slot keeps
        // the placeholder and the comparison fails. The second check keeps an unexpected batch
        // from writing past the array.
        if (a_start % batchSize == 0 && batch < maxBatches)
        {
            calls[batch] = {a_start, a_count};
        }
        // Counts rejected calls too, so surplus or misaligned batches show up in the total.
        callCount->fetch_add(1);
    }
};

// Runs one batch job and returns its (start, count) pairs in batch order, whatever order they ran
// in. The job points at locals of this function, so it has to be completed before the return.
std::vector<std::pair<int, int>> RunBatches(JobSystem& a_jobs, int a_length, int a_batchSize)
{
    constexpr int k_maxBatches = 2048;
    // The placeholder {-1, -1} cannot be mistaken for a real batch, so a batch that never ran is
    // visible in the result.
    std::vector<std::pair<int, int>> calls(k_maxBatches, {-1, -1});
    std::atomic<int> callCount{0};
    const JobHandle handle = a_jobs.ScheduleBatch(
        BatchRecorder{calls.data(), k_maxBatches, a_batchSize, &callCount}, a_length, a_batchSize);
    a_jobs.StartScheduled();
    handle.Complete();
    // Rounds up to count a partial last batch: 7 items in batches of 3 give (7 + 2) / 3 = 3.
    const int expected = (a_length + a_batchSize - 1) / a_batchSize;
    EXPECT_EQ(callCount.load(), expected);
    calls.resize(static_cast<std::size_t>(std::min(expected, k_maxBatches)));
    return calls;
}

using Batches = std::vector<std::pair<int, int>>;

TEST_P(JobSystemTest, BatchBoundaries)
{
    EXPECT_EQ(RunBatches(Jobs(), 10, 64), (Batches{{0, 10}}));
    EXPECT_EQ(RunBatches(Jobs(), 64, 64), (Batches{{0, 64}}));
    EXPECT_EQ(RunBatches(Jobs(), 128, 64), (Batches{{0, 64}, {64, 64}}));
    EXPECT_EQ(RunBatches(Jobs(), 65, 64), (Batches{{0, 64}, {64, 1}}));
    EXPECT_EQ(RunBatches(Jobs(), 7, 3), (Batches{{0, 3}, {3, 3}, {6, 1}}));
    EXPECT_EQ(RunBatches(Jobs(), 1, 1), (Batches{{0, 1}}));
    // A batch size far above the item count must still pass the real count of 5, not the batch
    // size.
    EXPECT_EQ(RunBatches(Jobs(), 5, 100000), (Batches{{0, 5}}));

    const Batches ones = RunBatches(Jobs(), 1000, 1);
    ASSERT_EQ(ones.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
    {
        EXPECT_EQ(ones[static_cast<std::size_t>(i)], std::make_pair(i, 1));
    }
    // 65541 items make 1024 full batches and one of 5, or 1025 in all, which stays below the 2048
    // that RunBatches can record.
    const Batches many = RunBatches(Jobs(), 65536 + 5, 64);
    ASSERT_EQ(many.size(), 1025u);
    for (std::size_t b = 0; b < many.size(); ++b)
    {
        EXPECT_EQ(many[b].first, static_cast<int>(b) * 64);
        EXPECT_EQ(many[b].second, b + 1 < many.size() ? 64 : 5);
    }
}

TEST_P(JobSystemTest, ZeroItemsCompleteAtOnce)
{
    std::atomic<int> calls{0};
    const JobHandle handle = Jobs().ScheduleBatch([&calls](int, int) { calls.fetch_add(1); }, 0, 64);
    EXPECT_TRUE(handle.IsCompleted());  // before any flush
    handle.Complete();
    // With nothing to run and nothing to wait for, the empty job must not be left in the list of
    // unstarted jobs.
    EXPECT_EQ(Jobs().UnstartedCount(), 0u);
    Jobs().CompleteAll();
    EXPECT_EQ(calls, 0);
}

TEST_P(JobSystemTest, ZeroItemsWithAnUnfinishedDependencyCarryItOn)
{
    // A (writes), then an empty batch job after A, then B after the empty one: B sees A's write.
    NativeBuffer<int> value(1);
    BufferView<int> view = value;
    const JobHandle a = Jobs().Schedule([view] { view[0] = 41; });
    const JobHandle empty = Jobs().ScheduleBatch([](int, int) {}, 0, 64, a);
    // The job has no items but stands for its dependency, so it cannot be completed while a has
    // not run.
    EXPECT_FALSE(empty.IsCompleted());
    const JobHandle b = Jobs().Schedule([view] { view[0] += 1; }, empty);
    Jobs().StartScheduled();
    b.Complete();
    EXPECT_TRUE(empty.IsCompleted());
    // Shows both the order and the visibility of the write: if b had run before a, the result
    // would be 41.
    EXPECT_EQ(value[0], 42);
}

TEST_P(JobSystemTest, CombineDependencies)
{
    Timeline t;
    const JobHandle a = Jobs().Schedule(StampJob{&t, 0, 2000});
    const JobHandle b = Jobs().Schedule(StampJob{&t, 1, 0});
    // The combined handle completes once both jobs have. The sleep in a gives c a chance to start
    // too early if the combination let it through.
    const JobHandle both = Jobs().CombineDependencies({a, b});
    const JobHandle c = Jobs().Schedule(StampJob{&t, 2, 0}, both);
    c.Complete();  // never flushed: Complete starts c, the combination, a and b
    EXPECT_TRUE(both.IsCompleted());
    EXPECT_GT(t.started[2], t.ended[0]);
    EXPECT_GT(t.started[2], t.ended[1]);

    // Nothing unfinished to combine: already completed.
    EXPECT_TRUE(Jobs().CombineDependencies({a, b, JobHandle()}).IsCompleted());
    EXPECT_TRUE(Jobs().CombineDependencies({}).IsCompleted());
}

// A job in the game's shape: views of shared input and of its own output, values copied in.
struct ScaleJob
{
    BufferView<const float> input;
    BufferView<float> output;
    float scale;
    float bias;

    void Execute(int a_start, int a_count) const
    {
        for (int i = a_start; i < a_start + a_count; ++i)
        {
            output[i] = input[i] * scale + bias;
        }
    }
};

TEST_P(JobSystemTest, PlainStructJobWithViews)
{
    NativeBuffer<float> input(1000);
    NativeBuffer<float> output(1000);
    for (int i = 0; i < input.Length(); ++i)
    {
        input[i] = static_cast<float>(i);
    }
    ScaleJob job{input, output, 2.0f, 0.5f};
    const JobHandle handle = Jobs().ScheduleBatch(job, input.Length(), 64);
    job.scale = 100.0f;  // the job was copied when scheduled
    handle.Complete();
    for (int i = 0; i < output.Length(); ++i)
    {
        // Exact comparison is fine here: doubling a whole number below 1000 and adding 0.5 gives
        // values a float represents exactly.
        ASSERT_EQ(output[i], static_cast<float>(i) * 2.0f + 0.5f) << i;
    }
}

// Larger than the record's inline storage: goes to the record's side buffer.
struct BigJob
{
    // 400 floats take 1600 bytes, and the assertion below the struct fails the build if the inline
    // storage ever grows enough to hold the whole job.
    std::array<float, 400> table;
    BufferView<float> output;

    // Not const, because it changes its own table. This is correct only while no two batches share
    // one job object.
    void Execute(int a_start, int a_count)
    {
        // Each batch has its own copy, so the members may serve as scratch.
        table[0] += 1.0f;
        for (int i = a_start; i < a_start + a_count; ++i)
        {
            output[i] = table[static_cast<std::size_t>(i) % table.size()] + table[0];
        }
    }
};
static_assert(sizeof(BigJob) > engine::k_jobInlineBytes);

TEST_P(JobSystemTest, JobsLargerThanTheInlineStorage)
{
    NativeBuffer<float> output(1000);
    BigJob job{};
    for (std::size_t i = 0; i < job.table.size(); ++i)
    {
        job.table[i] = static_cast<float>(i);
    }
    job.output = output;
    // The local job is copied at each scheduling and never changed itself, so each round starts
    // from the same table and writes the same values.
    for (int round = 0; round < 3; ++round)
    {
        Jobs().ScheduleBatch(job, output.Length(), 16).Complete();
    }
    for (int i = 0; i < output.Length(); ++i)
    {
        // Each batch raises its copy of table[0] from 0 to 1 and adds it to each item. Item 5
        // gives 5 + 1 = 6, while item 400 reads table[0] twice and gives 1 + 1 = 2. If batches
        // shared a copy, table[0] would keep growing and the results would come out too large.
        const float expected = i % 400 == 0 ? 1.0f + 1.0f : static_cast<float>(i % 400) + 1.0f;
        ASSERT_EQ(output[i], expected) << i;
    }
}

TEST_P(JobSystemTest, RecordsAreReused)
{
    NativeBuffer<int> counter(1);
    BufferView<int> view = counter;
    JobHandle previous;
    for (int i = 0; i < 5000; ++i)
    {
        // Each job depends on the one before, so the plain increments never overlap and need no
        // atomic.
        previous = Jobs().Schedule([view] { view[0] += 1; }, previous);
        if (i % 10 == 9)
        {
            Jobs().StartScheduled();
        }
        // Completing the chain after each 50 jobs bounds how many are unfinished at once. That is
        // why 5000 jobs can be expected to need no more than 256 records.
        if (i % 50 == 49)
        {
            previous.Complete();
        }
    }
    Jobs().CompleteAll();
    EXPECT_EQ(counter[0], 5000);
    EXPECT_LE(Jobs().PooledRecordCount(), 256u);

    // Completing without ever flushing also recycles.
    for (int i = 0; i < 5000; ++i)
    {
        // No dependency is passed because each job is complete before the next is scheduled.
        Jobs().Schedule([view] { view[0] -= 1; }).Complete();
    }
    EXPECT_EQ(counter[0], 0);
    EXPECT_LE(Jobs().PooledRecordCount(), 256u);
    EXPECT_EQ(Jobs().UnstartedCount(), 0u);
}

TEST_P(JobSystemTest, DestructionRunsWhatIsStillScheduled)
{
    NativeBuffer<int> value(1);
    BufferView<int> view = value;
    {
        auto jobs = jobtest::MakeSystem(GetParam());
        const JobHandle a = jobs->Schedule([view] { view[0] = 5; });
        // The handle is dropped on purpose: destroying the system must run the job anyway, and in
        // dependency order. Running it first would leave 5 instead of 15.
        jobs->Schedule([view] { view[0] *= 3; }, a);
    }
    EXPECT_EQ(value[0], 15);
}

// --- misuse: one error line, operation abandoned ---------------------------------------------

TEST_P(JobSystemTest, BatchSizeBelowOneIsAbandoned)
{
    std::atomic<int> calls{0};
    LogCapture log;
    const JobHandle negative = Jobs().ScheduleBatch([&calls](int, int) { calls.fetch_add(1); }, 10, -3);
    const JobHandle zero = Jobs().ScheduleBatch([&calls](int, int) { calls.fetch_add(1); }, 10, 0);
    // A refused job gives back a handle that reads as completed, so a caller waiting on it is not
    // blocked.
    EXPECT_TRUE(negative.IsCompleted());
    EXPECT_TRUE(zero.IsCompleted());
    Jobs().CompleteAll();
    EXPECT_EQ(calls, 0);
    // The texts are matched word for word and in order, so a change to a message has to be made
    // here as well.
    EXPECT_EQ(
        log.Texts(LogLevel::Error),
        (std::vector<std::string>{
            "JobSystem.ScheduleBatch: batch size must be at least 1, got -3; the job is not scheduled",
            "JobSystem.ScheduleBatch: batch size must be at least 1, got 0; the job is not scheduled"}));
    // Counts lines of every level, so an extra warning next to the two errors would fail the test.
    EXPECT_EQ(log.Count(), 2u);
}

TEST_P(JobSystemTest, NegativeItemCountIsAbandoned)
{
    std::atomic<int> calls{0};
    LogCapture log;
    const JobHandle handle = Jobs().ScheduleBatch([&calls](int, int) { calls.fetch_add(1); }, -1, 64);
    EXPECT_TRUE(handle.IsCompleted());
    Jobs().CompleteAll();
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Texts(LogLevel::Error).at(0),
              "JobSystem.ScheduleBatch: item count must not be negative, got -1; the job is not scheduled");
}

TEST_P(JobSystemTest, DependencyFromAnotherSystemIsAbandoned)
{
    JobSystem other(JobBackend::Inline);
    Timeline t;
    // Left unstarted in the other system, so any run of it before the end of the test would be a
    // side effect of a refused call.
    const JobHandle foreign = other.Schedule(StampJob{&t, 0, 0});
    LogCapture log;
    const JobHandle single = Jobs().Schedule(StampJob{&t, 1, 0}, foreign);
    // One foreign handle is enough to refuse the whole job, even beside a default handle that
    // would be ignored on its own.
    const JobHandle batch =
        Jobs().ScheduleBatch([&t](int, int) { t.runs[2].fetch_add(1); }, 10, 2, {JobHandle(), foreign});
    const JobHandle combined = Jobs().CombineDependencies({foreign});
    EXPECT_TRUE(single.IsCompleted());
    EXPECT_TRUE(batch.IsCompleted());
    EXPECT_TRUE(combined.IsCompleted());
    Jobs().CompleteAll();
    EXPECT_EQ(t.runs[1], 0);
    EXPECT_EQ(t.runs[2], 0);
    EXPECT_EQ(
        log.Texts(LogLevel::Error),
        (std::vector<std::string>{
            "JobSystem.Schedule: a dependency belongs to another job system; the job is not scheduled",
            "JobSystem.ScheduleBatch: a dependency belongs to another job system; the job is not scheduled",
            "JobSystem.CombineDependencies: a dependency belongs to another job system; the job is not "
            "scheduled"}));
    EXPECT_EQ(log.Count(), 3u);

    // Completing a foreign handle through this system is refused too; the handle's own works.
    log.Clear();
    // Refusing must leave the foreign job untouched, which the run count below confirms before the
    // handle's own Complete runs it.
    Jobs().Complete(foreign);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Texts(LogLevel::Error).at(0),
              "JobSystem.Complete: the handle belongs to another job system; nothing was completed");
    EXPECT_EQ(t.runs[0], 0);
    foreign.Complete();
    EXPECT_EQ(t.runs[0], 1);
}

TEST_P(JobSystemTest, CallsOffTheMainThreadAreAbandoned)
{
    Timeline t;
    const JobHandle pending = Jobs().Schedule(StampJob{&t, 0, 0});
    LogCapture log;
    JobHandle fromThread;
    std::thread other(
        [&]
        {
            fromThread = Jobs().Schedule(StampJob{&t, 1, 0});
            Jobs().StartScheduled();
            pending.Complete();
        });
    // The join orders the other thread's write to fromThread before the read below.
    other.join();
    EXPECT_TRUE(fromThread.IsCompleted());
    EXPECT_EQ(log.Texts(LogLevel::Error),
              (std::vector<std::string>{
                  "JobSystem.Schedule: called off the main thread or from a job; the job is not scheduled",
                  "JobSystem.StartScheduled: called off the main thread or from a job; nothing was started",
                  "JobSystem.Complete: called off the main thread or from a job; nothing was completed"}));
    // The refused StartScheduled and Complete calls must not have started the pending job, which
    // stays usable from the main thread.
    EXPECT_EQ(t.runs[0], 0);
    pending.Complete();
    Jobs().CompleteAll();
    EXPECT_EQ(t.runs[0], 1);
    EXPECT_EQ(t.runs[1], 0);
}

struct ReentrantJob
{
    JobSystem* jobs;
    std::atomic<int>* innerRuns;

    void Execute() const
    {
        // Copies the pointer into a local so that the inner lambda captures the pointer itself and
        // not this, and so does not depend on the job object staying alive.
        std::atomic<int>* runs = innerRuns;
        jobs->Schedule([runs] { runs->fetch_add(1); });
    }
};

TEST_P(JobSystemTest, SchedulingFromInsideAJobIsAbandoned)
{
    std::atomic<int> innerRuns{0};
    LogCapture log;
    // On the inline backend the job runs on the main thread, so comparing thread ids would not be
    // enough to catch the inner Schedule call.
    Jobs().Schedule(ReentrantJob{&Jobs(), &innerRuns}).Complete();
    Jobs().CompleteAll();
    EXPECT_EQ(innerRuns, 0);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Texts(LogLevel::Error).at(0),
              "JobSystem.Schedule: called off the main thread or from a job; the job is not scheduled");
}

// --- the backends themselves ------------------------------------------------------------------

// "All workers" is one fewer than the CPUs this process may run on (the main thread takes
// part), at least one: an affinity mask, as containers and CI runners set, counts, not the
// machine's core count.
int AllWorkers()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // A process id of 0 asks about the calling thread. If the call fails, the hardware thread
    // count is used instead.
    const int allowed = sched_getaffinity(0, sizeof(set), &set) == 0
                            ? CPU_COUNT(&set)
                            : static_cast<int>(std::thread::hardware_concurrency());
    // Eight allowed CPUs give 7 workers and a single one still gives 1. The lower bound also
    // covers hardware_concurrency returning 0 when the count is unknown.
    return std::max(1, allowed - 1);
}

TEST(JobSystemBackends, WorkerCounts)
{
    JobSystem inlineJobs(JobBackend::Inline);
    EXPECT_EQ(inlineJobs.Backend(), JobBackend::Inline);
    EXPECT_EQ(inlineJobs.WorkerCount(), 0);
    JobSystem two(JobBackend::Tbb, 2);
    EXPECT_EQ(two.Backend(), JobBackend::Tbb);
    EXPECT_EQ(two.WorkerCount(), 2);
    JobSystem all(JobBackend::Tbb, JobSystem::k_allWorkers);
    EXPECT_EQ(all.WorkerCount(), AllWorkers());
}

TEST(JobSystemBackends, InlineRunsOnTheMainThread)
{
    JobSystem jobs(JobBackend::Inline);
    std::vector<std::thread::id> threads(100);
    // The lambda captures a plain pointer. With a batch size of 1 the start index is the item
    // index, so each batch writes its own element and no lock is needed.
    std::thread::id* out = threads.data();
    jobs.ScheduleBatch([out](int a_start, int) { out[a_start] = std::this_thread::get_id(); }, 100, 1)
        .Complete();
    for (const std::thread::id& id : threads)
    {
        // A default thread id matches no running thread, so a batch that never ran fails this
        // check as well.
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST(JobSystemBackends, TbbUsesAtMostItsWorkersAndTheMainThread)
{
    for (int workers : {1, 2})
    {
        JobSystem jobs(JobBackend::Tbb, workers);
        std::vector<std::thread::id> threads(256);
        std::thread::id* out = threads.data();
        const JobHandle handle = jobs.ScheduleBatch(
            [out](int a_start, int)
            {
                out[a_start] = std::this_thread::get_id();
                // Slows each batch down so that one thread is less likely to take them all before
                // the others join in.
                std::this_thread::sleep_for(100us);
            },
            256, 1);
        jobs.StartScheduled();
        handle.Complete();
        const std::set<std::thread::id> distinct(threads.begin(), threads.end());
        EXPECT_GE(distinct.size(), 1u);
        // The main thread may help while it waits in Complete, hence the + 1. Only the upper limit
        // is strict, since nothing forces each worker to take a batch.
        EXPECT_LE(distinct.size(), static_cast<std::size_t>(workers + 1)) << workers;
    }
}

TEST(JobSystemBackends, TbbRunsOnWorkersAfterStartScheduledWithoutComplete)
{
    JobSystem jobs(JobBackend::Tbb, 2);
    std::atomic<bool> ran{false};
    const JobHandle handle = jobs.Schedule([&ran] { ran.store(true); });
    jobs.StartScheduled();
    // Polls for about two seconds without calling Complete, because Complete could let the main
    // thread run the job and hide a flush that never reached the workers.
    for (int i = 0; i < 2000 && !ran.load(); ++i)
    {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(ran.load());
    handle.Complete();
}

TEST(JobSystemCurrent, DefaultIsTbbWithAllWorkersAndCanBeReplaced)
{
    JobSystem& initial = JobSystem::Current();
    EXPECT_EQ(initial.Backend(), JobBackend::Tbb);
    EXPECT_EQ(initial.WorkerCount(), AllWorkers());
    EXPECT_EQ(&JobSystem::Current(), &initial);

    JobSystem inlineJobs(JobBackend::Inline);
    {
        engine::ScopedJobSystem scope(inlineJobs);
        EXPECT_EQ(&JobSystem::Current(), &inlineJobs);
        // Declared outside the inner block, so it is destroyed only after the inner scope has made
        // inlineJobs current again.
        JobSystem nested(JobBackend::Tbb, 1);
        {
            engine::ScopedJobSystem inner(nested);
            EXPECT_EQ(&JobSystem::Current(), &nested);
        }
        EXPECT_EQ(&JobSystem::Current(), &inlineJobs);
    }
    EXPECT_EQ(&JobSystem::Current(), &initial);

    {
        JobSystem temporary(JobBackend::Inline);
        // Set without a scope object, so nothing but the destructor of temporary can withdraw it.
        // Without that step Current would return a dangling reference after the block.
        JobSystem::SetCurrent(&temporary);
        EXPECT_EQ(&JobSystem::Current(), &temporary);
    }  // destroyed while current: no longer current
    EXPECT_EQ(&JobSystem::Current(), &initial);

    int value = 0;
    // The job writes to a local by reference, which is valid because Complete returns only after
    // the job has run.
    JobSystem::Current().Schedule([&value] { value = 3; }).Complete();
    EXPECT_EQ(value, 3);
}

}  // namespace
