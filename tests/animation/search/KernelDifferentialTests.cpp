// Every vector path against the one-lane reference on seeded random databases, and the reference
// against the cost formulas evaluated directly from joint and point values.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "animation/search/kernels/MinimaKernel.h"
#include "animation/search/kernels/PoseCostKernel.h"
#include "animation/search/kernels/TrajectoryCostKernel.h"
#include "tests/animation/search/KernelTestData.h"

namespace Orvo::Test
{
namespace
{

using Kernels::EMinimaFavour;

// Summation order differs between paths; every cost is a sum of at most ~60 non-negative terms,
// so float rounding stays far below this relative bound.
constexpr double k_relativeTolerance = 1e-5;
// Batches of 64 as the job system runs them, with a short last batch and a record count that is
// not a multiple of any vector width.
constexpr int k_poseCount = 203;
// 203 poses split into batches that begin at 0, 64, 128 and 192, and the last one holds 11. Four
// and eight lanes both divide 64, so the leftover handling of the vector paths is reached only in
// that last batch, with 3 records left over.
constexpr int k_batchSize = 64;
// Costs are sums of non-negative terms, so no computed cost can equal this negative value by
// chance.
constexpr float k_sentinel = -12345.0f;

// Every vector path the compiler targets (an AVX2 build also has SSE2).
#if defined(__AVX2__)
using WidePaths = ::testing::Types<Simd::FloatAvx2, Simd::FloatSse2>;
#elif defined(__SSE2__)
using WidePaths = ::testing::Types<Simd::FloatSse2>;
#elif defined(__ARM_NEON)
using WidePaths = ::testing::Types<Simd::FloatNeon>;
#else
using WidePaths = ::testing::Types<Simd::FloatScalar>;
#endif

// Holds no state; it only carries the vector type, which each test body reads as TypeParam.
template <class TWide>
class KernelDifferential : public ::testing::Test
{
};
// Runs every TYPED_TEST below once per type in WidePaths. Where that list falls back to
// FloatScalar, the comparison between paths still checks that splitting into batches changes
// nothing.
TYPED_TEST_SUITE(KernelDifferential, WidePaths);

// The tolerance is relative to the expected value, so one factor serves cheap and expensive poses
// alike: an expected cost of 200 with tolerance 1e-4 may be off by 0.02.
void ExpectClose(double a_expected, double a_actual, double a_tolerance, const std::string& a_what)
{
    // The floor of 1e-6 keeps the bound above zero when the expected cost is zero or tiny; without
    // it such a cost would have to match almost exactly.
    const double bound = a_tolerance * std::max(std::fabs(a_expected), 1e-6);
    EXPECT_NEAR(a_expected, a_actual, bound) << a_what;
}

// Kept as plain values rather than packed records, so the same data can be packed for the kernels
// and also fed directly to the cost formula.
struct PoseDatabase
{
    PoseValues m_current;
    std::vector<PoseValues> m_candidates;
    PoseWeightValues m_weights;
};

// The whole database follows from the seed and the order of the draws. An added or moved draw
// changes everything generated after it, including the totals that the search test needs to be
// well separated.
PoseDatabase RandomPoseDatabase(int a_joints, std::uint32_t a_seed)
{
    TestRandom random(a_seed);
    PoseDatabase database;
    database.m_current = RandomPose(random, a_joints, 1.0f);
    for (int i = 0; i < k_poseCount; ++i)
    {
        database.m_candidates.push_back(RandomPose(random, a_joints, random.Scale()));
    }
    for (int j = 0; j < a_joints; ++j)
    {
        // Each joint gets its own weights, so a kernel that pairs a weight with the wrong joint
        // gives a different cost. The lower limit of 0.1 keeps every term in play; a zero weight
        // would hide a mistake in its term.
        database.m_weights.m_position.push_back(random.Uniform(0.1f, 4.0f));
        database.m_weights.m_velocity.push_back(random.Uniform(0.1f, 4.0f));
    }
    database.m_weights.m_body = random.Uniform(0.1f, 4.0f);
    database.m_weights.m_resultant = 0.2f;
    database.m_weights.m_interval = 0.1f;
    return database;
}

// Packs the database into the record type for this joint count, runs the kernel over it and
// returns the cost array, which is 16 entries longer than the number of poses. Callers must stop
// at k_poseCount: the tail holds the large negative sentinel, which would win any search for a
// minimum.
template <int TJoints, bool TVelocityCosting, class TWide>
std::vector<float> RunPoseCosts(const PoseDatabase& a_database, bool a_inBatches)
{
    using Record = typename PoseRecordFor<TJoints>::Type;
    Kernels::PoseCostInputs<Record> inputs;
    inputs.m_desired = PackPose<Record>(a_database.m_current);
    inputs.m_weights =
        MakePoseWeights<Record>(a_database.m_weights.m_position.data(),
                                a_database.m_weights.m_velocity.data(), a_database.m_weights.m_body);
    inputs.m_resultantVelocityWeight = a_database.m_weights.m_resultant;
    inputs.m_poseInterval = a_database.m_weights.m_interval;
    std::vector<Record> records;
    for (const PoseValues& candidate : a_database.m_candidates)
    {
        records.push_back(PackPose<Record>(candidate));
    }
    // Room past the end shows that nothing beyond the range is written.
    std::vector<float> costs(records.size() + 16, k_sentinel);
    const int count = static_cast<int>(records.size());
    // Without batches the step is the full count, so the loop below makes a single call for the
    // range 0 to 203.
    const int step = a_inBatches ? k_batchSize : count;
    for (int begin = 0; begin < count; begin += step)
    {
        // The kernel takes a begin and an end, unlike FindMinimum, which takes a begin and a
        // count. Every call gets the whole cost array, and the callers expect the cost of record i
        // at index i, not at an offset within the batch.
        Kernels::ComputePoseCosts<TJoints, TVelocityCosting, TWide>(inputs, records, begin,
                                                                    std::min(count, begin + step), costs);
    }
    return costs;
}

// Checks in two steps: the scalar kernel against the formula, then the wide kernel against the
// scalar one. The reference runs as one range and the wide path in batches, so a result that
// depends on where a batch starts also fails here.
template <int TJoints, bool TVelocityCosting, class TWide>
void CheckPoseCosts()
{
    // The seed depends on the joint count alone, so the forms with and without velocity costing
    // are checked on the same poses.
    const PoseDatabase database = RandomPoseDatabase(TJoints, 1000u + TJoints);
    const std::vector<float> reference =
        RunPoseCosts<TJoints, TVelocityCosting, Simd::FloatScalar>(database, /*a_inBatches=*/false);
    const std::vector<float> wide =
        RunPoseCosts<TJoints, TVelocityCosting, TWide>(database, /*a_inBatches=*/true);
    const std::string label =
        std::to_string(TJoints) + " joints" + (TVelocityCosting ? ", velocity costing" : ", basic");
    for (int i = 0; i < k_poseCount; ++i)
    {
        const double formula = ExpectedPoseCost(database.m_candidates[static_cast<std::size_t>(i)],
                                                database.m_current, database.m_weights, TVelocityCosting);
        // The formula starts from the unpacked values, so it gets ten times the tolerance allowed
        // between the two kernel paths, which read identical records.
        ExpectClose(formula, reference[static_cast<std::size_t>(i)], 1e-4,
                    label + " formula, pose " + std::to_string(i));
        ExpectClose(reference[static_cast<std::size_t>(i)], wide[static_cast<std::size_t>(i)],
                    k_relativeTolerance, label + ", pose " + std::to_string(i));
    }
    // The last batch ends at 203, so an eight-lane store at 200 that was not cut short would
    // overwrite entries 203 to 207 and show up here.
    for (std::size_t i = k_poseCount; i < wide.size(); ++i)
    {
        EXPECT_EQ(k_sentinel, wide[i]) << label << ": wrote past the range at " << i;
    }
}

TYPED_TEST(KernelDifferential, PoseCostsAgreeForEveryJointCountAndForm)
{
    // The joint count is a template argument of the kernels, so the loop over counts has to happen
    // at compile time, through a lambda with a template parameter.
    ForEachCount<8>(
        []<int TJoints>()
        {
            CheckPoseCosts<TJoints, false, TypeParam>();
            CheckPoseCosts<TJoints, true, TypeParam>();
        });
}

// Unlike the pose weights, which vary by joint, one position weight and one facing weight apply to
// the whole trajectory.
struct TrajectoryDatabase
{
    std::vector<TrajectoryPointValues> m_desired;
    std::vector<std::vector<TrajectoryPointValues>> m_candidates;
    float m_positionWeight = 0.0f;
    float m_facingWeight = 0.0f;
};

TrajectoryDatabase RandomTrajectoryDatabase(int a_points, std::uint32_t a_seed)
{
    TestRandom random(a_seed);
    TrajectoryDatabase database;
    database.m_desired = RandomTrajectory(random, a_points, 1.0f);
    for (int i = 0; i < k_poseCount; ++i)
    {
        database.m_candidates.push_back(RandomTrajectory(random, a_points, random.Scale()));
    }
    database.m_positionWeight = random.Uniform(1.0f, 8.0f);
    database.m_facingWeight = random.Uniform(0.01f, 0.1f);
    return database;
}

// The trajectory counterpart of RunPoseCosts, with the same absolute indexing and the same 16
// sentinel entries after the last cost.
template <int TPoints, class TWide>
std::vector<float> RunTrajectoryCosts(const TrajectoryDatabase& a_database, bool a_inBatches)
{
    using Record = typename TrajectoryRecordFor<TPoints>::Type;
    Kernels::TrajectoryCostInputs<Record> inputs;
    inputs.m_desired = PackTrajectory<Record>(a_database.m_desired);
    inputs.m_positionWeight = a_database.m_positionWeight;
    inputs.m_facingWeight = a_database.m_facingWeight;
    std::vector<Record> records;
    for (const auto& candidate : a_database.m_candidates)
    {
        records.push_back(PackTrajectory<Record>(candidate));
    }
    std::vector<float> costs(records.size() + 16, k_sentinel);
    const int count = static_cast<int>(records.size());
    const int step = a_inBatches ? k_batchSize : count;
    for (int begin = 0; begin < count; begin += step)
    {
        Kernels::ComputeTrajectoryCosts<TPoints, TWide>(inputs, records, begin, std::min(count, begin + step),
                                                        costs);
    }
    return costs;
}

TYPED_TEST(KernelDifferential, TrajectoryCostsAgreeForEveryLength)
{
    ForEachCount<12>(
        []<int TPoints>()
        {
            // Built once per length and shared by both runs, so the reference and the wide path
            // see the same candidates and weights.
            const TrajectoryDatabase database = RandomTrajectoryDatabase(TPoints, 2000u + TPoints);
            const std::vector<float> reference =
                RunTrajectoryCosts<TPoints, Simd::FloatScalar>(database, false);
            const std::vector<float> wide = RunTrajectoryCosts<TPoints, TypeParam>(database, true);
            const std::string label = std::to_string(TPoints) + " points";
            for (int i = 0; i < k_poseCount; ++i)
            {
                const auto index = static_cast<std::size_t>(i);
                const double formula =
                    ExpectedTrajectoryCost(database.m_candidates[index], database.m_desired,
                                           database.m_positionWeight, database.m_facingWeight);
                ExpectClose(formula, reference[index], 1e-4, label + " formula, pose " + std::to_string(i));
                ExpectClose(reference[index], wide[index], k_relativeTolerance,
                            label + ", pose " + std::to_string(i));
            }
            for (std::size_t i = k_poseCount; i < wide.size(); ++i)
            {
                EXPECT_EQ(k_sentinel, wide[i]) << label << ": wrote past the range at " << i;
            }
        });
}

// The minima rules written out plainly, as the oracle for the kernels.
Kernels::MinimumResult PlainMinimum(const Kernels::MinimaInputs& a_in, EMinimaFavour a_favour, bool a_enforce,
                                    int a_begin, int a_count)
{
    // With an empty range, or when no pose is eligible, this default result is returned unchanged,
    // and the kernels must return the same one.
    Kernels::MinimumResult result;
    for (int i = a_begin; i < a_begin + a_count; ++i)
    {
        if (a_enforce && a_in.m_poseClipIds[i] == a_in.m_currentClipId)
        {
            continue;
        }
        // The order of these operations is part of the rule: the sum first, then the per-pose
        // favour, then the tag multiplier. CheckMinima compares bits, and another order could
        // round differently.
        float total = (a_in.m_poseCosts[i] + a_in.m_trajCosts[i]) * a_in.m_poseFavour[i];
        const std::uint32_t wanted = static_cast<std::uint32_t>(a_in.m_favourTags);
        // Without a favour mode the tag array is not read at all.
        const std::uint32_t carried =
            a_favour == EMinimaFavour::None ? 0u : static_cast<std::uint32_t>(a_in.m_poseFavourTags[i]);
        // Exclusive needs every wanted tag. With 0110 wanted, a pose carrying 1110 qualifies,
        // while one carrying 0010 lacks 0100 and does not. If no tag is wanted, every pose
        // qualifies.
        if (a_favour == EMinimaFavour::Exclusive && (wanted & ~carried) == 0u)
        {
            total *= a_in.m_favourMultiplier;
        }
        // Inclusive needs just one shared tag, so 0010 qualifies against 0110 and 1001 does not.
        // If no tag is wanted, no pose qualifies.
        if (a_favour == EMinimaFavour::Inclusive && (wanted & carried) != 0u)
        {
            total *= a_in.m_favourMultiplier;
        }
        const int shared = std::popcount(wanted & carried);
        if (a_favour == EMinimaFavour::Stacking && shared > 0)
        {
            // The multiplier applies once per shared tag: two shared tags at 0.8 give 0.64. The
            // power is taken in double and rounded to float once, which can differ in the last bit
            // from multiplying by 0.8f twice.
            total *= static_cast<float>(std::pow(static_cast<double>(a_in.m_favourMultiplier), shared));
        }
        // The strict comparison lets the lowest index win a tie. It also drops NaN totals, which
        // compare false, and infinite ones, which are never below another value.
        if (total < result.m_cost)
        {
            // The index counts from the start of the arrays, not from a_begin.
            result = {i, total};
        }
    }
    return result;
}

struct MinimaData
{
    std::vector<float> m_poseCosts;
    std::vector<float> m_trajCosts;
    std::vector<float> m_favour;
    std::vector<std::int32_t> m_clipIds;
    std::vector<std::int32_t> m_favourTags;

