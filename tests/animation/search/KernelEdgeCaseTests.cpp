// Hand-made fixtures for the record layouts, the cost kernels and the minima kernel, run on the
// native path and on the one-lane reference.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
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
// A minimum search is expected to report this cost, together with index 0, when no candidate in
// its range was kept.
constexpr float k_largest = std::numeric_limits<float>::max();

// Joint j's position row is filled with 100 + j, its velocity row with 200 + j, the body with 300.
template <class TRecord>
TRecord MarkedPose()
{
    // Value-initialised, so a row that no setter writes reads as 0 and not as leftover memory; 0
    // lies outside the marker values and shows up in the comparison.
    TRecord record{};
    for (int j = 0; j < PoseLayout<TRecord>::k_joints; ++j)
    {
        // Joints run up to 7 here, so the markers stay within 100 to 107, 200 to 207 and 300 and
        // cannot overlap. A value found in a wrong row therefore tells which joint and which
        // quantity landed there. The three columns share one value so that ExpectRows needs a
        // single number per row.
        const float p = 100.0f + static_cast<float>(j);
        const float v = 200.0f + static_cast<float>(j);
        SetJointPosition(record, j, p, p, p);
        SetJointVelocity(record, j, v, v, v);
    }
    SetBodyVelocity(record, 300.0f, 300.0f, 300.0f);
    return record;
}

// Every row of a block, in order, checked in every column.
template <class TBlock>
void ExpectRows(const TBlock& a_block, std::vector<float> a_rows, const char* a_what)
{
    // The row count is asserted first because the loop below indexes a_rows by the block's own row
    // count. A failed ASSERT leaves this helper only; the calling test goes on to its next block.
    ASSERT_EQ(static_cast<std::size_t>(TBlock::k_rows), a_rows.size()) << a_what;
    for (int r = 0; r < TBlock::k_rows; ++r)
    {
        for (int c = 0; c < TBlock::k_columns; ++c)
        {
            // The markers are small whole numbers, which a float holds exactly, so plain equality
            // is enough.
            EXPECT_EQ(a_rows[static_cast<std::size_t>(r)], a_block.At(r, c))
                << a_what << " row " << r << " col " << c;
        }
    }
}

// The body velocity moves with the joint count. One joint keeps it in the last row of its single
// block; 2, 3, 5 and 7 joints put it in row 0 of the first velocity block, ahead of the joints; 4,
// 6 and 8 joints give it a block of its own. Code that addresses velocity rows directly must allow
// for that shift.
TEST(PackedRecordLayout, JointsAndBodyVelocitySitInTheirRows)
{
    const auto p1 = MarkedPose<Block3x3>();
    ExpectRows(p1, {100, 200, 300}, "1 joint");
    const auto p2 = MarkedPose<Pose2>();
    ExpectRows(p2.JointPositions, {100, 101}, "Pose2 positions");
    ExpectRows(p2.JointVelocities, {300, 200, 201}, "Pose2 velocities");
    const auto p3 = MarkedPose<Pose3>();
    ExpectRows(p3.JointPositions, {100, 101, 102}, "Pose3 positions");
    ExpectRows(p3.JointVelocities, {300, 200, 201, 202}, "Pose3 velocities");
    const auto p4 = MarkedPose<Pose4>();
    ExpectRows(p4.JointPositions, {100, 101, 102, 103}, "Pose4 positions");
    ExpectRows(p4.JointVelocities, {200, 201, 202, 203}, "Pose4 velocities");
    ExpectRows(p4.BodyVelocity, {300}, "Pose4 body");
    // With the body in row 0, joint j's velocity sits in overall row j + 1, so a joint's position
    // and velocity can fall in different halves: joint 2 has its position in row 2 of A, but its
    // velocity is overall row 3, which is row 0 of B.
    const auto p5 = MarkedPose<Pose5>();
    ExpectRows(p5.JointPositionsA, {100, 101, 102}, "Pose5 positions A");
    ExpectRows(p5.JointVelocitiesA, {300, 200, 201}, "Pose5 velocities A");
    ExpectRows(p5.JointPositionsB, {103, 104}, "Pose5 positions B");
    ExpectRows(p5.JointVelocitiesB, {202, 203, 204}, "Pose5 velocities B");
    const auto p6 = MarkedPose<Pose6>();
    ExpectRows(p6.JointPositionsA, {100, 101, 102}, "Pose6 positions A");
    ExpectRows(p6.JointVelocitiesA, {200, 201, 202}, "Pose6 velocities A");
    ExpectRows(p6.JointPositionsB, {103, 104, 105}, "Pose6 positions B");
    ExpectRows(p6.JointVelocitiesB, {203, 204, 205}, "Pose6 velocities B");
    ExpectRows(p6.BodyVelocity, {300}, "Pose6 body");
    // The same split as with five joints, here for joint 3: position in the last row of A,
    // velocity in the first row of B.
    const auto p7 = MarkedPose<Pose7>();
    ExpectRows(p7.JointPositionsA, {100, 101, 102, 103}, "Pose7 positions A");
    ExpectRows(p7.JointVelocitiesA, {300, 200, 201, 202}, "Pose7 velocities A");
    ExpectRows(p7.JointPositionsB, {104, 105, 106}, "Pose7 positions B");
    ExpectRows(p7.JointVelocitiesB, {203, 204, 205, 206}, "Pose7 velocities B");
    const auto p8 = MarkedPose<Pose8>();
    ExpectRows(p8.JointPositionsA, {100, 101, 102, 103}, "Pose8 positions A");
    ExpectRows(p8.JointVelocitiesA, {200, 201, 202, 203}, "Pose8 velocities A");
    ExpectRows(p8.BodyVelocity, {300}, "Pose8 body");
    ExpectRows(p8.JointPositionsB, {104, 105, 106, 107}, "Pose8 positions B");
    ExpectRows(p8.JointVelocitiesB, {204, 205, 206, 207}, "Pose8 velocities B");
}

