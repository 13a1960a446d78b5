// Many jobs with random dependency chains and fan-in, and a search-shaped pipeline whose results
// must be bit-identical on every backend. Both are meant to run under the tsan preset too: a job
// that ran before its dependency, or a main-thread read before a completion, is a data race there
// and a wrong sum everywhere.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/jobs/JobSystem.h"
#include "engine/jobs/NativeBuffer.h"
#include "tests/engine/jobs/JobTestBackends.h"

namespace
{

using engine::BufferView;
using engine::JobHandle;
using engine::JobSystem;
using engine::NativeBuffer;
using jobtest::BackendCase;

// Every step works on unsigned 64-bit values, so overflow wraps and is well defined. The constant
// is added first because zero would otherwise pass through the shifts and multiplications as zero,
// and job 0 starts from Mix(0).
std::uint64_t Mix(std::uint64_t a_value)
{
    a_value += 0x9e3779b97f4a7c15ull;
    a_value = (a_value ^ (a_value >> 30)) * 0xbf58476d1ce4e5b9ull;
    a_value = (a_value ^ (a_value >> 27)) * 0x94d049bb133111ebull;
    return a_value ^ (a_value >> 31);
}

// The plan of one stress job, fixed before anything is scheduled.
struct JobPlan
{
    // Only the first depCount entries count. Each one is smaller than the job's own index, so a
    // single forward pass over the plans always meets a dependency before the job that needs it.
    // The same index may appear twice.
    int deps[4];
    int depCount;
    bool batch;
    int itemStart;  // batch jobs: their own range of the item buffer
    // Zero for single jobs, and it may be zero for a batch job too, whose output is then an empty
    // sum.
    int itemCount;
    int batchSize;
};

// What a job's dependents read of it: a single job's value, or the sum of a batch job's items.
std::uint64_t OutputOf(const JobPlan* a_plans, const std::uint64_t* a_values, const std::uint64_t* a_items,
                       int a_job)
{
    const JobPlan& plan = a_plans[a_job];
    if (!plan.batch)
    {
        return a_values[a_job];
    }
    // The sum wraps modulo 2^64, so it depends only on the item values and not on which batch
    // wrote them first.
    std::uint64_t sum = 0;
    for (int i = 0; i < plan.itemCount; ++i)
    {
        sum += a_items[plan.itemStart + i];
    }
    return sum;
}

// Reads the output of each dependency, so it may only be called once those have finished. The term
// made from the job index gives jobs without dependencies different inputs. A dependency listed
// twice is added twice: job 5 with deps {4, 4} gets Mix(5) plus twice the output of job 4.
std::uint64_t InputOf(const JobPlan* a_plans, const std::uint64_t* a_values, const std::uint64_t* a_items,
                      int a_job)
{
    std::uint64_t input = Mix(static_cast<std::uint64_t>(a_job));
    const JobPlan& plan = a_plans[a_job];
    for (int d = 0; d < plan.depCount; ++d)
    {
        input += OutputOf(a_plans, a_values, a_items, plan.deps[d]);
    }
    return input;
}

// Writes values[id] and nothing else, while reading what its dependencies wrote. The raw pointers
// own nothing, so the plans and both buffers must outlive the job.
struct StressSingleJob
{
    const JobPlan* plans;
    std::uint64_t* values;
    std::uint64_t* items;
    int id;

    void Execute() const { values[id] = Mix(InputOf(plans, values, items, id)); }
};

struct StressBatchJob
{
    const JobPlan* plans;
    std::uint64_t* values;
    std::uint64_t* items;
    int id;