    // The result points into this object's vectors, so it is valid only while the object lives and
    // none of them reallocates. Changing elements in place is fine, and RunSearch replaces the two
    // cost pointers with computed costs.
    Kernels::MinimaInputs Inputs() const
    {
        Kernels::MinimaInputs inputs;
        inputs.m_poseCosts = m_poseCosts.data();
        inputs.m_trajCosts = m_trajCosts.data();
        inputs.m_poseFavour = m_favour.data();
        inputs.m_poseClipIds = m_clipIds.data();
        inputs.m_poseFavourTags = m_favourTags.data();
        // Clip ids are drawn from 0 to 4, so clip 2 is present and enforcement has poses to skip.
        // Of the 16 possible tag sets, 4 carry both wanted tags, 8 carry one and 4 carry none, so
        // the favour modes give different totals.
        inputs.m_currentClipId = 2;
        inputs.m_favourTags = 0b0110;
        inputs.m_favourMultiplier = 0.8f;
        return inputs;
    }
};

// Costs from a coarse grid, so exact ties are common, plus a few NaNs and infinities.
MinimaData RandomMinimaData(std::uint32_t a_seed)
{
    TestRandom random(a_seed);
    MinimaData data;
    for (int i = 0; i < k_poseCount; ++i)
    {
        // Multiples of 0.25 add without rounding. Sums run from 0 to 19.5, which is 79 possible
        // values for 203 poses, so many poses tie exactly and the rule for ties is really tested.
        data.m_poseCosts.push_back(static_cast<float>(random.Index(40)) * 0.25f);
        data.m_trajCosts.push_back(static_cast<float>(random.Index(40)) * 0.25f);
        data.m_favour.push_back(random.Index(4) == 0 ? 0.5f : 1.0f);
        data.m_clipIds.push_back(random.Index(5));
        data.m_favourTags.push_back(static_cast<std::int32_t>(random.Bits() & 0b1111u));
    }
    // Draws may repeat, so at most 12 entries of each array are replaced. A pose hit by both has a
    // NaN total, since NaN plus infinity is NaN.
    for (int k = 0; k < 12; ++k)
    {
        data.m_poseCosts[static_cast<std::size_t>(random.Index(k_poseCount))] =
            std::numeric_limits<float>::quiet_NaN();
        data.m_trajCosts[static_cast<std::size_t>(random.Index(k_poseCount))] =
            std::numeric_limits<float>::infinity();
    }
    return data;
}

template <EMinimaFavour TFavour, bool TEnforce, class TWide>
void CheckMinima(const MinimaData& a_data)
{
    const Kernels::MinimaInputs inputs = a_data.Inputs();
    // Whole batches, and ranges that start and end off the vector grid.
    const int ranges[][2] = {{0, 64}, {64, 64},         {128, 64}, {192, 11},
                             {3, 29}, {0, k_poseCount}, {100, 1},  {7, 0}};
    // Each row is a begin and a count: {3, 29} covers poses 3 to 31, and {7, 0} covers none.
    for (const auto& range : ranges)
    {
        const Kernels::MinimumResult expected = PlainMinimum(inputs, TFavour, TEnforce, range[0], range[1]);
        const Kernels::MinimumResult reference =
            Kernels::FindMinimum<TFavour, TEnforce, Simd::FloatScalar>(inputs, range[0], range[1]);
        const Kernels::MinimumResult wide =
            Kernels::FindMinimum<TFavour, TEnforce, TWide>(inputs, range[0], range[1]);
        const std::string label = "favour " + std::to_string(static_cast<int>(TFavour)) +
                                  (TEnforce ? " enforced" : "") + " range " + std::to_string(range[0]) + "+" +
                                  std::to_string(range[1]);
        EXPECT_EQ(expected.m_usedIndex, reference.m_usedIndex) << label;
        // Comparing bits is stricter than comparing floats: it tells 0 from -0 and allows no
        // rounding difference at all. That is possible here because all three searches start from
        // the same cost arrays.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(expected.m_cost),
                  std::bit_cast<std::uint32_t>(reference.m_cost))
            << label;
        EXPECT_EQ(expected.m_usedIndex, wide.m_usedIndex) << label;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(expected.m_cost), std::bit_cast<std::uint32_t>(wide.m_cost))
            << label;
    }
}

