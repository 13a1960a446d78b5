// The single-job searches (one job, pruned, a crowd in one pass) against the batch jobs, which
// are the reference: the same winner and cost on every query, ties, NaNs, favours and the
// enforced clip change included.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "animation/records/OrvoAnimData.h"
#include "animation/search/OrvoNativeAnimData.h"
#include "animation/search/PoseSearch.h"
#include "animation/search/PoseSearchBounds.h"
#include "animation/search/PoseSearchRunner.h"
#include "animation/search/SearchJobs.h"
#include "engine/jobs/JobSystem.h"
#include "engine/jobs/NativeBuffer.h"
#include "tests/animation/search/KernelTestData.h"

namespace Orvo::Test
{
namespace
{

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float k_floatMax = std::numeric_limits<float>::max();

// Poses sampled along smooth motions ("clips" of 40 - 300 poses), so neighbouring poses are
// alike and blocks can be bounded tightly, as in a baked database. Every seventh clip repeats
// an earlier one exactly, so equal totals occur across leaves, batches and regions.
std::shared_ptr<OrvoAnimData> CoherentDatabase(int a_poses, int a_joints, int a_points, std::uint32_t a_seed)
{
    auto data = std::make_shared<OrvoAnimData>();
    data->MatchBones.assign(static_cast<std::size_t>(a_joints), 0);
    for (int p = 0; p < a_points; ++p)
    {
        data->PosePredictionTimes.push_back(-0.3f + 0.2f * static_cast<float>(p));
    }
    data->PoseInterval = 1.0f / 30.0f;
    TestRandom random(a_seed);
    // The values of a clip's poses depend on nothing but its Motion and the time since the clip
    // began, so reusing a Motion reproduces the same joints, trajectory and favour. The clip id
    // differs, and the length is drawn afresh, so the repeat may be shorter or longer than the
    // first.
    struct Motion
    {
        float speed, turn, phase, rate, size;
        ETags favourTags;
        float favour;
    };
    std::vector<Motion> motions;
    int clip = 0;
    int t = 0;
    int clipLength = 0;
    Motion motion{};
    for (int k = 0; k < a_poses; ++k, ++t)
    {
        // t counts poses within the clip. clipLength starts at 0, so the first pose opens a clip
        // at once; later lengths are 40 plus a draw from 0 to 259, and the last clip is cut off
        // where the database ends.
        if (t >= clipLength)
        {
            t = 0;
            clipLength = 40 + random.Index(260);
            if (clip % 7 == 6 && !motions.empty())
            {
                motion = motions[static_cast<std::size_t>(random.Index(static_cast<int>(motions.size())))];
            }
            else
            {
                // Brace initialisation evaluates its elements from left to right, so the draws
                // reach the members in a fixed order; the arguments of a function call have no
                // such order. Index(8) covers the combinations of the three lowest tag bits, none
                // included, and about one motion in five gets a favour of 0.9.
                motion = {random.Uniform(0.0f, 4.0f), random.Uniform(-90.0f, 90.0f), random.Uniform(0.0f, 6.0f),
                          random.Uniform(4.0f, 12.0f), random.Uniform(0.2f, 0.6f),
                          static_cast<ETags>(random.Index(8)), random.Index(5) == 0 ? 0.9f : 1.0f};
                motions.push_back(motion);
            }
            ++clip;
        }
        const float time = static_cast<float>(t) * data->PoseInterval;
        PoseData pose(k, clip, -1, time, engine::Vec3{0.0f, 0.0f, motion.speed}, a_joints, a_points, motion.favour,
                      ETags::None, motion.favourTags, EGenericTags::None, EUserTags::None, EOrvoAnimtype::Clip);
        // The velocity is the derivative of the position over time: y = 0.5 + 0.3 * size *
        // cos(phase) gives -0.3 * s * rate, and z = s gives c * rate. Anyone changing one of the
        // two formulas must change the other, or positions and velocities stop describing the same
        // motion.
        for (int j = 0; j < a_joints; ++j)
        {
            const float phase = motion.phase + motion.rate * time + 1.3f * static_cast<float>(j);
            const float s = motion.size * std::sin(phase);
            const float c = motion.size * std::cos(phase);
            pose.JointsData[static_cast<std::size_t>(j)] =
                JointData(engine::Vec3{0.2f * static_cast<float>(j % 2 == 0 ? 1 : -1), 0.5f + 0.3f * c, s},
                          engine::Vec3{0.0f, -0.3f * s * motion.rate, c * motion.rate});
        }
        for (int p = 0; p < a_points; ++p)
        {
            // A point lies speed * when from the origin in the direction of yaw. With speed 2,
            // when 0.5 and yaw 90 it is at (1, 0, 0); a negative time puts it behind. The sine
            // adds a sway of up to 10 degrees, so the trajectory changes from pose to pose even
            // within a clip.
            const float when = data->PosePredictionTimes[static_cast<std::size_t>(p)];
            const float yaw = motion.turn * when + 10.0f * std::sin(motion.phase + time);
            const float radians = yaw * 3.14159265f / 180.0f;
            pose.Trajectory[static_cast<std::size_t>(p)] = TrajectoryPoint(
                engine::Vec3{motion.speed * when * std::sin(radians), 0.0f, motion.speed * when * std::cos(radians)},
                yaw);
        }
        data->Poses.push_back(pose);
    }
    return data;
}

CalibrationData Calibration(int a_joints)
{
    CalibrationData calibration;
    calibration.JointPositionWeights.assign(static_cast<std::size_t>(a_joints), 3.0f);
    calibration.JointVelocityWeights.assign(static_cast<std::size_t>(a_joints), 1.0f);
    calibration.PoseResultantVelocityMultiplier = 0.2f;
    return calibration;
}

// Output memory for one search: a cost per pose and one chosen id and cost per batch of 64, so
// 9000 poses need (9000 + 63) / 64 = 141 slots. Spans hands out views into this memory, so a
// Buffers object must outlive the search that writes to them.
struct Buffers
{
    engine::NativeBuffer<float> m_poseCosts;
    engine::NativeBuffer<float> m_trajCosts;
    engine::NativeBuffer<std::int32_t> m_chosenIds;
    engine::NativeBuffer<float> m_chosenCosts;