    void Execute(int a_start, int a_count) const
    {
        // Each batch works the input out again for itself, so the batches of one job share no
        // mutable state. They all get the same number because the dependencies are finished and no
        // longer change.
        const std::uint64_t input = InputOf(plans, values, items, id);
        const JobPlan& plan = plans[id];
        for (int i = a_start; i < a_start + a_count; ++i)
        {
            // The index i counts within the job's own range, and the value depends on i and the
            // input alone. Any split into batches therefore gives the same items as one serial
            // call over the whole range.
            items[plan.itemStart + i] = Mix(input + static_cast<std::uint64_t>(i));
        }
    }
};

class JobStressTest : public testing::TestWithParam<BackendCase>
{
};

INSTANTIATE_TEST_SUITE_P(Backends, JobStressTest, testing::ValuesIn(jobtest::k_backendCases),
                         jobtest::BackendName);

// The plans are drawn first, then run serially for the expected numbers, then run through the job
// system. A job that started before a dependency had finished would mix in stale values, and the
// error would spread to its dependents.
TEST_P(JobStressTest, ThousandsOfJobsWithRandomChainsAndFanIn)
{
    constexpr int k_jobs = 4000;
    for (std::uint64_t seed : {1u, 2u})
    {
        engine::Random random(seed);
        std::vector<JobPlan> plans(k_jobs);
        int itemTotal = 0;
        for (int j = 0; j < k_jobs; ++j)
        {
            JobPlan& plan = plans[static_cast<std::size_t>(j)];
            plan.depCount = 0;
            const int shape = random.Range(0, 10);
            // Shapes 0 to 2 give a chain link only, 3 gives a link and fan-in, and anything above
            // gives fan-in only. Job 0 has nothing before it and gets no dependencies.
            if (j > 0 && shape < 4)
            {
                plan.deps[plan.depCount++] = j - 1;  // chain
            }
            if (j > 0 && shape >= 3)
            {
                const int fanIn = random.Range(1, 4);  // fan-in from the recent past
                // The check on depCount keeps the writes inside deps[4] when the chain link has
                // already taken a slot.
                for (int k = 0; k < fanIn && plan.depCount < 4; ++k)
                {
                    // The upper bound has to be exclusive, since j itself would make the job wait
                    // for its own completion. For j = 100 the draw starts at 60; below 40 it
                    // starts at 0. Repeats are allowed.
                    plan.deps[plan.depCount++] = random.Range(std::max(0, j - 40), j);
                }
            }
            plan.batch = random.Range(0, 10) < 3;
            // The running total gives each batch job a range that overlaps no other. With item
            // counts of 100, 0 and 50 the starts are 0, 100 and 100, and the total is 150.
            plan.itemStart = itemTotal;
            plan.itemCount = plan.batch ? random.Range(0, 200) : 0;
            plan.batchSize = random.Range(1, 70);
            itemTotal += plan.itemCount;
        }

        // The expected outputs, serially.
        std::vector<std::uint64_t> expectedValues(k_jobs, 0);
        // One spare element keeps the storage from being empty if no items were drawn. The final
        // comparison leaves it out.
        std::vector<std::uint64_t> expectedItems(static_cast<std::size_t>(itemTotal) + 1, 0);
        for (int j = 0; j < k_jobs; ++j)
        {
            const JobPlan& plan = plans[static_cast<std::size_t>(j)];
            if (plan.batch)
            {
                // Index order is a valid serial order because dependencies only point backwards.
                // The whole range is passed as one batch.
                StressBatchJob{plans.data(), expectedValues.data(), expectedItems.data(), j}.Execute(
                    0, plan.itemCount);
            }
            else
            {
                StressSingleJob{plans.data(), expectedValues.data(), expectedItems.data(), j}.Execute();
            }
        }

        auto jobs = jobtest::MakeSystem(GetParam());
        engine::LogCapture log;
        NativeBuffer<std::uint64_t> values(k_jobs);
        NativeBuffer<std::uint64_t> items(itemTotal + 1);
        std::vector<JobHandle> handles(k_jobs);
        for (int j = 0; j < k_jobs; ++j)
        {
            const JobPlan& plan = plans[static_cast<std::size_t>(j)];
            JobHandle deps[4];
            for (int d = 0; d < plan.depCount; ++d)
            {
                deps[d] = handles[static_cast<std::size_t>(plan.deps[d])];
            }
            // The span points into an array local to this loop pass and covers only the filled
            // entries, so it is valid for the scheduling call below and no longer.
            const std::span<const JobHandle> depSpan(deps, static_cast<std::size_t>(plan.depCount));
            if (plan.batch)
            {
                handles[static_cast<std::size_t>(j)] =
                    jobs->ScheduleBatch(StressBatchJob{plans.data(), values.data(), items.data(), j},
                                        plan.itemCount, plan.batchSize, depSpan);
            }
            else
            {
                handles[static_cast<std::size_t>(j)] =
                    jobs->Schedule(StressSingleJob{plans.data(), values.data(), items.data(), j}, depSpan);
            }

            // Most draws do nothing, so unstarted jobs pile up between flushes. Values 0 to 4
            // flush, 5 to 9 complete and check a job, and 10 and 11 only poll, where either answer
            // is acceptable.
            const int action = random.Range(0, 100);
            if (action < 5)
            {
                jobs->StartScheduled();
            }
            else if (action < 10)
            {
                // Complete a recent job and check its output at once (only its own range is read,
                // while later jobs may be running).
                const int k = random.Range(std::max(0, j - 60), j + 1);
                // The chosen job may be the one just scheduled, which no flush has reached yet.
                // Complete then has to start it together with its unfinished dependencies.
                handles[static_cast<std::size_t>(k)].Complete();
                ASSERT_TRUE(handles[static_cast<std::size_t>(k)].IsCompleted());
                const JobPlan& done = plans[static_cast<std::size_t>(k)];
                if (done.batch)
                {
                    for (int i = 0; i < done.itemCount; ++i)
                    {
                        ASSERT_EQ(items[done.itemStart + i],
                                  expectedItems[static_cast<std::size_t>(done.itemStart + i)]);
                    }
                }
                else
                {
                    ASSERT_EQ(values[k], expectedValues[static_cast<std::size_t>(k)]) << "job " << k;
                }
            }
            else if (action < 12)
            {
                (void)handles[static_cast<std::size_t>(random.Range(0, j + 1))].IsCompleted();
            }
        }
        // Jobs scheduled since the last flush are still unstarted here. Everything must be
        // finished before the main thread reads the whole buffers below.
        jobs->CompleteAll();
        for (const JobHandle& handle : handles)
        {
            ASSERT_TRUE(handle.IsCompleted());
        }
        // This also compares the slots of batch jobs, which no job writes, so it relies on
        // NativeBuffer starting out zeroed like the expected vector.
        EXPECT_EQ(std::memcmp(values.data(), expectedValues.data(), sizeof(std::uint64_t) * k_jobs), 0);
        EXPECT_EQ(std::memcmp(items.data(), expectedItems.data(),
                              sizeof(std::uint64_t) * static_cast<std::size_t>(itemTotal)),
                  0);
        EXPECT_EQ(log.Count(), 0u);
    }
}

// --- a search-shaped pipeline: two cost jobs, then a minima job per batch of 64 ------------------

struct CostJob
{
    BufferView<const float> features;  // 4 floats per item
    BufferView<float> costs;
    float goal[4];
    float weight;