TYPED_TEST(KernelDifferential, MinimaAgreeExactlyForEveryVariant)
{
    for (std::uint32_t seed : {11u, 12u, 13u})
    {
        const MinimaData data = RandomMinimaData(seed);
        CheckMinima<EMinimaFavour::None, false, TypeParam>(data);
        CheckMinima<EMinimaFavour::None, true, TypeParam>(data);
        CheckMinima<EMinimaFavour::Exclusive, false, TypeParam>(data);
        CheckMinima<EMinimaFavour::Exclusive, true, TypeParam>(data);
        CheckMinima<EMinimaFavour::Inclusive, false, TypeParam>(data);
        CheckMinima<EMinimaFavour::Inclusive, true, TypeParam>(data);
        CheckMinima<EMinimaFavour::Stacking, false, TypeParam>(data);
        CheckMinima<EMinimaFavour::Stacking, true, TypeParam>(data);
    }
}

// A whole search, costs to winner, in both paths; the random database has no near-ties, so the
// differently rounded costs must still pick the same pose in every batch and overall.
template <int TJoints, int TPoints, EMinimaFavour TFavour, bool TEnforce, class TWide>
Kernels::MinimumResult RunSearch(const PoseDatabase& a_poses, const TrajectoryDatabase& a_trajectories,
                                 const MinimaData& a_extras, std::vector<Kernels::MinimumResult>& a_batches)
{
    // These vectors must outlive the FindMinimum calls, because the inputs hold only pointers to
    // them. Both cost arrays come from the path under test, so its rounding carries through to the
    // choice of winner.
    std::vector<float> poseCosts = RunPoseCosts<TJoints, false, TWide>(a_poses, true);
    std::vector<float> trajCosts = RunTrajectoryCosts<TPoints, TWide>(a_trajectories, true);
    Kernels::MinimaInputs inputs = a_extras.Inputs();
    inputs.m_poseCosts = poseCosts.data();
    inputs.m_trajCosts = trajCosts.data();
    std::vector<std::int32_t> ids;
    std::vector<float> costs;
    a_batches.clear();
    for (int begin = 0; begin < k_poseCount; begin += k_batchSize)
    {
        // The third argument is a count, so the last call is for 11 poses from index 192.
        a_batches.push_back(Kernels::FindMinimum<TFavour, TEnforce, TWide>(
            inputs, begin, std::min(k_batchSize, k_poseCount - begin)));
        ids.push_back(a_batches.back().m_usedIndex);
        costs.push_back(a_batches.back().m_cost);
    }
    // The batch indices already refer to the whole database, so the reduction needs no offsets.
    return Kernels::ReduceBatchMinima(ids, costs, static_cast<int>(ids.size()));
}