    explicit Buffers(int a_poses)
        : m_poseCosts(a_poses), m_trajCosts(a_poses), m_chosenIds((a_poses + 63) / 64), m_chosenCosts((a_poses + 63) / 64)
    {
    }
    PoseSearchBuffers Spans()
    {
        return {m_poseCosts.View().Span(), m_trajCosts.View().Span(), m_chosenIds.View().Span(),
                m_chosenCosts.View().Span()};
    }
};

// One search's inputs, as the animator would pass them.
struct Inputs
{
    EPoseMatchMethod m_method = EPoseMatchMethod::Basic;
    PoseData m_current;
    std::vector<TrajectoryPoint> m_goal;
    CalibrationData m_calibration;
    float m_poseInterval = 1.0f / 30.0f;
    MinimaSettings m_minima;
    bool m_favourCurrentPose = false;
    float m_currentPoseFavour = 0.95f;
};

// The reference: both cost jobs, the current-pose favour, the minima job and the reduction.
Kernels::MinimumResult BatchJobs(const OrvoNativeAnimData& a_copy, const Inputs& a_in, Buffers& a_buffers)
{
    engine::JobSystem jobs(engine::JobBackend::Inline);
    const int n = static_cast<int>(a_copy.UsedPoseIds.size());
    SchedulePoseCostJob(jobs, a_copy, a_in.m_method, a_in.m_current, a_in.m_calibration, a_in.m_poseInterval,
                        a_buffers.m_poseCosts.View(), n, {})
        .Complete();
    ScheduleTrajectoryCostJob(jobs, a_copy, a_in.m_goal, a_in.m_calibration, a_buffers.m_trajCosts.View(), n, {})
        .Complete();
    // Works in place on the costs, so it has to run after both cost jobs are complete and before
    // the minima job reads them.
    ApplyCurrentPoseFavour(a_copy, a_in.m_current.PoseId, a_in.m_minima.m_enforceClipChange, a_in.m_favourCurrentPose,
                           a_in.m_currentPoseFavour, a_buffers.m_poseCosts.View().Span(),
                           a_buffers.m_trajCosts.View().Span());
    const engine::NativeBuffer<float>& poseCosts = a_buffers.m_poseCosts;
    const engine::NativeBuffer<float>& trajCosts = a_buffers.m_trajCosts;
    ScheduleMinimaJob(jobs, a_copy, a_in.m_minima, poseCosts.View(), trajCosts.View(), a_buffers.m_chosenIds.View(),
                      a_buffers.m_chosenCosts.View(), n, {})
        .Complete();
    return Kernels::ReduceBatchMinima(a_buffers.m_chosenIds.View().Span(), a_buffers.m_chosenCosts.View().Span(),
                                      a_copy.MinimaBatchCount());
}

// Hands over the same fields that BatchJobs feeds to its jobs. An input added to one of the two
// must be added to the other, or the tests compare two different searches.
PoseSearchQuery QueryOf(const OrvoNativeAnimData& a_copy, const Inputs& a_in)
{
    return MakePoseSearchQuery(a_copy, a_in.m_method, a_in.m_current, a_in.m_calibration, a_in.m_poseInterval,
                               a_in.m_goal, a_in.m_minima, a_in.m_current.PoseId, a_in.m_favourCurrentPose,
                               a_in.m_currentPoseFavour);
}

// Costs are compared by their bits, without a tolerance. A float comparison would fail for the
// same NaN on both sides and would accept -0 for 0; comparing bits does neither.
std::uint32_t Bits(float a_value) { return std::bit_cast<std::uint32_t>(a_value); }

// Runs a_in through the batch jobs, OneJob and Pruned and checks they agree; returns the share
// of poses the pruned search evaluated.
double ExpectSameWinner(const OrvoNativeAnimData& a_copy, const Inputs& a_in, const std::string& a_what)
{
    const int n = static_cast<int>(a_copy.UsedPoseIds.size());
    Buffers reference(n);
    const Kernels::MinimumResult expected = BatchJobs(a_copy, a_in, reference);
    const PoseSearchQuery query = QueryOf(a_copy, a_in);
    // The first query of a copy orders its bounds by its weights, whatever they are.
    const BoundWeighting weighting = BoundWeightingOf(query);
    const PoseSearchBounds* bounds = a_copy.SearchBounds(a_in.m_poseInterval, &weighting);

    Buffers oneJob(n);
    const PoseSearchResult full = RunPoseSearch(EPoseSearchPath::OneJob, a_copy, nullptr, query, oneJob.Spans(), n);
    EXPECT_TRUE(full.m_searched) << a_what;
    EXPECT_EQ(expected.m_usedIndex, full.m_usedIndex) << a_what;
    EXPECT_EQ(Bits(expected.m_cost), Bits(full.m_cost)) << a_what;
    // OneJob looks at the whole copy and is given no bounds, so it can be held to the reference in
    // every batch slot. The pruned search below may skip blocks that cannot win, so its slots are
    // not compared one by one, just what they reduce to.
    for (int b = 0; b < a_copy.MinimaBatchCount(); ++b)
    {
        EXPECT_EQ(reference.m_chosenIds[b], oneJob.m_chosenIds[b]) << a_what << " slot " << b;
        EXPECT_EQ(Bits(reference.m_chosenCosts[b]), Bits(oneJob.m_chosenCosts[b])) << a_what << " slot " << b;
    }

    Buffers pruned(n);
    const PoseSearchResult result = RunPoseSearch(EPoseSearchPath::Pruned, a_copy, bounds, query, pruned.Spans(), n);
    EXPECT_TRUE(result.m_searched) << a_what;
    EXPECT_EQ(expected.m_usedIndex, result.m_usedIndex) << a_what;
    EXPECT_EQ(Bits(expected.m_cost), Bits(result.m_cost)) << a_what;
    // The slots reduce to the same winner, as the animator reads them.
    const Kernels::MinimumResult reduced = Kernels::ReduceBatchMinima(
        pruned.m_chosenIds.View().Span(), pruned.m_chosenCosts.View().Span(), a_copy.MinimaBatchCount());
    EXPECT_EQ(expected.m_usedIndex, reduced.m_usedIndex) << a_what;
    EXPECT_EQ(Bits(expected.m_cost), Bits(reduced.m_cost)) << a_what;
    return static_cast<double>(result.m_posesEvaluated) / static_cast<double>(n);
}

// A query near pose a_pose of the database: its joints nudged, the trajectory of a pose a few
// frames on, turned a little.
Inputs NearQuery(const OrvoAnimData& a_data, int a_pose, TestRandom& a_random, EPoseMatchMethod a_method)
{
    Inputs in;
    in.m_method = a_method;
    in.m_calibration = Calibration(static_cast<int>(a_data.MatchBones.size()));
    in.m_poseInterval = a_data.PoseInterval;
    // The copy keeps the pose id and clip id, so the current-pose favour and the enforced clip
    // change refer to a pose that is in the database. A test that wants it otherwise has to
    // overwrite them.
    in.m_current = a_data.Poses[static_cast<std::size_t>(a_pose)];
    for (JointData& joint : in.m_current.JointsData)
    {
        joint.Position = joint.Position + engine::Vec3{a_random.Uniform(-0.03f, 0.03f), 0.0f, a_random.Uniform(-0.03f, 0.03f)};
    }
    // Five poses on, but never past the end: pose 2098 of 2100 takes the trajectory of pose 2099.
    // The five poses may cross into the next clip, and the goal then belongs to another motion
    // than the current pose.
    const int ahead = std::min(static_cast<int>(a_data.Poses.size()) - 1, a_pose + 5);
    in.m_goal = a_data.Poses[static_cast<std::size_t>(ahead)].Trajectory;
    for (TrajectoryPoint& point : in.m_goal)
    {
        point.Position = point.Position + engine::Vec3{a_random.Uniform(-0.1f, 0.1f), 0.0f, 0.0f};
        point.FacingAngle += a_random.Uniform(-8.0f, 8.0f);
    }
    return in;
}

// One database shape. The joint and point counts select the packed record types, and the pose
// count decides how the last batch of 64 is filled: 130 poses leave 2 in a third batch, 65 leave 1
// in a second, and 17 or 1 do not fill the first.
struct Layout
{
    int m_joints;
    int m_points;
    int m_poses;
};

// Every layout family (partial vectors, spare rows, the body velocity in a row or a member),
// sizes that end inside a leaf, a batch and a region, and more than one region.
const Layout k_layouts[] = {{1, 1, 300}, {2, 5, 1000}, {3, 6, 4500}, {4, 7, 777}, {5, 9, 1300}, {6, 10, 650},
                            {7, 11, 900}, {8, 12, 9000}, {3, 3, 130}, {2, 4, 65}, {6, 2, 17}, {1, 8, 1}};

TEST(PoseSearch, SameWinnerAsTheBatchJobsOnEveryLayoutMethodAndFavour)
{
    struct Favour
    {
        const char* m_name;
        ETags m_tags;
        EFavourTagMethod m_method;
        float m_multiplier;
    };
    // A multiplier below 1 lowers the cost of tagged poses and one above 1 raises it, so pruning
    // has to stay correct when favour pulls a pose forward and when it pushes it back. With 12
    // layouts, 2 methods and 3 queries, the 6 favours make 432 comparisons.
    const Favour favours[] = {
        {"no favour", ETags::None, EFavourTagMethod::Exclusive, 1.0f},
        {"exclusive 0.8", ETags::Tag1 | ETags::Tag2, EFavourTagMethod::Exclusive, 0.8f},
        {"inclusive 0.5", ETags::Tag1 | ETags::Tag2, EFavourTagMethod::Inclusive, 0.5f},
        {"stacking 0.8", ETags::Tag1 | ETags::Tag2 | ETags::Tag3, EFavourTagMethod::Stacking, 0.8f},
        {"exclusive penalty 1.5", ETags::Tag3, EFavourTagMethod::Exclusive, 1.5f},
        {"stacking penalty 1.25", ETags::Tag1 | ETags::Tag3, EFavourTagMethod::Stacking, 1.25f},
    };
    std::uint32_t seed = 1;
    for (const Layout& layout : k_layouts)
    {
        const auto data = CoherentDatabase(layout.m_poses, layout.m_joints, layout.m_points, seed++);
        OrvoNativeAnimData copy(ETags::None);
        copy.Initialize(*data);
        TestRandom random(seed);
        for (const EPoseMatchMethod method : {EPoseMatchMethod::Basic, EPoseMatchMethod::VelocityCosting})
        {
            for (const Favour& favour : favours)
            {
                for (int q = 0; q < 3; ++q)
                {
                    Inputs in = NearQuery(*data, random.Index(layout.m_poses), random, method);
                    in.m_minima.m_favourTags = favour.m_tags;
                    in.m_minima.m_favourTagMethod = favour.m_method;
                    in.m_minima.m_favourMultiplier = favour.m_multiplier;
                    // Every third query with the clip change enforced (and the current pose
                    // favoured as well on every other of those).
                    in.m_minima.m_enforceClipChange = q == 2;
                    // The query's own clip is the current one. When the change is enforced, the
                    // neighbours that would match best are ruled out, and the winner has to come
                    // from a different clip if there is one.
                    in.m_minima.m_currentClipId = in.m_current.PrimaryClipId;
                    // seed has already been advanced for this layout, so it is 2 for the first
                    // layout and 3 for the second: the current pose is favoured on the first,
                    // third, fifth layout and so on.
                    in.m_favourCurrentPose = q == 2 && (seed % 2 == 0);
                    ExpectSameWinner(copy, in,
                                     "j" + std::to_string(layout.m_joints) + " t" + std::to_string(layout.m_points) +
                                         " n" + std::to_string(layout.m_poses) + " " + favour.m_name +
                                         (method == EPoseMatchMethod::Basic ? " basic" : " velocity") + " q" +
                                         std::to_string(q));
                }
            }
        }
    }
}

TEST(PoseSearch, PrunedSearchSkipsMostOfACoherentDatabase)
{
    const auto data = CoherentDatabase(9000, 3, 6, 77u);
    OrvoNativeAnimData copy(ETags::None);
    copy.Initialize(*data);
    TestRandom random(3u);
    double share = 0.0;
    for (int q = 0; q < 20; ++q)
    {
        share += ExpectSameWinner(copy, NearQuery(*data, random.Index(9000), random, EPoseMatchMethod::VelocityCosting),
                                  "query " + std::to_string(q));
    }
    std::printf("pruned search evaluated %.1f%% of the poses\n", 100.0 * share / 20.0);
    // Bounds that bound nothing would still find the winner; this is what they are for.
    EXPECT_LT(share / 20.0, 0.5);
}

TEST(PoseSearch, EdgeCasesAgreeWithTheBatchJobs)
{
    const auto data = CoherentDatabase(2100, 3, 6, 5u);
    // Damaged poses: a NaN joint, an infinite trajectory point, a negative and a NaN favour.
    data->Poses[100].JointsData[1].Position.x = k_nan;
    data->Poses[700].Trajectory[2].Position.z = std::numeric_limits<float>::infinity();
    data->Poses[1500].Favour = -1.0f;
    data->Poses[1600].Favour = k_nan;
    // Built after the damage, so the packed records and the bounds made from them contain the bad
    // values.
    OrvoNativeAnimData copy(ETags::None);
    copy.Initialize(*data);
    TestRandom random(8u);

    struct Case
    {
        const char* m_name;
        void (*m_change)(Inputs&, const OrvoAnimData&);
    };
    const Case cases[] = {
        {"plain", [](Inputs&, const OrvoAnimData&) {}},
        {"NaN in the current pose", [](Inputs& a_in, const OrvoAnimData&) { a_in.m_current.JointsData[0].Velocity.y = k_nan; }},
        {"NaN facing in the goal", [](Inputs& a_in, const OrvoAnimData&) { a_in.m_goal[3].FacingAngle = k_nan; }},
        {"facing far past a turn", [](Inputs& a_in, const OrvoAnimData&) { a_in.m_goal[4].FacingAngle += 1080.0f; }},
        {"current pose not in the copy", [](Inputs& a_in, const OrvoAnimData&) { a_in.m_current.PoseId = -1; }},
        {"current pose favour 0", [](Inputs& a_in, const OrvoAnimData&) { a_in.m_currentPoseFavour = 0.0f; }},
        {"current pose favour negative", [](Inputs& a_in, const OrvoAnimData&) { a_in.m_currentPoseFavour = -2.0f; }},
        {"another pose interval", [](Inputs& a_in, const OrvoAnimData&) { a_in.m_poseInterval = 0.05f; }},
        {"negative favour multiplier",
         [](Inputs& a_in, const OrvoAnimData&)
         {
             a_in.m_minima.m_favourTags = ETags::Tag1;
             // A negative multiplier turns the order round for the tagged poses: costs 4 and 10
             // become -2 and -5, and the worse match wins. A lower bound on the unfavoured cost is
             // then no lower bound on the favoured one.
             a_in.m_minima.m_favourMultiplier = -0.5f;
         }},
        {"NaN favour multiplier",
         [](Inputs& a_in, const OrvoAnimData&)
         {
             a_in.m_minima.m_favourTags = ETags::Tag2;
             a_in.m_minima.m_favourTagMethod = EFavourTagMethod::Inclusive;
             a_in.m_minima.m_favourMultiplier = k_nan;
         }},
        {"negative joint weight", [](Inputs& a_in, const OrvoAnimData&) { a_in.m_calibration.JointPositionWeights[2] = -1.0f; }},
        {"trajectory alone (ratio 1)", [](Inputs& a_in, const OrvoAnimData&) { a_in.m_calibration.PoseTrajectoryRatio = 1.0f; }},
        {"pose alone (ratio 0)", [](Inputs& a_in, const OrvoAnimData&) { a_in.m_calibration.PoseTrajectoryRatio = 0.0f; }},
        {"huge weights overflow",
         [](Inputs& a_in, const OrvoAnimData&) { a_in.m_calibration.PoseAspectMultiplier = 1e37f; }},
        {"enforced change, favoured current pose",
         [](Inputs& a_in, const OrvoAnimData&)
         {
             a_in.m_minima.m_enforceClipChange = true;
             a_in.m_minima.m_currentClipId = a_in.m_current.PrimaryClipId;
             a_in.m_favourCurrentPose = true;
         }},
    };
    for (const Case& c : cases)
    {
        for (int q = 0; q < 4; ++q)
        {
            // Queries near the damaged poses as well as anywhere.
            const int near[] = {100, 700, 1500, random.Index(2100)};
            // The first three queries start from damaged poses, so query 0 carries the NaN of pose
            // 100 in its current pose too; the fourth starts anywhere.
            Inputs in = NearQuery(*data, near[q], random, EPoseMatchMethod::VelocityCosting);
            c.m_change(in, *data);
            ExpectSameWinner(copy, in, std::string(c.m_name) + " q" + std::to_string(q));
        }
    }
}

TEST(PoseSearch, TiesGoToTheEarliestUsedIndexAndNothingEligibleGivesIndexZero)
{
    // Two identical halves: every total of the second half equals one of the first.
    auto data = CoherentDatabase(1200, 2, 4, 9u);
    for (int k = 0; k < 1200; ++k)
    {
        // Copied by value first: push_back may reallocate Poses, and a reference into it would
        // dangle. The new id equals the new position, so ids can still be used as indices.
        PoseData copyOf = data->Poses[static_cast<std::size_t>(k)];
        copyOf.PoseId = 1200 + k;
        data->Poses.push_back(copyOf);
    }
    OrvoNativeAnimData copy(ETags::None);
    copy.Initialize(*data);
    TestRandom random(4u);
    for (int q = 0; q < 6; ++q)
    {
        // The current pose in the second half: its leaf is searched first and still loses the tie
        // (with a favour of 1 its cost equals its twin's).
        Inputs in = NearQuery(*data, 1200 + random.Index(1200), random, EPoseMatchMethod::Basic);
        in.m_currentPoseFavour = 1.0f;
        // Replaces the nudged pose by the stored one, and the goal by its own trajectory, so the
        // twins k and 1200 + k get exactly the same total. The one in the first half has the lower
        // used index and has to come first.
        in.m_current = data->Poses[static_cast<std::size_t>(in.m_current.PoseId)];
        in.m_goal = in.m_current.Trajectory;
        if (q % 2 == 1)
        {
            // Every pose has joint 0 at x = 0.2 and its trajectory at y = 0: far from both, every
            // total carries the same large share, and the twins still tie.
            in.m_current.JointsData[0].Position.x += 2.0f;
            in.m_goal[1].Position.y = -3.0f;
        }
        ExpectSameWinner(copy, in, "tie " + std::to_string(q));
    }

    // One clip only, its change enforced: no candidate is eligible.
    auto single = CoherentDatabase(200, 2, 4, 10u);
    // The generator may have split the 200 poses into several clips; one clip id for all leaves
    // nothing to change to.
    for (PoseData& pose : single->Poses)
    {
        pose.PrimaryClipId = 3;
    }
    OrvoNativeAnimData one(ETags::None);
    one.Initialize(*single);
    Inputs in = NearQuery(*single, 50, random, EPoseMatchMethod::Basic);
    in.m_minima.m_enforceClipChange = true;
    in.m_minima.m_currentClipId = 3;
    ExpectSameWinner(one, in, "every candidate in the current clip");
    Buffers buffers(200);
    const PoseSearchResult result =
        RunPoseSearch(EPoseSearchPath::Pruned, one, one.SearchBounds(in.m_poseInterval), QueryOf(one, in), buffers.Spans(), 200);
    // Index 0 with the largest float as cost means that nothing was found. The index alone does
    // not tell this apart from a real win by pose 0, so the cost has to be looked at.
    EXPECT_EQ(0, result.m_usedIndex);
    EXPECT_EQ(k_floatMax, result.m_cost);
    EXPECT_EQ(0, result.m_posesEvaluated);  // every block is of the current clip
}

TEST(PoseSearch, CrowdSearchGivesEveryQueryItsOwnResult)
{
    const auto data = CoherentDatabase(3000, 3, 6, 21u);
    OrvoNativeAnimData copy(ETags::None);
    copy.Initialize(*data);
    TestRandom random(6u);
    constexpr int k_queries = 11;  // more than one group of the shared pass
    std::vector<Inputs> inputs;
    std::vector<PoseSearchQuery> queries;
    // Held by pointer, so that growing this vector does not move the Buffers objects whose spans
    // have been handed out.
    std::vector<std::unique_ptr<Buffers>> buffers;
    std::vector<PoseSearchBuffers> spans;
    for (int q = 0; q < k_queries; ++q)
    {
        // Methods alternate and the clip change is enforced for queries 0, 3, 6 and 9, so queries
        // with different settings share one crowd, and a setting leaking into a neighbour could
        // change its winner.
        inputs.push_back(NearQuery(*data, random.Index(3000), random,
                                   q % 2 == 0 ? EPoseMatchMethod::Basic : EPoseMatchMethod::VelocityCosting));
        inputs.back().m_minima.m_enforceClipChange = q % 3 == 0;
        inputs.back().m_minima.m_currentClipId = inputs.back().m_current.PrimaryClipId;
        queries.push_back(QueryOf(copy, inputs.back()));
        buffers.push_back(std::make_unique<Buffers>(3000));
        spans.push_back(buffers.back()->Spans());
    }
    for (const EPoseSearchPath path : {EPoseSearchPath::OneJob, EPoseSearchPath::Pruned, EPoseSearchPath::Fused})
    {
        // The crowd holds the addresses of queries and results, so results is sized up front and
        // neither vector may grow until RunCrowdSearch returns. The buffers are used again for
        // each path and still hold the previous path's output, while results starts afresh.
        std::vector<PoseSearchResult> results(k_queries);
        std::vector<CrowdSearchQuery> crowd;
        for (int q = 0; q < k_queries; ++q)
        {
            const auto at = static_cast<std::size_t>(q);
            crowd.push_back({&queries[at], spans[at], &results[at]});
        }
        RunCrowdSearch(path, copy, copy.SearchBounds(data->PoseInterval), crowd, 3000);
        for (int q = 0; q < k_queries; ++q)
        {
            Buffers reference(3000);
            const Kernels::MinimumResult expected = BatchJobs(copy, inputs[static_cast<std::size_t>(q)], reference);
            EXPECT_EQ(expected.m_usedIndex, results[static_cast<std::size_t>(q)].m_usedIndex) << q;
            EXPECT_EQ(Bits(expected.m_cost), Bits(results[static_cast<std::size_t>(q)].m_cost)) << q;
        }
    }
}

// Fused searches gathered across runners: a gathering is scheduled when it is full, when a
// runner of another copy joins and when one of its runners finishes; a runner destroyed while
// gathered leaves it; a runner finished with other minima inputs searches again. Every finished
// search is the batch jobs' winner.
TEST(PoseSearch, FusedRunnersGatherByCopyAndFinishWithTheBatchJobsWinner)
{
    const auto dataA = CoherentDatabase(1500, 3, 6, 31u);
    const auto dataB = CoherentDatabase(1500, 3, 6, 32u);  // the same size: only the copy tells them apart
    const auto copyA = std::make_shared<OrvoNativeAnimData>(ETags::None);
    const auto copyB = std::make_shared<OrvoNativeAnimData>(ETags::None);
    copyA->Initialize(*dataA);
    copyB->Initialize(*dataB);
    engine::JobSystem jobs(engine::JobBackend::Tbb, 3);
    TestRandom random(9u);
    struct Entry
    {
        std::unique_ptr<PoseSearchRunner> m_runner = std::make_unique<PoseSearchRunner>();
        std::shared_ptr<OrvoNativeAnimData> m_copy;
        std::unique_ptr<Buffers> m_buffers;
        Inputs m_in;
    };
    constexpr int k_runners = 21;  // runs of A and B, full gatherings of A among them
    std::vector<Entry> entries(k_runners);
    for (int q = 0; q < k_runners; ++q)
    {
        Entry& entry = entries[static_cast<std::size_t>(q)];
        // Runners 8 to 10, 19 and 20 search copy B, the rest copy A. That gives runs of 8, 3, 8
        // and 2, and the copy changes at 8, 11 and 19, where a gathering that is still open cannot
        // take the next runner.
        const bool onB = q % 11 >= 8;
        entry.m_copy = onB ? copyB : copyA;
        const OrvoAnimData& data = onB ? *dataB : *dataA;
        const int n = static_cast<int>(entry.m_copy->UsedPoseIds.size());
        entry.m_in = NearQuery(data, random.Index(n), random,
                               q % 2 == 0 ? EPoseMatchMethod::VelocityCosting : EPoseMatchMethod::Basic);
        entry.m_in.m_favourCurrentPose = q % 3 == 0;
        entry.m_in.m_minima.m_currentClipId = entry.m_in.m_current.PrimaryClipId;
        entry.m_buffers = std::make_unique<Buffers>(n);
        entry.m_runner->Schedule(jobs, EPoseSearchPath::Fused, entry.m_copy, QueryOf(*entry.m_copy, entry.m_in),
                                 entry.m_buffers->Spans(), n, {});
        EXPECT_TRUE(entry.m_runner->HasPending()) << q;
    }
    // The last two are still gathered: one goes away, the other's finish schedules the rest.
    entries.back().m_runner.reset();
    // The search was scheduled without the rule, so its result may be a pose of the current clip.
    // Finish receives the changed settings and has to notice the difference; the reference below
    // reads the same changed inputs.
    entries[3].m_in.m_minima.m_enforceClipChange = true;  // changed after scheduling
    // Starts at 19, as runner 20 is gone, and goes backwards, so runners are finished in the
    // reverse of the order in which they were scheduled.
    for (int q = k_runners - 2; q >= 0; --q)
    {
        Entry& entry = entries[static_cast<std::size_t>(q)];
        const int n = static_cast<int>(entry.m_copy->UsedPoseIds.size());
        const PoseSearchResult result = entry.m_runner->Finish(entry.m_in.m_minima, entry.m_in.m_current.PoseId,
                                                               entry.m_in.m_favourCurrentPose,
                                                               entry.m_in.m_currentPoseFavour, n);
        Buffers reference(n);
        const Kernels::MinimumResult expected = BatchJobs(*entry.m_copy, entry.m_in, reference);
        EXPECT_TRUE(result.m_searched) << q;
        EXPECT_EQ(expected.m_usedIndex, result.m_usedIndex) << q;
        EXPECT_EQ(Bits(expected.m_cost), Bits(result.m_cost)) << q;
        EXPECT_FALSE(entry.m_runner->HasPending()) << q;
    }
}

TEST(PoseSearch, RefusesBuffersOrBoundsThatDoNotFit)
{
    const auto data = CoherentDatabase(300, 3, 6, 2u);
    OrvoNativeAnimData copy(ETags::None);
    copy.Initialize(*data);
    // 310 poses against 300: both sizes make five batches of 64, so comparing batch counts would
    // not tell these bounds from the right ones.
    const auto other = CoherentDatabase(310, 3, 6, 3u);
    OrvoNativeAnimData otherCopy(ETags::None);
    otherCopy.Initialize(*other);
    TestRandom random(1u);
    // The Inputs are a temporary that is gone after this line, so the query has to carry its own
    // copies of the pose and goal values it needs.
    const PoseSearchQuery query = QueryOf(copy, NearQuery(*data, 10, random, EPoseMatchMethod::Basic));
    Buffers small(200);
    Buffers fits(300);
    // OneJob works without bounds, so the short buffers are what it refuses. The pruned search is
    // then given buffers that fit, first without bounds and then with those of another copy; a
    // refusal is reported through m_searched.
    EXPECT_FALSE(RunPoseSearch(EPoseSearchPath::OneJob, copy, nullptr, query, small.Spans(), 300).m_searched);
    EXPECT_FALSE(RunPoseSearch(EPoseSearchPath::Pruned, copy, nullptr, query, fits.Spans(), 300).m_searched);
    EXPECT_FALSE(RunPoseSearch(EPoseSearchPath::Pruned, copy, otherCopy.SearchBounds(0.1f), query, fits.Spans(), 300)
                     .m_searched);
    EXPECT_TRUE(RunPoseSearch(EPoseSearchPath::Pruned, copy, copy.SearchBounds(0.1f), query, fits.Spans(), 300)
                    .m_searched);
    copy.DisposeAll();
    // Once the copy is disposed there are no bounds to hand out. A null pointer is what the pruned
    // search refuses above, so a caller that passes it on gets no result instead of a stale one.
    EXPECT_EQ(nullptr, copy.SearchBounds(0.1f));
}

}  // namespace
}  // namespace Orvo::Test