// Point i gets 10 + i in every column; rows past the point count must stay zero.
template <class TRecord>
TRecord MarkedTrajectory(int a_points)
{
    // The zero start matters beyond this test: the trajectory kernels let spare rows count towards
    // the cost, so a spare row cancels only if candidate and desired trajectory hold the same
    // values there.
    TRecord record{};
    for (int i = 0; i < a_points; ++i)
    {
        const float value = 10.0f + static_cast<float>(i);
        SetTrajectoryPoint(record, i, value, value, value, value);
    }
    return record;
}

// Records are built from blocks of three or four rows, so some point counts leave rows over. Five
// points go into two blocks of three: points 0 to 2 fill A, 3 and 4 fill B, and row 2 of B is
// spare. Ten points in three blocks of four leave the last two rows of C spare.
TEST(PackedRecordLayout, TrajectoryPointsFillRowsInOrderAndSpareRowsStayZero)
{
    ExpectRows(MarkedTrajectory<Block1x4>(1), {10}, "1 point");
    ExpectRows(MarkedTrajectory<Block2x4>(2), {10, 11}, "2 points");
    ExpectRows(MarkedTrajectory<Block3x4>(3), {10, 11, 12}, "3 points");
    ExpectRows(MarkedTrajectory<Block4x4>(4), {10, 11, 12, 13}, "4 points");
    const auto t5 = MarkedTrajectory<Trajectory6>(5);
    ExpectRows(t5.A, {10, 11, 12}, "5 points A");
    ExpectRows(t5.B, {13, 14, 0}, "5 points B");
    const auto t7 = MarkedTrajectory<Trajectory8>(7);
    ExpectRows(t7.A, {10, 11, 12, 13}, "7 points A");
    ExpectRows(t7.B, {14, 15, 16, 0}, "7 points B");
    const auto t9 = MarkedTrajectory<Trajectory9>(9);
    ExpectRows(t9.A, {10, 11, 12}, "9 points A");
    ExpectRows(t9.B, {13, 14, 15}, "9 points B");
    ExpectRows(t9.C, {16, 17, 18}, "9 points C");
    const auto t10 = MarkedTrajectory<Trajectory12>(10);
    ExpectRows(t10.A, {10, 11, 12, 13}, "10 points A");
    ExpectRows(t10.B, {14, 15, 16, 17}, "10 points B");
    ExpectRows(t10.C, {18, 19, 0, 0}, "10 points C");
}

// The fixture holds no state; its parameter just carries the vector type, which the tests read as
// TypeParam and hand on to the kernels.
template <class TWide>
class KernelEdgeCases : public ::testing::Test
{
};
using Paths = ::testing::Types<Simd::FloatNative, Simd::FloatScalar>;
// Each TYPED_TEST below is instantiated once per type in Paths, so both vector types have to meet
// the same expectations.
TYPED_TEST_SUITE(KernelEdgeCases, Paths);

TYPED_TEST(KernelEdgeCases, FacingAnglesFoldTheShortWayRound)
{
    struct Case
    {
        float m_candidate;
        float m_desired;
        float m_expected;
    };
    // Candidate, desired and expected distance in degrees. 10 against 350 gives a delta of -340,
    // which is 20 the short way round; 725 against 0 drops two whole turns and leaves 5. A half
    // turn must stay 180 from either side, and a whole turn must fold to 0.
    const Case cases[] = {
        {10.0f, 350.0f, 20.0f}, {350.0f, 10.0f, 20.0f}, {180.0f, 0.0f, 180.0f},  {0.0f, 180.0f, 180.0f},
        {360.0f, 0.0f, 0.0f},   {0.0f, 360.0f, 0.0f},   {45.0f, 45.0f, 0.0f},    {-170.0f, 170.0f, 20.0f},
        {725.0f, 0.0f, 5.0f},   {-725.0f, 0.0f, 5.0f},  {90.0f, -90.0f, 180.0f}, {1.5f, -1.5f, 3.0f},
    };
    constexpr int k_width = TypeParam::k_width;
    for (const Case& c : cases)
    {
        // The arrays hold exactly one vector. All lanes receive the same delta, so a lane that
        // folds differently from the others fails by itself in the loop below.
        alignas(64) float delta[k_width];
        alignas(64) float result[k_width];
        for (float& d : delta)
        {
            d = c.m_candidate - c.m_desired;
        }
        Store(result, Kernels::AngularDistance(TypeParam::Load(delta)));
        for (float r : result)
        {
            EXPECT_FLOAT_EQ(c.m_expected, r) << c.m_candidate << " against " << c.m_desired;
        }
    }
}