// The relative gap between the best and second-best value; large when there is no second.
double RelativeGap(std::vector<float> a_values)
{
    // Written as a negation so that NaN is removed along with infinity and the cost of a pose that
    // was not eligible. A NaN left in would break the ordering partial_sort relies on.
    std::erase_if(a_values, [](float a_value) { return !(a_value < std::numeric_limits<float>::max()); });
    if (a_values.size() < 2)
    {
        return 1.0;
    }
    std::partial_sort(a_values.begin(), a_values.begin() + 2, a_values.end());
    // For 10 and 10.5 the gap is 0.5 / 10.5, about 0.048. The lower limit on the divisor avoids
    // zero over zero: two zero costs give a gap of 0, which counts as a tie.
    return (a_values[1] - a_values[0]) / std::max(a_values[1], 1e-30f);
}

// Comes to 1e-4. Two costs that each move by 1e-5 close a relative gap of about 2e-5 at most, so a
// gap this wide keeps their order in either path.
constexpr double k_tieGap = 10 * k_relativeTolerance;

// Makes every two eligible totals differ by more than k_tieGap (relative) by raising the per-pose
// favour of the dearer one a little, until no pair is that close.
void SeparateNearTies(MinimaData& a_data, const std::vector<float>& a_poseCosts,
                      const std::vector<float>& a_trajCosts, EMinimaFavour a_favour, bool a_enforce)
{
    // Drops the random favours of 0.5 and 1, so that from here on the favour holds only the small
    // corrections.
    std::fill(a_data.m_favour.begin(), a_data.m_favour.end(), 1.0f);
    // Raising one total can bring it close to the next, so the check repeats until a round changes
    // nothing. After 64 rounds it returns without reporting; the ASSERT_GT checks in CheckSearch
    // catch data that is still too close.
    for (int round = 0; round < 64; ++round)
    {
        Kernels::MinimaInputs inputs = a_data.Inputs();
        inputs.m_poseCosts = a_poseCosts.data();
        inputs.m_trajCosts = a_trajCosts.data();
        std::vector<std::pair<float, int>> totals;
        for (int i = 0; i < k_poseCount; ++i)
        {
            // A range of one pose yields that pose's own total with all the rules applied, or the
            // default cost if enforcement skips it, which the next test filters out.
            const float total = PlainMinimum(inputs, a_favour, a_enforce, i, 1).m_cost;
            if (total < std::numeric_limits<float>::max())
            {
                totals.emplace_back(total, i);
            }
        }
        std::sort(totals.begin(), totals.end());
        bool separated = true;
        for (std::size_t k = 1; k < totals.size(); ++k)
        {
            // After sorting, comparing neighbours is enough. The threshold is twice k_tieGap,
            // which leaves a margin over what CheckSearch asserts. For 10 and 10.001 the
            // difference of 0.001 is below 0.002, so the second total is raised by 0.08 percent to
            // about 10.009.
            if (totals[k].first - totals[k - 1].first <= k_tieGap * 2 * totals[k].first)
            {
                a_data.m_favour[static_cast<std::size_t>(totals[k].second)] *=
                    static_cast<float>(1.0 + 8 * k_tieGap);
                separated = false;
            }
        }
        if (separated)
        {
            return;
        }
    }
}