    // The cost is the squared distance to the goal over four features, times the weight. A
    // difference of (1, 2, 0, 0) with weight 0.7 gives 5 * 0.7. Each item is summed alone and in a
    // fixed order, so the split into batches cannot change the rounding.
    void Execute(int a_start, int a_count) const
    {
        for (int i = a_start; i < a_start + a_count; ++i)
        {
            float cost = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                const float d = features[4 * i + k] - goal[k];
                cost += d * d;
            }
            costs[i] = cost * weight;
        }
    }
};

struct MinimaJob
{
    BufferView<const float> poseCosts;
    BufferView<const float> trajCosts;
    BufferView<int> chosenIds;
    BufferView<float> chosenCosts;
    // Must equal the batch size given to ScheduleBatch, because the output slot is a_start /
    // batchSize. With 64, the batch starting at 128 writes slot 2.
    int batchSize;

    void Execute(int a_start, int a_count) const
    {
        float best = std::numeric_limits<float>::max();
        int bestId = 0;
        for (int i = a_start; i < a_start + a_count; ++i)
        {
            const float total = poseCosts[i] + trajCosts[i];
            // The strict comparison keeps the lowest index on a tie. If no total is below the
            // largest float, the batch reports id 0 with that largest value.
            if (total < best)
            {
                best = total;
                bestId = i;
            }
        }
        chosenIds[a_start / batchSize] = bestId;
        chosenCosts[a_start / batchSize] = best;
    }
};