// The kernels fold desired - candidate; that form must give the distance of candidate - desired
// to the bit: near whole and half turns, where the floor of d / 360 may round either way, far
// out, at the signed zeros, denormals, infinities and NaN.
TYPED_TEST(KernelEdgeCases, NegatedFoldingIsBitIdentical)
{
    std::vector<float> deltas = {0.0f, -0.0f, 1e-42f, -1e-42f, 180.0f, -180.0f, 360.0f, -360.0f, 540.0f,
                                 1e7f, -1e7f, 3e38f, -3e38f, std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    // Turns -8 to 8, each with and without an added half turn, give 34 centres between -2880 and
    // 3060. These are the points where the floor or the half-turn comparison changes its outcome.
    for (int turn = -8; turn <= 8; ++turn)
    {
        for (const float offset : {0.0f, 180.0f})
        {
            float near = 360.0f * static_cast<float>(turn) + offset;
            // Climb six representable floats above the centre, then walk down twelve, storing
            // each: the list gets six neighbours above, the centre itself and five below. Around
            // zero these steps are denormals of both signs.
            for (int step = 0; step < 6; ++step)
            {
                near = std::nextafter(near, std::numeric_limits<float>::infinity());
            }
            for (int step = 0; step < 12; ++step)
            {
                deltas.push_back(near);
                near = std::nextafter(near, -std::numeric_limits<float>::infinity());
            }
        }
    }
    // A fixed seed keeps the 4000 values the same from run to run, so a failing delta can be
    // reproduced. The range spans a little over eight turns each way.
    TestRandom random(77u);
    for (int i = 0; i < 4000; ++i)
    {
        deltas.push_back(random.Uniform(-3000.0f, 3000.0f));
    }
    constexpr int k_width = TypeParam::k_width;
    // The loop below loads whole vectors straight from the list, so its length must be a multiple
    // of the width or the last Load would run past the end. The list holds 16 + 408 + 4000 = 4424
    // values: a width of 8 needs no padding, a width of 16 needs eight more.
    while (deltas.size() % k_width != 0)
    {
        deltas.push_back(1.0f);
    }
    for (std::size_t i = 0; i < deltas.size(); i += k_width)
    {
        alignas(64) float negated[k_width];
        alignas(64) float plain[k_width];
        alignas(64) float folded[k_width];
        for (int lane = 0; lane < k_width; ++lane)
        {
            // Negating a float only flips its sign, without rounding, so a difference in the
            // results can come only from the folding itself.
            negated[lane] = -deltas[i + static_cast<std::size_t>(lane)];
        }
        Store(plain, Kernels::AngularDistance(TypeParam::Load(deltas.data() + i)));
        Store(folded, Kernels::AngularDistanceOfNegated(TypeParam::Load(negated)));
        for (int lane = 0; lane < k_width; ++lane)
        {
            const float delta = deltas[i + static_cast<std::size_t>(lane)];
            // NaN results are compared as NaN only, since their sign and payload bits may differ
            // without meaning anything.
            if (std::isnan(plain[lane]))
            {
                EXPECT_TRUE(std::isnan(folded[lane])) << delta;
            }
            else
            {
                // Comparing bit patterns also tells 0.0 from -0.0, which float equality would
                // treat as the same.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(plain[lane]), std::bit_cast<std::uint32_t>(folded[lane]))
                    << "delta " << delta << ": " << plain[lane] << " against " << folded[lane];
            }
        }
    }
}

// Every float of a trajectory record, spare rows included, reaches that record's cost and no
// other: a NaN put in any one of them makes exactly that record's cost NaN.
TYPED_TEST(KernelEdgeCases, EveryTrajectoryFloatCountsInItsOwnRecordOnly)
{
    ForEachCount<12>(
        []<int TPoints>()
        {
            using Record = typename TrajectoryRecordFor<TPoints>::Type;
            Kernels::TrajectoryCostInputs<Record> inputs;
            // Desired trajectory and candidates are all zero, so each cost is exactly 0 until the
            // NaN is planted, and the weights have no influence on that.
            inputs.m_desired = Record{};
            inputs.m_positionWeight = 2.0f;
            inputs.m_facingWeight = 0.5f;
            for (int k = 0; k < k_recordFloats<Record>; ++k)
            {
                // The marked record has neighbours on both sides, so a leak in either direction is
                // seen. 21 is no multiple of 2, 4, 8 or 16, so a path that takes records in groups
                // of such a size also has a remainder to handle.
                std::vector<Record> records(21, Record{});
                RecordFloats(records[9])[k] = std::numeric_limits<float>::quiet_NaN();
                // Costs are sums of non-negative terms here, so a -1 left in the output means that
                // the kernel never wrote that slot.
                std::vector<float> costs(records.size(), -1.0f);
                Kernels::ComputeTrajectoryCosts<TPoints, TypeParam>(inputs, records, 0,
                                                                    static_cast<int>(records.size()), costs);
                for (std::size_t i = 0; i < costs.size(); ++i)
                {
                    if (i == 9)
                    {
                        EXPECT_TRUE(std::isnan(costs[i])) << TPoints << " points, float " << k;
                    }
                    else
                    {
                        // NaN compares unequal to everything, so this equality also fails if the
                        // NaN spreads into a neighbour's cost.
                        EXPECT_EQ(0.0f, costs[i]) << TPoints << " points, float " << k << ", record " << i;
                    }
                }
            }
        });
}

// Every row of every record length folds its facing angle, rows past the fourth included, in
// both directions; positions equal, so the cost is the facing term alone.
TYPED_TEST(KernelEdgeCases, FacingTermIsSymmetricInEveryRow)
{
    ForEachCount<12>(
        []<int TPoints>()
        {
            using Record = typename TrajectoryRecordFor<TPoints>::Type;
            // Swapping the two angles turns the raw difference from 340 into -340 or back. Both
            // must fold to 20, so a fold that handles one sign only fails in one of the passes.
            for (const bool swapped : {false, true})
            {
                Kernels::TrajectoryCostInputs<Record> inputs;
                inputs.m_desired = Record{};
                inputs.m_positionWeight = 5.0f;
                inputs.m_facingWeight = 0.5f;
                std::vector<Record> records(9, Record{});
                // Each point in use gets the same position on both sides, so the position weight
                // of 5 multiplies zero and any position term that appears in the cost is an error.
                for (int i = 0; i < TPoints; ++i)
                {
                    SetTrajectoryPoint(inputs.m_desired, i, 1.0f, 2.0f, 3.0f, swapped ? 350.0f : 10.0f);
                    for (Record& record : records)
                    {
                        SetTrajectoryPoint(record, i, 1.0f, 2.0f, 3.0f, swapped ? 10.0f : 350.0f);
                    }
                }
                // One candidate identical to the desired trajectory costs nothing.
                records[4] = inputs.m_desired;
                std::vector<float> costs(records.size(), -1.0f);
                Kernels::ComputeTrajectoryCosts<TPoints, TypeParam>(inputs, records, 0,
                                                                    static_cast<int>(records.size()), costs);
                for (std::size_t i = 0; i < costs.size(); ++i)
                {
                    // Each point adds 0.5 * 20 = 10, so one point costs 10 and twelve cost 120. A
                    // row whose angle is left unfolded would add 0.5 * 340 = 170 instead.
                    const float expected = i == 4 ? 0.0f : 0.5f * 20.0f * static_cast<float>(TPoints);
                    EXPECT_NEAR(expected, costs[i], 1e-4f)
                        << TPoints << " points, swapped " << swapped << ", record " << i;
                }
            }
        });
}

// A candidate that differs from the current pose in one row only costs that row's weight times
// the squared difference: each joint's position, velocity, and the body velocity in turn.
TYPED_TEST(KernelEdgeCases, EachRowIsWeightedByItsOwnWeight)
{
    ForEachCount<8>(
        []<int TJoints>()
        {
            using Record = typename PoseRecordFor<TJoints>::Type;
            float a[8];
            float b[8];
            // Position weights run from 1 to 8, velocity weights from 10 to 17, and the body gets
            // 100. A weight applied to the wrong joint row of the same kind therefore changes the
            // cost.
            for (int j = 0; j < 8; ++j)
            {
                a[j] = 1.0f + static_cast<float>(j);
                b[j] = 10.0f + static_cast<float>(j);
            }
            Kernels::PoseCostInputs<Record> inputs;
            inputs.m_desired = MarkedPose<Record>();
            inputs.m_weights = MakePoseWeights<Record>(a, b, 100.0f);
            std::vector<Record> records;
            std::vector<float> expected;
            for (int j = 0; j < TJoints; ++j)
            {
                // Each candidate starts as a copy of the current pose, so the untouched rows
                // cancel exactly and the cost comes from the one row that is moved.
                Record moved = inputs.m_desired;
                // Only x moves, by 2, so the cost is 4 * a_j: for joint 1 that is 4 * 2 = 8.
                SetJointPosition(moved, j, 100.0f + static_cast<float>(j) + 2.0f,
                                 100.0f + static_cast<float>(j), 100.0f + static_cast<float>(j));
                records.push_back(moved);
                expected.push_back(4.0f * a[j]);
                moved = inputs.m_desired;
                // Here z moves by -1, so the cost is b_j itself: 11 for joint 1. Together with x
                // above and y for the body below, the three columns each get their turn.
                SetJointVelocity(moved, j, 200.0f + static_cast<float>(j), 200.0f + static_cast<float>(j),
                                 200.0f + static_cast<float>(j) - 1.0f);
                records.push_back(moved);
                expected.push_back(b[j]);
            }
            Record moved = inputs.m_desired;
            // y moves by 3, and 9 * 100 gives the 900 expected below.
            SetBodyVelocity(moved, 300.0f, 303.0f, 300.0f);
            records.push_back(moved);
            expected.push_back(900.0f);
            std::vector<float> costs(records.size(), -1.0f);
            // The plain form is needed here: with velocity costing on, a moved position would also
            // enter the carried-velocity term and the cost would no longer belong to one row.
            Kernels::ComputePoseCosts<TJoints, false, TypeParam>(inputs, records, 0,
                                                                 static_cast<int>(records.size()), costs);
            for (std::size_t i = 0; i < costs.size(); ++i)
            {
                EXPECT_FLOAT_EQ(expected[i], costs[i]) << TJoints << " joints, record " << i;
            }
        });
}

// The current pose itself costs nothing in the plain form; with velocity costing it costs
// sum_j b_j * R * |Vj|^2. With every weight zero any candidate costs nothing.
TYPED_TEST(KernelEdgeCases, IdenticalPoseAndZeroWeights)
{
    ForEachCount<8>(
        []<int TJoints>()
        {
            using Record = typename PoseRecordFor<TJoints>::Type;
            // The seed varies with the joint count, so each count gets its own pose and weights,
            // yet the same ones on each run.
            TestRandom random(77u + TJoints);
            const PoseValues current = RandomPose(random, TJoints, 2.0f);
            float a[8];
            float b[8];
            double expectedVelocityCost = 0.0;
            for (int j = 0; j < TJoints; ++j)
            {
                a[j] = random.Uniform(0.5f, 3.0f);
                b[j] = random.Uniform(0.5f, 3.0f);
                const Vec3f& v = current.m_velocities[static_cast<std::size_t>(j)];
                // Candidate and current positions coincide, so the velocity carried by the
                // displacement is zero and the extra term shrinks to the candidate's own squared
                // velocity times b_j and R, with R = 0.2 as set in the inputs below.
                expectedVelocityCost += b[j] * 0.2 * (v.x * v.x + v.y * v.y + v.z * v.z);
            }
            Kernels::PoseCostInputs<Record> inputs;
            inputs.m_desired = PackPose<Record>(current);
            inputs.m_weights = MakePoseWeights<Record>(a, b, 2.0f);
            inputs.m_resultantVelocityWeight = 0.2f;
            inputs.m_poseInterval = 0.1f;
            const std::vector<Record> same(11, inputs.m_desired);
            std::vector<float> costs(same.size(), -1.0f);
            Kernels::ComputePoseCosts<TJoints, false, TypeParam>(inputs, same, 0, 11, costs);
            for (float cost : costs)
            {
                // No tolerance is needed: a finite value minus itself is exactly zero, whatever
                // the weights.
                EXPECT_EQ(0.0f, cost) << TJoints << " joints, basic";
            }
            Kernels::ComputePoseCosts<TJoints, true, TypeParam>(inputs, same, 0, 11, costs);
            for (float cost : costs)
            {
                // The expected sum is kept in double while the kernel works in float, so the
                // tolerance is relative: one part in 100000 of the expected cost.
                EXPECT_NEAR(expectedVelocityCost, cost, 1e-5 * expectedVelocityCost)
                    << TJoints << " joints, velocity";
            }

            const float zero[8] = {};
            // Only the weights are replaced; the resultant weight stays at 0.2. The velocity form
            // can reach zero only if its extra term is scaled by b_j as well.
            inputs.m_weights = MakePoseWeights<Record>(zero, zero, 0.0f);
            std::vector<Record> others;
            for (int i = 0; i < 11; ++i)
            {
                others.push_back(PackPose<Record>(RandomPose(random, TJoints, 5.0f)));
            }
            for (const bool velocityCosting : {false, true})
            {
                // Refilled before each form, because the zeros written by the first pass would
                // otherwise hide a second pass that writes nothing.
                std::fill(costs.begin(), costs.end(), -1.0f);
                // Velocity costing is a template argument, so the runtime flag has to choose
                // between two instantiations.
                if (velocityCosting)
                {
                    Kernels::ComputePoseCosts<TJoints, true, TypeParam>(inputs, others, 0, 11, costs);
                }
                else
                {
                    Kernels::ComputePoseCosts<TJoints, false, TypeParam>(inputs, others, 0, 11, costs);
                }
                for (float cost : costs)
                {
                    EXPECT_EQ(0.0f, cost) << TJoints << " joints, zero weights";
                }
            }
        });
}

// A NaN anywhere in a record makes that record's cost NaN and leaves its neighbours alone (the
// vector paths read past a record's end into the next one).
TYPED_TEST(KernelEdgeCases, NaNStaysInItsOwnRecord)
{
    ForEachCount<8>(
        []<int TJoints>()
        {
            using Record = typename PoseRecordFor<TJoints>::Type;
            Kernels::PoseCostInputs<Record> inputs;
            inputs.m_desired = Record{};
            const float ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
            inputs.m_weights = MakePoseWeights<Record>(ones, ones, 1.0f);
            std::vector<Record> records(20, Record{});
            // Element 0 is the start of record 9, which a read running past the end of record 8
            // meets first. Such surplus values must be discarded and not merely given a zero
            // weight, since NaN times zero is still NaN.
            RecordFloats(records[9])[0] = std::numeric_limits<float>::quiet_NaN();
            std::vector<float> costs(records.size(), -1.0f);
            // Poses are all zero with unit weights, so each record other than the marked one must
            // cost exactly 0.
            Kernels::ComputePoseCosts<TJoints, false, TypeParam>(inputs, records, 0, 20, costs);
            for (std::size_t i = 0; i < costs.size(); ++i)
            {
                if (i == 9)
                {
                    EXPECT_TRUE(std::isnan(costs[i])) << TJoints << " joints";
                }
                else
                {
                    EXPECT_EQ(0.0f, costs[i]) << TJoints << " joints, record " << i;
                }
            }
        });
}

// Four candidates of equal base cost carrying none, Tag1, Tag2 and both of the favour tags
// {Tag1, Tag2}.
struct FavourFixture
{
    // Pose cost 1 plus trajectory cost 0, with a favour factor of 1, gives a total of 1, so the
    // reported cost equals the multiplier that the tag method applied.
    std::vector<float> m_poseCosts{1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<float> m_trajCosts{0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<float> m_favour{1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<std::int32_t> m_tags{0, 1, 2, 3};
    std::vector<std::int32_t> m_clips{0, 0, 0, 0};

    // The returned inputs hold raw pointers into this fixture's vectors, so the fixture must
    // outlive them and its vectors must not be resized while they are in use.
    Kernels::MinimaInputs Inputs(float a_multiplier) const
    {
        Kernels::MinimaInputs inputs;
        inputs.m_poseCosts = m_poseCosts.data();
        inputs.m_trajCosts = m_trajCosts.data();
        inputs.m_poseFavour = m_favour.data();
        inputs.m_poseFavourTags = m_tags.data();
        inputs.m_poseClipIds = m_clips.data();
        // The candidates are all in clip 0, so -1 matches none of them and no candidate counts as
        // part of the current clip.
        inputs.m_currentClipId = -1;
        inputs.m_favourTags = 3;
        inputs.m_favourMultiplier = a_multiplier;
        return inputs;
    }
};

// Favour method and clip enforcement are template arguments of FindMinimum, so this maps the
// runtime values onto the eight instantiations and lets the tests loop over methods.
template <class TWide>
Kernels::MinimumResult Minimum(EMinimaFavour a_favour, bool a_enforce, const Kernels::MinimaInputs& a_inputs,
                               int a_begin, int a_count)
{
    using Kernels::FindMinimum;
    switch (a_favour)
    {
        case EMinimaFavour::None:
            return a_enforce ? FindMinimum<EMinimaFavour::None, true, TWide>(a_inputs, a_begin, a_count)
                             : FindMinimum<EMinimaFavour::None, false, TWide>(a_inputs, a_begin, a_count);
        case EMinimaFavour::Exclusive:
            return a_enforce
                       ? FindMinimum<EMinimaFavour::Exclusive, true, TWide>(a_inputs, a_begin, a_count)
                       : FindMinimum<EMinimaFavour::Exclusive, false, TWide>(a_inputs, a_begin, a_count);
        case EMinimaFavour::Inclusive:
            return a_enforce
                       ? FindMinimum<EMinimaFavour::Inclusive, true, TWide>(a_inputs, a_begin, a_count)
                       : FindMinimum<EMinimaFavour::Inclusive, false, TWide>(a_inputs, a_begin, a_count);
        case EMinimaFavour::Stacking:
            return a_enforce ? FindMinimum<EMinimaFavour::Stacking, true, TWide>(a_inputs, a_begin, a_count)
                             : FindMinimum<EMinimaFavour::Stacking, false, TWide>(a_inputs, a_begin, a_count);
    }
    return {};
}

TYPED_TEST(KernelEdgeCases, FavourTagMethodsScaleTheRightCandidates)
{
    // Costs are compared exactly, so the square must be formed from 0.8f and not from a decimal
    // literal. 0.8f lies slightly above 0.8, and its square rounds to the float just above 0.64f.
    const float pow2 = static_cast<float>(std::pow(static_cast<double>(0.8f), 2));
    struct Case
    {
        EMinimaFavour m_method;
        float m_multiplier;
        float m_expected[4];
        int m_winner;
    };
    // Exclusive scales a candidate only if it carries both favour tags, Inclusive scales once if
    // it carries at least one, and Stacking scales once per matching tag. Candidate 3 thus becomes
    // 0.8, 0.8 and 0.64 respectively. Under Inclusive, candidates 1 to 3 tie at 0.8 and the lowest
    // index, 1, wins.
    const Case cases[] = {
        {EMinimaFavour::None, 0.8f, {1.0f, 1.0f, 1.0f, 1.0f}, 0},
        {EMinimaFavour::Exclusive, 0.8f, {1.0f, 1.0f, 1.0f, 0.8f}, 3},
        {EMinimaFavour::Inclusive, 0.8f, {1.0f, 0.8f, 0.8f, 0.8f}, 1},
        {EMinimaFavour::Stacking, 0.8f, {1.0f, 0.8f, 0.8f, pow2}, 3},
        // Above 1 the favoured candidates are penalised instead.
        {EMinimaFavour::Exclusive, 1.25f, {1.0f, 1.0f, 1.0f, 1.25f}, 0},
        {EMinimaFavour::Inclusive, 1.25f, {1.0f, 1.25f, 1.25f, 1.25f}, 0},
        {EMinimaFavour::Stacking, 1.25f, {1.0f, 1.25f, 1.25f, 1.5625f}, 0},
    };
    const FavourFixture fixture;
    for (const Case& c : cases)
    {
        const Kernels::MinimaInputs inputs = fixture.Inputs(c.m_multiplier);
        for (int i = 0; i < 4; ++i)
        {
            // A range of one candidate makes the search return that candidate's scaled cost,
            // whatever the others cost. The index it reports counts from the start of the arrays,
            // not from a_begin, so it must be i and not 0.
            const Kernels::MinimumResult single = Minimum<TypeParam>(c.m_method, false, inputs, i, 1);
            EXPECT_EQ(i, single.m_usedIndex);
            EXPECT_EQ(c.m_expected[i], single.m_cost)
                << "method " << static_cast<int>(c.m_method) << " x" << c.m_multiplier << " candidate " << i;
        }
        EXPECT_EQ(c.m_winner, Minimum<TypeParam>(c.m_method, false, inputs, 0, 4).m_usedIndex)
            << "method " << static_cast<int>(c.m_method) << " x" << c.m_multiplier;
    }
}

TYPED_TEST(KernelEdgeCases, EnforcedClipChangeSkipsTheCurrentClip)
{
    // The cheapest candidates lie in clip 7, the current clip; stacking still applies to the rest.
    std::vector<float> poseCosts(40, 2.0f);
    std::vector<float> trajCosts(40, 1.0f);
    std::vector<float> favour(40, 1.0f);
    std::vector<std::int32_t> tags(40, 0);
    std::vector<std::int32_t> clips(40, 3);
    // These three total 0.1 + 1 = 1.1 against 3 for an untagged candidate elsewhere. They lie far
    // apart, so the exclusion has to work at several places in the range.
    for (int i : {5, 17, 30})
    {
        poseCosts[static_cast<std::size_t>(i)] = 0.1f;
        clips[static_cast<std::size_t>(i)] = 7;
    }
    tags[21] = 0b11;  // both favour tags: 3 * 0.64
    tags[12] = 0b01;  // one: 3 * 0.8
    Kernels::MinimaInputs inputs;
    inputs.m_poseCosts = poseCosts.data();
    inputs.m_trajCosts = trajCosts.data();
    inputs.m_poseFavour = favour.data();
    inputs.m_poseFavourTags = tags.data();
    inputs.m_poseClipIds = clips.data();
    inputs.m_currentClipId = 7;
    inputs.m_favourTags = 0b11;
    inputs.m_favourMultiplier = 0.8f;

    // Without enforcement the current clip competes: 1.1 beats the best tagged total of 1.92, and
    // index 5 is the first of the three equal ones.
    EXPECT_EQ(5, Minimum<TypeParam>(EMinimaFavour::Stacking, false, inputs, 0, 40).m_usedIndex);
    const Kernels::MinimumResult skipped = Minimum<TypeParam>(EMinimaFavour::Stacking, true, inputs, 0, 40);
    // With clip 7 excluded, index 21 at 1.92 beats index 12 at 2.4 and the untagged candidates at
    // 3.
    EXPECT_EQ(21, skipped.m_usedIndex);
    EXPECT_EQ(3.0f * static_cast<float>(std::pow(static_cast<double>(0.8f), 2)), skipped.m_cost);

    // Every candidate in the current clip: nothing is eligible, for every variant.
    std::fill(clips.begin(), clips.end(), 7);
    for (EMinimaFavour method :
         {EMinimaFavour::None, EMinimaFavour::Exclusive, EMinimaFavour::Inclusive, EMinimaFavour::Stacking})
    {
        // The range covers 16 to 39 and starts above zero on purpose: with nothing eligible the
        // reported index must be 0 and not a_begin. Index 0 is also a real candidate, so the cost
        // is what tells the two cases apart. The clip ids were changed in place, so the pointers
        // in inputs still hold.
        const Kernels::MinimumResult none = Minimum<TypeParam>(method, true, inputs, 16, 24);
        EXPECT_EQ(0, none.m_usedIndex) << static_cast<int>(method);
        EXPECT_EQ(k_largest, none.m_cost) << static_cast<int>(method);
    }
}

TYPED_TEST(KernelEdgeCases, TiesNaNAndDenormalTotals)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    struct Case
    {
        const char* m_name;
        std::vector<float> m_poseCosts;
        int m_winner;
        float m_cost;
    };
    // Eleven totals per case, which is no multiple of 2, 4, 8 or 16, so winners and ties can fall
    // in whole vectors as well as in a remainder. In the first case the value 3 stands at 1, 3, 4,
    // 6, 8 and 10, and index 1 must win.
    const Case cases[] = {
        {"equal totals: the lower index", {5, 3, 4, 3, 3, 9, 3, 8, 3, 7, 3}, 1, 3},
        {"NaN never wins", {nan, 4, nan, 2, nan, nan, 2.5f, nan, nan, nan, 9}, 3, 2},
        {"all NaN: nothing kept", {nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan}, 0, k_largest},
        {"the largest float itself is not below the start",
         {k_largest, k_largest, k_largest, k_largest, k_largest, k_largest, k_largest, k_largest, k_largest,
          k_largest, k_largest},
         0,
         k_largest},
        // Flushing denormals to zero would tie the two and let index 2 win.
        {"a denormal total is not zero", {1, 1, tiny, 1, 1, 1, 1, 1, 1, 0, 1}, 9, 0},
        {"the smallest denormal beats one", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, tiny}, 10, tiny},
    };
    for (const Case& c : cases)
    {
        // Zero trajectory costs and unit favour leave the pose cost as the total, so the table can
        // be read directly as totals.
        const std::vector<float> zeros(c.m_poseCosts.size(), 0.0f);
        const std::vector<float> ones(c.m_poseCosts.size(), 1.0f);
        Kernels::MinimaInputs inputs;
        inputs.m_poseCosts = c.m_poseCosts.data();
        inputs.m_trajCosts = zeros.data();
        inputs.m_poseFavour = ones.data();
        // Tag and clip pointers are left unset here, so this variant, with no favour method and no
        // enforcement, must not read through them.
        const Kernels::MinimumResult result = Kernels::FindMinimum<EMinimaFavour::None, false, TypeParam>(
            inputs, 0, static_cast<int>(zeros.size()));
        EXPECT_EQ(c.m_winner, result.m_usedIndex) << c.m_name;
        EXPECT_EQ(c.m_cost, result.m_cost) << c.m_name;
    }
}

// 65 used poses make two batches of 64 and 1; batch results carry indices of the whole copy.
TYPED_TEST(KernelEdgeCases, BatchesAndTheirReduction)
{
    std::vector<float> poseCosts(65, 4.0f);
    const std::vector<float> trajCosts(65, 0.0f);
    const std::vector<float> favour(65, 1.0f);
    // The cheapest pose is alone in the second batch, so the overall winner is found only if the
    // short last batch is searched and its result takes part in the reduction.
    poseCosts[64] = 1.0f;
    poseCosts[10] = 2.0f;
    Kernels::MinimaInputs inputs;
    inputs.m_poseCosts = poseCosts.data();
    inputs.m_trajCosts = trajCosts.data();
    inputs.m_poseFavour = favour.data();
    const Kernels::MinimumResult first =
        Kernels::FindMinimum<EMinimaFavour::None, false, TypeParam>(inputs, 0, 64);
    const Kernels::MinimumResult second =
        Kernels::FindMinimum<EMinimaFavour::None, false, TypeParam>(inputs, 64, 1);
    EXPECT_EQ(10, first.m_usedIndex);
    EXPECT_EQ(64, second.m_usedIndex);
    // Ids and costs are parallel: slot n of both belongs to batch n. The reduction compares 2 for
    // pose 10 with 1 for pose 64 and returns the id stored in the winning slot, not the slot
    // number.
    const std::vector<std::int32_t> ids{first.m_usedIndex, second.m_usedIndex};
    const std::vector<float> costs{first.m_cost, second.m_cost};
    EXPECT_EQ(64, Kernels::ReduceBatchMinima(ids, costs, 2).m_usedIndex);

    struct Case
    {
        const char* m_name;
        std::vector<std::int32_t> m_ids;
        std::vector<float> m_costs;
        int m_batches;
        int m_winner;
    };
    // A batch at the largest float found nothing, so its id must be ignored: the second case gives
    // 0 and not 5. In the third case the slot holding 99 is cheaper but lies beyond the batch
    // count of 1, so 3 wins.
    const Case cases[] = {
        {"equal costs: the earlier slot", {7, 70, 130}, {2.0f, 1.0f, 1.0f}, 3, 70},
        {"no batch below the largest float: used pose 0", {5, 66}, {k_largest, k_largest}, 2, 0},
        {"only the copy's batches count", {3, 99}, {5.0f, 1.0f}, 1, 3},
        {"no batches at all", {}, {}, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.m_winner, Kernels::ReduceBatchMinima(c.m_ids, c.m_costs, c.m_batches).m_usedIndex)
            << c.m_name;
    }
}

}  // namespace
}  // namespace Orvo::Test