// Scores all poses and trajectories in both paths and demands the same winner in each batch and
// overall. Costs are compared with a tolerance, but indices must be equal, which is fair only once
// near-ties are gone.
template <int TJoints, int TPoints, EMinimaFavour TFavour, bool TEnforce, class TWide>
void CheckSearch()
{
    // Multiplying by 16 leaves room for up to 12 trajectory points, so every pairing of joints and
    // points gets its own seed.
    const PoseDatabase poses = RandomPoseDatabase(TJoints, 3000u + TJoints * 16 + TPoints);
    const TrajectoryDatabase trajectories = RandomTrajectoryDatabase(TPoints, 4000u + TJoints * 16 + TPoints);
    MinimaData extras = RandomMinimaData(5000u + TJoints);
    const std::vector<float> poseCosts = RunPoseCosts<TJoints, false, Simd::FloatScalar>(poses, true);
    const std::vector<float> trajCosts = RunTrajectoryCosts<TPoints, Simd::FloatScalar>(trajectories, true);
    // Must come before both searches, because it changes the favours they share. It depends on the
    // favour mode and on enforcement, since these change the totals and decide which poses take
    // part.
    SeparateNearTies(extras, poseCosts, trajCosts, TFavour, TEnforce);

    std::vector<Kernels::MinimumResult> referenceBatches;
    std::vector<Kernels::MinimumResult> wideBatches;
    const auto reference = RunSearch<TJoints, TPoints, TFavour, TEnforce, Simd::FloatScalar>(
        poses, trajectories, extras, referenceBatches);
    const auto wide =
        RunSearch<TJoints, TPoints, TFavour, TEnforce, TWide>(poses, trajectories, extras, wideBatches);

    // The data really has no near-ties in any batch or between batch winners.
    std::vector<float> winners;
    for (int begin = 0; begin < k_poseCount; begin += k_batchSize)
    {
        std::vector<float> totals;
        Kernels::MinimaInputs inputs = extras.Inputs();
        inputs.m_poseCosts = poseCosts.data();
        inputs.m_trajCosts = trajCosts.data();
        for (int i = begin; i < std::min(k_poseCount, begin + k_batchSize); ++i)
        {
            totals.push_back(PlainMinimum(inputs, TFavour, TEnforce, i, 1).m_cost);
        }
        // A failure here leaves this function at once, so unsuitable data is reported as such and
        // not as a disagreement between the paths.
        ASSERT_GT(RelativeGap(totals), k_tieGap) << "near-tie in the test data, batch " << begin;
        winners.push_back(referenceBatches[static_cast<std::size_t>(begin / k_batchSize)].m_cost);
    }
    // The overall winner is chosen among the batch winners, so these need the same separation; the
    // check within a batch says nothing about two poses in different batches.
    ASSERT_GT(RelativeGap(winners), k_tieGap) << "near-tie between batch winners in the test data";

    for (std::size_t b = 0; b < referenceBatches.size(); ++b)
    {
        EXPECT_EQ(referenceBatches[b].m_usedIndex, wideBatches[b].m_usedIndex) << "batch " << b;
    }
    EXPECT_EQ(reference.m_usedIndex, wide.m_usedIndex);
    ExpectClose(reference.m_cost, wide.m_cost, k_relativeTolerance, "winning cost");
}