// Holds copies, since the native buffers end with RunSearch. The cost and minima vectors describe
// the last frame, while winners has one entry per frame.
struct SearchResult
{
    std::vector<float> poseCosts;
    std::vector<float> trajCosts;
    std::vector<int> chosenIds;
    std::vector<float> chosenCosts;
    std::vector<int> winners;
};

// Three frames of the animator's search: schedule both cost jobs (each after its previous one),
// flush, complete both, then schedule and complete the minima job at once.
SearchResult RunSearch(JobSystem& a_jobs, int a_poses)
{
    // The fixed seed gives the reference run and the tested run the same features, provided the
    // order of the draws below stays the same.
    engine::Random random(99);
    NativeBuffer<float> poseFeatures(a_poses * 4);
    NativeBuffer<float> trajFeatures(a_poses * 4);
    for (int i = 0; i < a_poses * 4; ++i)
    {
        poseFeatures[i] = random.Range(-1.0f, 1.0f);
        trajFeatures[i] = random.Range(-3.0f, 3.0f);
    }
    // Rounds up so that a partial last batch gets a slot: 64 poses need 1, 65 need 2 and 1000 need
    // 16.
    const int batches = (a_poses + 63) / 64;
    NativeBuffer<float> poseCosts(a_poses);
    NativeBuffer<float> trajCosts(a_poses);
    NativeBuffer<int> chosenIds(batches);
    NativeBuffer<float> chosenCosts(batches);

    SearchResult result;
    JobHandle poseHandle;
    JobHandle trajHandle;
    JobHandle minimaHandle;
    for (int frame = 0; frame < 3; ++frame)
    {
        const float f = static_cast<float>(frame);
        // On the first frame the handle is still the default one, which counts as no dependency.
        poseHandle = a_jobs.ScheduleBatch(
            CostJob{poseFeatures.ReadOnly(), poseCosts, {0.1f * f, -0.2f, 0.3f, 0.4f}, 0.7f}, a_poses, 64,
            poseHandle);
        trajHandle =
            a_jobs.ScheduleBatch(CostJob{trajFeatures.ReadOnly(), trajCosts, {1.0f, -f, 0.5f, 2.0f}, 1.3f},
                                 a_poses, 64, trajHandle);
        a_jobs.StartScheduled();
        poseHandle.Complete();
        trajHandle.Complete();
        // The minima job reads both cost buffers but is given only its own previous handle as a
        // dependency. The two Complete calls above are what make those reads correct.
        minimaHandle = a_jobs.ScheduleBatch(
            MinimaJob{poseCosts.ReadOnly(), trajCosts.ReadOnly(), chosenIds, chosenCosts, 64}, a_poses, 64,
            minimaHandle);
        minimaHandle.Complete();
        float best = std::numeric_limits<float>::max();
        int winner = 0;
        for (int b = 0; b < batches; ++b)
        {
            // Batches are visited in ascending order with a strict comparison, so among equal
            // totals the lowest pose index wins overall.
            if (chosenCosts[b] < best)
            {
                best = chosenCosts[b];
                winner = chosenIds[b];
            }
        }
        result.winners.push_back(winner);
    }
    result.poseCosts.assign(poseCosts.begin(), poseCosts.end());
    result.trajCosts.assign(trajCosts.begin(), trajCosts.end());
    result.chosenIds.assign(chosenIds.begin(), chosenIds.end());
    result.chosenCosts.assign(chosenCosts.begin(), chosenCosts.end());
    return result;
}