// Covers the four favour modes, each with and without enforcement, for one pairing of sizes.
template <int TJoints, int TPoints, class TWide>
void CheckSearchAllVariants()
{
    CheckSearch<TJoints, TPoints, EMinimaFavour::None, false, TWide>();
    CheckSearch<TJoints, TPoints, EMinimaFavour::None, true, TWide>();
    CheckSearch<TJoints, TPoints, EMinimaFavour::Exclusive, false, TWide>();
    CheckSearch<TJoints, TPoints, EMinimaFavour::Exclusive, true, TWide>();
    CheckSearch<TJoints, TPoints, EMinimaFavour::Inclusive, false, TWide>();
    CheckSearch<TJoints, TPoints, EMinimaFavour::Inclusive, true, TWide>();
    CheckSearch<TJoints, TPoints, EMinimaFavour::Stacking, false, TWide>();
    CheckSearch<TJoints, TPoints, EMinimaFavour::Stacking, true, TWide>();
}

TYPED_TEST(KernelDifferential, WholeSearchPicksTheSameWinners)
{
    // Every joint count and every trajectory length takes part in at least one pairing.
    ForEachCount<8>([]<int TJoints>()
                    { CheckSearchAllVariants<TJoints, (TJoints * 5) % 12 + 1, TypeParam>(); });
    // Joint counts 1 to 8 in the first pass reach only eight of the twelve trajectory lengths,
    // leaving out 1, 3, 8 and 10. This pass goes through every length and derives the joint count:
    // 3 points give 9 % 8 + 1 = 2 joints.
    ForEachCount<12>([]<int TPoints>()
                     { CheckSearchAllVariants<(TPoints * 3) % 8 + 1, TPoints, TypeParam>(); });
}

}  // namespace
}  // namespace Orvo::Test