TEST_P(JobStressTest, SearchResultsAreIdenticalToInline)
{
    // The sizes cover a single item, exactly one batch, one item over, and longer runs, of which
    // 1000 ends in a partial batch.
    for (int poses : {1, 64, 65, 1000, 20000})
    {
        JobSystem reference(engine::JobBackend::Inline);
        const SearchResult expected = RunSearch(reference, poses);
        auto jobs = jobtest::MakeSystem(GetParam());
        const SearchResult actual = RunSearch(*jobs, poses);
        // Bit-identical, not just close.
        ASSERT_EQ(actual.poseCosts.size(), expected.poseCosts.size());
        // Comparing bytes is stricter than comparing floats, which would accept 0.0 and -0.0 as
        // equal. The size check above comes first because the byte count relies on it.
        EXPECT_EQ(std::memcmp(actual.poseCosts.data(), expected.poseCosts.data(),
                              sizeof(float) * actual.poseCosts.size()),
                  0);
        EXPECT_EQ(std::memcmp(actual.trajCosts.data(), expected.trajCosts.data(),
                              sizeof(float) * actual.trajCosts.size()),
                  0);
        EXPECT_EQ(actual.chosenIds, expected.chosenIds) << poses;
        EXPECT_EQ(std::memcmp(actual.chosenCosts.data(), expected.chosenCosts.data(),
                              sizeof(float) * actual.chosenCosts.size()),
                  0);
        EXPECT_EQ(actual.winners, expected.winners) << poses;
    }
}

// Not run by default. Under the tsan preset, run each of them alone with
// --gtest_also_run_disabled_tests --gtest_filter='JobSanitizerCheck.DISABLED_PlantedRace...' to
// check that tests/tsan.supp still lets real races in jobs through: ThreadSanitizer must report a
// data race in each (and, with halt_on_error=1, exit non-zero).
TEST(JobSanitizerCheck, DISABLED_PlantedRaceBetweenBatches)
{
    JobSystem jobs(engine::JobBackend::Tbb, 4);
    NativeBuffer<int> shared(1);
    BufferView<int> view = shared;
    // Every batch writes the same element: a real data race.
    const JobHandle handle = jobs.ScheduleBatch(
        [view](int, int a_count)
        {
            for (int i = 0; i < a_count; ++i)
            {
                view[0] = view[0] + 1;
            }
        },
        1 << 16, 1);
    jobs.StartScheduled();
    handle.Complete();
    // Increments can be lost to the race, so the total may fall short of 65536 and only a positive
    // value is expected.
    EXPECT_GT(shared[0], 0);
}

TEST(JobSanitizerCheck, DISABLED_PlantedRaceWithoutDependency)
{
    JobSystem jobs(engine::JobBackend::Tbb, 4);
    NativeBuffer<int> shared(1);
    BufferView<int> view = shared;
    // Two writers of one element and no dependency between them.
    const JobHandle a = jobs.Schedule([view] { view[0] = 1; });
    const JobHandle b = jobs.Schedule([view] { view[0] = 2; });
    jobs.StartScheduled();
    a.Complete();
    b.Complete();
    // Either writer may come last, leaving 1 or 2.
    EXPECT_GT(shared[0], 0);
}

TEST(JobSanitizerCheck, DISABLED_PlantedRaceReadBeforeComplete)
{
    JobSystem jobs(engine::JobBackend::Tbb, 4);
    NativeBuffer<int> shared(1);
    BufferView<int> view = shared;
    const JobHandle handle = jobs.Schedule([view] { view[0] = 7; });
    jobs.StartScheduled();
    int seen = 0;
    // Gives up after 20000 sleeps of 100 microseconds, at least two seconds in all, so the loop
    // ends even if the write is never seen.
    for (int i = 0; i < 20000 && seen == 0; ++i)
    {
        seen = shared[0];  // the main thread reads a job's buffer before completing the job
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    handle.Complete();
    // This read follows Complete and is therefore ordered after the job's write, unlike the reads
    // in the loop.
    EXPECT_EQ(shared[0], 7);
}

}  // namespace
