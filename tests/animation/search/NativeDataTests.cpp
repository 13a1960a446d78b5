// The native pose database built from database records, pose masks and clusters, and the search
// jobs scheduled on the engine job system.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "animation/records/OrvoAnimData.h"
#include "animation/records/PoseMask.h"
#include "animation/search/OrvoNativeAnimData.h"
#include "animation/search/PoseClusterCollection.h"
#include "animation/search/SearchJobs.h"
#include "engine/core/Log.h"
#include "engine/jobs/JobSystem.h"
#include "engine/jobs/NativeBuffer.h"
#include "tests/animation/search/KernelTestData.h"

namespace Orvo::Test
{
namespace
{

// A database of a_tags.size() poses with a_joints matched joints and a_points prediction times;
// every value is derived from the pose index so a packed record can be checked against it.
std::shared_ptr<OrvoAnimData> MakeDatabase(const std::vector<ETags>& a_tags, int a_joints, int a_points)
{
    auto data = std::make_shared<OrvoAnimData>();
    data->MatchBones.assign(static_cast<std::size_t>(a_joints), 0);
    for (int p = 0; p < a_points; ++p)
    {
        data->PosePredictionTimes.push_back(-0.5f + 0.25f * static_cast<float>(p));
    }
    for (std::size_t k = 0; k < a_tags.size(); ++k)
    {
        const float base = static_cast<float>(k);
        // The pose id equals the index in Poses, which lets the tests go from an id to its pose by
        // plain indexing. Favour grows by 0.01 a pose (pose 3 has 1.03) and the favour tags follow
        // k % 4, so a value packed from a neighbouring pose shows up.
        PoseData pose(static_cast<int>(k), static_cast<int>(k % 7), -1, 0.1f * base,
                      engine::Vec3{base, 0.5f, -base}, std::max(a_joints, 0), std::max(a_points, 0),
                      1.0f + 0.01f * base, a_tags[k], static_cast<ETags>(static_cast<int>(k % 4)),
                      EGenericTags::None, EUserTags::None, EOrvoAnimtype::Clip);
        // Joint j of pose k gets position (k + j, j, 1) and velocity (-j, k, 2): joint 2 of pose 3
        // is at (5, 2, 1) and moves at (-2, 3, 2). The components follow different rules, so that
        // a swapped row or column tends to change the number a test reads.
        for (std::size_t j = 0; j < pose.JointsData.size(); ++j)
        {
            const float t = static_cast<float>(j);
            pose.JointsData[j] = JointData(engine::Vec3{base + t, t, 1.0f}, engine::Vec3{-t, base, 2.0f});
        }
        for (std::size_t i = 0; i < pose.Trajectory.size(); ++i)
        {
            const float t = static_cast<float>(i);
            pose.Trajectory[i] = TrajectoryPoint(engine::Vec3{t, base, 3.0f}, 10.0f * t + base);
        }
        data->Poses.push_back(pose);
    }
    return data;
}

std::vector<ETags> Repeat(ETags a_tags, int a_count)
{
    return std::vector<ETags>(static_cast<std::size_t>(a_count), a_tags);
}

// Checks that the two lookups are inverses: UsedPoseIds goes from a used index to a pose id and
// UsedPoseIdMap goes back, with indices running from 0 without gaps. If pose 40 is the first one
// kept, index 0 gives 40 and the map gives 0 for 40. The size checks come first because the loop
// indexes by the expected length; a failed ASSERT leaves this helper, but the calling test carries
// on.
void ExpectDenseIds(const OrvoNativeAnimData& a_copy, const std::vector<int>& a_expectedPoseIds)
{
    ASSERT_EQ(a_expectedPoseIds.size(), a_copy.UsedPoseIds.size());
    ASSERT_EQ(a_expectedPoseIds.size(), a_copy.UsedPoseIdMap.size());
    for (std::size_t i = 0; i < a_expectedPoseIds.size(); ++i)
    {
        EXPECT_EQ(a_expectedPoseIds[i], a_copy.UsedPoseIds[i]);
        EXPECT_EQ(static_cast<int>(i), a_copy.UsedPoseIdMap.at(a_expectedPoseIds[i]));
    }
}

TEST(OrvoNativeAnimData, OneCopyPerTagSetWithDenseUsedIndices)
{
    std::vector<ETags> tags = Repeat(ETags::Tag1, 130);
    const std::vector<ETags> untagged = Repeat(ETags::None, 70);
    // The 70 untagged poses go in at index 40, so they get ids 40 to 109, while the Tag1 poses
    // hold 0 to 39 and 110 to 199. In neither copy do the used indices equal the pose ids
    // throughout, and a mix-up of the two becomes visible.
    tags.insert(tags.begin() + 40, untagged.begin(), untagged.end());  // interleaved in pose order
    tags.push_back(ETags::Tag1 | ETags::DoNotUse);
    tags.push_back(ETags::DoNotUse);
    const auto data = MakeDatabase(tags, 3, 6);
    data->InitializeNativeData();

    ASSERT_EQ(2u, data->NativeAnimData.size());
    // These references are read again after ReleaseNativeData, so the release has to free the
    // buffers and leave the copy objects themselves alive.
    const OrvoNativeAnimData& tagged = *data->NativeAnimData.at(ETags::Tag1);
    const OrvoNativeAnimData& plain = *data->NativeAnimData.at(ETags::None);
    EXPECT_EQ(130u, tagged.UsedPoseIds.size());
    // A minima batch covers 64 poses and the last one may be partly filled: 130 poses make 64 + 64
    // + 2, three batches, and 70 make 64 + 6, two.
    EXPECT_EQ(3, tagged.MinimaBatchCount());
    EXPECT_EQ(70u, plain.UsedPoseIds.size());
    EXPECT_EQ(2, plain.MinimaBatchCount());
    EXPECT_EQ(130, data->MaxPoseUseCount());
    std::vector<int> plainIds;
    for (int k = 40; k < 110; ++k)
    {
        plainIds.push_back(k);
    }
    ExpectDenseIds(plain, plainIds);
    // The DoNotUse poses (200, 201) are in neither copy.
    EXPECT_FALSE(tagged.UsedPoseIdMap.contains(200));
    EXPECT_FALSE(plain.UsedPoseIdMap.contains(201));
    EXPECT_TRUE(tagged.IsSearchable());
    // The joint and point counts choose the record type, here three joints and six points, and the
    // chosen buffer has one record for each used pose. The largest record types stay unallocated.
    EXPECT_EQ(130, tagged.PosesPacked_03.Length());
    EXPECT_EQ(130, tagged.TrajectoriesPacked_06.Length());
    EXPECT_FALSE(tagged.PosesPacked_08.IsAllocated());
    EXPECT_FALSE(tagged.TrajectoriesPacked_12.IsAllocated());

    data->ReleaseNativeData();
    EXPECT_FALSE(tagged.IsSearchable());
    EXPECT_FALSE(tagged.PosesPacked_03.IsAllocated());
}

TEST(OrvoNativeAnimData, RecordsAndPerPoseBuffersCarryThePoseValues)
{
    const auto data = MakeDatabase(Repeat(ETags::None, 9), 5, 5);
    OrvoNativeAnimData copy(ETags::None);
    copy.Initialize(*data);
    for (int i = 0; i < 9; ++i)
    {
        const PoseData& pose = data->Poses[static_cast<std::size_t>(i)];
        // The two kinds of block split at different joints. The body velocity takes up a velocity
        // row, so JointVelocitiesB starts at joint 2; positions have no such extra row, and
        // JointPositionsB starts at joint 3, which puts joint 4 in its row 1. The second index is
        // the component, 0 for x and 1 for y.
        const Pose5& record = copy.PosesPacked_05[i];
        // Body velocity in row 0 of the first velocity block, joint 2 in row 0 of the second.
        EXPECT_EQ(pose.LocalVelocity.x, record.JointVelocitiesA.At(0, 0));
        EXPECT_EQ(pose.JointsData[2].Velocity.y, record.JointVelocitiesB.At(0, 1));
        EXPECT_EQ(pose.JointsData[4].Position.x, record.JointPositionsB.At(1, 0));
        const Trajectory6& trajectory = copy.TrajectoriesPacked_06[i];
        EXPECT_EQ(pose.Trajectory[4].FacingAngle, trajectory.B.At(1, 3));
        for (int column = 0; column < 4; ++column)
        {
            EXPECT_EQ(0.0f, trajectory.B.At(2, column)) << "spare row, pose " << i;
        }
        EXPECT_EQ(pose.PrimaryClipId, copy.ClipIdsPacked[i]);
        EXPECT_EQ(pose.Favour, copy.FavourPacked[i]);
        EXPECT_EQ(pose.FavourTags, copy.FavourTagsPacked[i]);
    }

    // Ten points go into the twelve-point record. Its block C starts at point 8, so point 9 is in
    // row 1 and rows 2 and 3 are spare. The y of a point is the pose index, which ties the value
    // to pose i.
    const auto ten = MakeDatabase(Repeat(ETags::None, 4), 2, 10);
    OrvoNativeAnimData tenCopy(ETags::None);
    tenCopy.Initialize(*ten);
    for (int i = 0; i < 4; ++i)
    {
        const Trajectory12& trajectory = tenCopy.TrajectoriesPacked_12[i];
        EXPECT_EQ(ten->Poses[static_cast<std::size_t>(i)].Trajectory[9].Position.y, trajectory.C.At(1, 1));
        for (int column = 0; column < 4; ++column)
        {
            EXPECT_EQ(0.0f, trajectory.C.At(2, column));
            EXPECT_EQ(0.0f, trajectory.C.At(3, column));
        }
    }
}

TEST(OrvoNativeAnimData, UnsupportedConfigurationsLogAndCannotBeSearched)
{
    struct Case
    {
        int m_joints;
        int m_points;
        const char* m_error;
    };
    // The counts sit one step beyond each end of 1 to 8 joints and 1 to 12 points. The other count
    // in a row is a supported one, so a row triggers one message. The texts are matched against
    // the log, so rewording a message means changing it here as well.
    const Case cases[] = {
        {9, 4, "Orvo: Unsoppoorted pose configuration. Orvo supports 1 - 8 pose joint matches"},
        {0, 4, "Orvo: Unsoppoorted pose configuration. Orvo supports 1 - 8 pose joint matches"},
        {3, 13, "Orvo: Unsoppoorted trajectory length. Orvo supports 1 - 12 trajectory points."},
        {3, 0, "Orvo: Unsoppoorted trajectory length. Orvo supports 1 - 12 trajectory points."},
    };
    for (const Case& c : cases)
    {
        const auto data = MakeDatabase(Repeat(ETags::None, 70), c.m_joints, c.m_points);
        engine::LogCapture capture;
        OrvoNativeAnimData copy(ETags::None);
        copy.Initialize(*data);
        EXPECT_EQ(1u, capture.Count()) << c.m_joints << " joints, " << c.m_points << " points";
        EXPECT_TRUE(capture.Has(c.m_error)) << c.m_joints << " joints, " << c.m_points << " points";
        EXPECT_FALSE(copy.IsSearchable());
        // Poses are still chosen and numbered when the configuration is rejected. The number of
        // used poses is therefore no sign that a copy can be searched; IsSearchable is.
        EXPECT_EQ(70u, copy.UsedPoseIds.size());
        if (c.m_joints == 9)
        {
            // No pose buffer, and the per-pose buffers stay zero.
            EXPECT_FALSE(copy.PosesPacked_08.IsAllocated());
            EXPECT_EQ(0.0f, copy.FavourPacked[3]);
        }
        // A search over it schedules nothing.
        engine::JobSystem jobs(engine::JobBackend::Inline);
        // The cost buffer has room for all 70 poses, so the refusal cannot be blamed on its
        // length. Clearing the capture drops the error from Initialize, and the count of one then
        // belongs to the scheduling call.
        engine::NativeBuffer<float> costs(70);
        capture.Clear();
        // The rows with a bad point count have a valid joint count and are refused as well: the
        // pose cost job depends on the copy as a whole, not just on the pose records.
        const engine::JobHandle handle =
            SchedulePoseCostJob(jobs, copy, EPoseMatchMethod::Basic, data->Poses[0], CalibrationData{}, 0.1f,
                                costs.View(), 70, {});
        EXPECT_TRUE(handle.IsCompleted());
        EXPECT_EQ(1u, capture.Count(engine::LogLevel::Error));
    }
}

TEST(PoseMask, UtilisationLevelThinsTheCopy)
{
    const auto data = MakeDatabase(Repeat(ETags::None, 10), 2, 3);
    auto mask = std::make_shared<PoseMask>();
    mask->Initialize(data.get());
    ASSERT_EQ(10u, mask->PoseUtilisation.size());
    // Each pair is a pose id and its utilisation. Pose 9 is listed with 0, which does not count as
    // used, so five pairs give a used count of 4. Poses that are not listed stay at 0.
    mask->SetMask({{0, 5}, {2, 1}, {3, 2}, {7, 9}, {9, 0}});
    EXPECT_EQ(4, mask->UsedPoseCount);
    data->poseMask = mask;

    struct Case
    {
        int m_level;
        std::vector<int> m_kept;
    };
    // A pose is kept when its utilisation is at least the level. Level 2 keeps 5, 2 and 9 (poses
    // 0, 3 and 7) and drops pose 2 with its 1; level 1 lets pose 2 in; level 0 keeps even the
    // unlisted poses; level 10 is above every value and leaves an empty copy.
    const Case cases[] = {
        {2, {0, 3, 7}},
        {1, {0, 2, 3, 7}},
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {10, {}},
    };
    for (const Case& c : cases)
    {
        data->PoseUtilisationLevel = c.m_level;
        OrvoNativeAnimData copy(ETags::None);
        copy.Initialize(*data);
        ExpectDenseIds(copy, c.m_kept);
        EXPECT_EQ(static_cast<int>((c.m_kept.size() + 63) / 64), copy.MinimaBatchCount());
        // A copy without poses offers nothing to search.
        EXPECT_EQ(!c.m_kept.empty(), copy.IsSearchable()) << "level " << c.m_level;
    }
}

TEST(PoseMask, MasksForAnotherDatabaseAreIgnoredAndBadIndicesSkipped)
{
    const auto data = MakeDatabase(Repeat(ETags::None, 6), 1, 1);
    const auto other = MakeDatabase(Repeat(ETags::None, 6), 1, 1);
    // At level 1 a mask without any set pose would empty the copy if it were applied, so six used
    // poses show that it was ignored.
    data->PoseUtilisationLevel = 1;
    for (const bool foreign : {true, false})
    {
        auto mask = std::make_shared<PoseMask>();
        // The foreign database has the same number of poses, so a check of sizes alone would
        // accept its mask; the target database itself has to be compared.
        mask->Initialize(foreign ? other.get() : data.get());
        if (!foreign)
        {
            mask->PoseUtilisation.pop_back();  // made before a rebake: one entry short
        }
        data->poseMask = mask;
        engine::LogCapture capture;
        OrvoNativeAnimData copy(ETags::None);
        copy.Initialize(*data);
        EXPECT_EQ(6u, copy.UsedPoseIds.size()) << "foreign " << foreign;
        EXPECT_EQ(1u, capture.Count(engine::LogLevel::Warning)) << "foreign " << foreign;
    }

    PoseMask mask;
    mask.SetMask({{1, 1}});  // no target database: nothing happens
    EXPECT_EQ(0, mask.UsedPoseCount);
    mask.Initialize(data.get());
    engine::LogCapture capture;
    mask.SetMask({{-1, 4}, {1, 3}, {6, 2}});
    EXPECT_EQ(1, mask.UsedPoseCount);
    EXPECT_EQ(3, mask.PoseUtilisation[1]);
    EXPECT_EQ(1u, capture.Count(engine::LogLevel::Warning));
    // The count is not reset by a second call.
    mask.SetMask({{1, 3}});
    EXPECT_EQ(2, mask.UsedPoseCount);
}

TEST(PoseCluster, PacksTheListedPosesInListOrder)
{
    const auto data = MakeDatabase(Repeat(ETags::None, 12), 4, 2);
    PoseClusterCollection collection;
    collection.Clusters.resize(2);
    // The used index follows the place in the list: pose 7 gets 0, pose 2 gets 1 and pose 11 gets
    // 2. In the second list id 40 drops out and pose 5 moves up to index 1, so the indices stay
    // without gaps.
    collection.Clusters[0].ClusterPoseIds = {7, 2, 11};
    collection.Clusters[1].ClusterPoseIds = {3, 40, 5};
    engine::LogCapture capture;
    collection.Initialize(data.get());
    const PoseCluster& first = collection.Clusters[0];
    EXPECT_EQ((std::vector<std::int32_t>{7, 2, 11}), first.UsedPoseIds);
    EXPECT_EQ(1, first.UsedPoseIdMap.at(2));
    EXPECT_EQ(1, first.MinimaBatchCount());
    // Used index 1 is pose 2, whose joint 3 has x = 2 + 3 = 5; used index 2 is pose 11, whose body
    // velocity has z = -11. With four joints the body velocity is a member of its own, whereas the
    // five-joint record keeps it in a velocity row.
    EXPECT_EQ(data->Poses[2].JointsData[3].Position.x, first.PosesPacked_04[1].JointPositions.At(3, 0));
    EXPECT_EQ(data->Poses[11].LocalVelocity.z, first.PosesPacked_04[2].BodyVelocity.At(0, 2));
    // The id outside the database is left out.
    EXPECT_EQ((std::vector<std::int32_t>{3, 5}), collection.Clusters[1].UsedPoseIds);
    EXPECT_EQ(1u, capture.Count(engine::LogLevel::Warning));
    collection.DisposeNativeData();
    EXPECT_FALSE(first.PosesPacked_04.IsAllocated());
    collection.Initialize(nullptr);  // nothing for a missing database
    EXPECT_FALSE(first.PosesPacked_04.IsAllocated());
}

// A random database for whole searches through the jobs.
std::shared_ptr<OrvoAnimData> RandomDatabase(int a_poses, int a_joints, int a_points, std::uint32_t a_seed)
{
    auto data = MakeDatabase(Repeat(ETags::None, a_poses), a_joints, a_points);
    TestRandom random(a_seed);
    for (PoseData& pose : data->Poses)
    {
        const float scale = random.Scale();
        for (JointData& joint : pose.JointsData)
        {
            joint.Position = {random.Uniform(-scale, scale), random.Uniform(-scale, scale),
                              random.Uniform(-scale, scale)};
            joint.Velocity = {random.Uniform(-scale, scale), random.Uniform(-scale, scale),
                              random.Uniform(-scale, scale)};
        }
        pose.LocalVelocity = {random.Uniform(-scale, scale), 0.0f, random.Uniform(-scale, scale)};
        for (TrajectoryPoint& point : pose.Trajectory)
        {
            point.Position = {random.Uniform(-scale, scale), 0.0f, random.Uniform(-scale, scale)};
            point.FacingAngle = random.Uniform(-180.0f, 180.0f);
        }
        // The expected totals further down are a plain sum of pose and trajectory cost, so favour
        // must be neutral; MakeDatabase would have left 1 + 0.01 * k.
        pose.Favour = 1.0f;
        pose.FavourTags = ETags::None;
    }
    return data;
}

CalibrationData DefaultCalibration(int a_joints)
{
    CalibrationData calibration;
    calibration.JointPositionWeights.assign(static_cast<std::size_t>(a_joints), 3.0f);
    calibration.JointVelocityWeights.assign(static_cast<std::size_t>(a_joints), 1.0f);
    return calibration;
}

// Holds the memory for one search over a_poses poses: a cost per pose and, for the minima job, an
// id and a cost per batch of 64. For 333 poses that is (333 + 63) / 64 = 6 slots.
struct SearchBuffers
{
    engine::NativeBuffer<float> m_poseCosts;
    engine::NativeBuffer<float> m_trajCosts;
    engine::NativeBuffer<std::int32_t> m_chosenIds;
    engine::NativeBuffer<float> m_chosenCosts;

    explicit SearchBuffers(int a_poses)
        : m_poseCosts(a_poses),
          m_trajCosts(a_poses),
          m_chosenIds((a_poses + 63) / 64),
          m_chosenCosts((a_poses + 63) / 64)
    {
    }
};

// One whole search as the animator runs it: both cost jobs, the current-pose favour, the minima
// job and the reduction; returns the winning database pose.
int Search(engine::JobSystem& a_jobs, const OrvoNativeAnimData& a_copy, const OrvoAnimData& a_data,
           const PoseData& a_current, const std::vector<TrajectoryPoint>& a_goal,
           const CalibrationData& a_calibration, EPoseMatchMethod a_method, const MinimaSettings& a_settings,
           SearchBuffers& a_buffers)
{
    const int n = static_cast<int>(a_copy.UsedPoseIds.size());
    const engine::JobHandle pose =
        SchedulePoseCostJob(a_jobs, a_copy, a_method, a_current, a_calibration, a_data.PoseInterval,
                            a_buffers.m_poseCosts.View(), n, {});
    const engine::JobHandle trajectory =
        ScheduleTrajectoryCostJob(a_jobs, a_copy, a_goal, a_calibration, a_buffers.m_trajCosts.View(), n, {});
    a_jobs.StartScheduled();
    // Both jobs must be done before the favour is applied, because ApplyCurrentPoseFavour changes
    // their cost buffers in place on the calling thread. It in turn must come before the minima
    // job, which reads those costs; by then nothing is left to wait for, hence the empty
    // dependency.
    pose.Complete();
    trajectory.Complete();
    ApplyCurrentPoseFavour(a_copy, a_current.PoseId, a_settings.m_enforceClipChange, false, 0.95f,
                           a_buffers.m_poseCosts.View().Span(), a_buffers.m_trajCosts.View().Span());
    ScheduleMinimaJob(a_jobs, a_copy, a_settings, a_buffers.m_poseCosts.View(), a_buffers.m_trajCosts.View(),
                      a_buffers.m_chosenIds.View(), a_buffers.m_chosenCosts.View(), n, {})
        .Complete();
    // Each batch has reported its own minimum, and this reduces them to one. The result is an
    // index into the copy, so the last line turns it into a pose id of the database.
    const Kernels::MinimumResult winner =
        Kernels::ReduceBatchMinima(a_buffers.m_chosenIds.View().Span(), a_buffers.m_chosenCosts.View().Span(),
                                   a_copy.MinimaBatchCount());
    return a_copy.UsedPoseIds[static_cast<std::size_t>(winner.m_usedIndex)];
}

TEST(SearchJobs, SameWinnerForEveryWorkerCountAndTheFormulasWinner)
{
    constexpr int k_poses = 333;
    const auto data = RandomDatabase(k_poses, 4, 7, 99u);
    OrvoNativeAnimData copy(ETags::None);
    copy.Initialize(*data);
    const CalibrationData calibration = DefaultCalibration(4);
    TestRandom random(5u);
    PoseData current = data->Poses[17];
    current.PoseId = -1;  // not in the copy: no current-pose favour
    for (JointData& joint : current.JointsData)
    {
        joint.Position = {random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1)};
    }
    std::vector<TrajectoryPoint> goal = data->Poses[40].Trajectory;
    for (TrajectoryPoint& point : goal)
    {
        point.FacingAngle += 12.0f;
    }

    // The expected winner straight from the formulas, in double.
    const PoseJobWeights pw = MakePoseJobWeights(calibration, 4);
    const TrajectoryJobWeights tw = MakeTrajectoryJobWeights(calibration);
    PoseWeightValues weights;
    weights.m_position.assign(pw.m_position, pw.m_position + 4);
    weights.m_velocity.assign(pw.m_velocity, pw.m_velocity + 4);
    weights.m_body = pw.m_body;
    const auto values = [](const PoseData& a_pose)
    {
        PoseValues v;
        for (const JointData& joint : a_pose.JointsData)
        {
            v.m_positions.push_back({joint.Position.x, joint.Position.y, joint.Position.z});
            v.m_velocities.push_back({joint.Velocity.x, joint.Velocity.y, joint.Velocity.z});
        }
        v.m_body = {a_pose.LocalVelocity.x, a_pose.LocalVelocity.y, a_pose.LocalVelocity.z};
        return v;
    };
    const auto points = [](const std::vector<TrajectoryPoint>& a_points)
    {
        std::vector<TrajectoryPointValues> v;
        for (const TrajectoryPoint& point : a_points)
        {
            v.push_back({{point.Position.x, point.Position.y, point.Position.z}, point.FacingAngle});
        }
        return v;
    };
    std::vector<std::pair<double, int>> totals;
    for (const PoseData& pose : data->Poses)
    {
        totals.emplace_back(
            ExpectedPoseCost(values(pose), values(current), weights, false) +
                ExpectedTrajectoryCost(points(pose.Trajectory), points(goal), tw.m_position, tw.m_facing),
            pose.PoseId);
    }
    // Pairs compare by total first and by pose id second, so equal totals would put the lower id
    // in front. The check that follows asks for a gap of more than 0.1 percent between the best
    // two: the jobs work in float, and a closer pair could swap places through rounding alone.
    std::sort(totals.begin(), totals.end());
    ASSERT_GT(totals[1].first - totals[0].first, 1e-3 * totals[1].first) << "near-tie in the test data";

    engine::JobSystem inlineJobs(engine::JobBackend::Inline);
    engine::JobSystem one(engine::JobBackend::Tbb, 1);
    engine::JobSystem two(engine::JobBackend::Tbb, 2);
    engine::JobSystem all(engine::JobBackend::Tbb, engine::JobSystem::k_allWorkers);
    for (engine::JobSystem* jobs : {&inlineJobs, &one, &two, &all})
    {
        SearchBuffers buffers(k_poses);
        EXPECT_EQ(totals[0].second, Search(*jobs, copy, *data, current, goal, calibration,
                                           EPoseMatchMethod::Basic, MinimaSettings{}, buffers))
            << jobs->WorkerCount() << " workers";
    }
}

TEST(SearchJobs, PoseTrajectoryRatioSharesTheCost)
{
    const auto data = RandomDatabase(70, 3, 4, 7u);
    OrvoNativeAnimData copy(ETags::None);
    copy.Initialize(*data);
    engine::JobSystem jobs(engine::JobBackend::Inline);
    struct Case
    {
        float m_ratio;
        bool m_poseZero;
        bool m_trajectoryZero;
    };
    for (const Case& c : {Case{0.0f, false, true}, Case{1.0f, true, false}, Case{0.5f, false, false}})
    {
        CalibrationData calibration = DefaultCalibration(3);
        calibration.PoseTrajectoryRatio = c.m_ratio;
        for (const EPoseMatchMethod method : {EPoseMatchMethod::Basic, EPoseMatchMethod::VelocityCosting})
        {
            SearchBuffers buffers(70);
            SchedulePoseCostJob(jobs, copy, method, data->Poses[3], calibration, 0.1f,
                                buffers.m_poseCosts.View(), 70, {})
                .Complete();
            ScheduleTrajectoryCostJob(jobs, copy, data->Poses[9].Trajectory, calibration,
                                      buffers.m_trajCosts.View(), 70, {})
                .Complete();
            // A half of the cost that is switched off gives 70 zeros. Otherwise the trajectory has
            // one, since the goal is pose 9's own, and the Basic pose cost has one, for pose 3
            // against itself. VelocityCosting has none: even the identical pose gets a nonzero
            // cost.
            int poseZeros = 0;
            int trajectoryZeros = 0;
            for (int i = 0; i < 70; ++i)
            {
                poseZeros += buffers.m_poseCosts[i] == 0.0f ? 1 : 0;
                trajectoryZeros += buffers.m_trajCosts[i] == 0.0f ? 1 : 0;
            }
            // With a share, only the identical pose (3) and trajectory (9) cost nothing.
            EXPECT_EQ(c.m_poseZero ? 70 : (method == EPoseMatchMethod::Basic ? 1 : 0), poseZeros)
                << c.m_ratio;
            EXPECT_EQ(c.m_trajectoryZero ? 70 : 1, trajectoryZeros) << c.m_ratio;
        }
    }
}

TEST(SearchJobs, CurrentPoseFavour)
{
    const auto data = MakeDatabase(Repeat(ETags::None, 5), 1, 1);
    OrvoNativeAnimData copy(ETags::None);
    copy.Initialize(*data);
    struct Case
    {
        bool m_enforce;
        bool m_favourCurrent;
        float m_pose;
        float m_trajectory;
    };
    // A favour of 0.5 is applied to costs of 1. Without an enforced clip change the pose cost is
    // halved and the trajectory cost is left alone. With it the second flag decides: off changes
    // nothing, on halves both costs.
    const Case cases[] = {
        {false, false, 0.5f, 1.0f},  // whatever the flag says
        {false, true, 0.5f, 1.0f},
        {true, false, 1.0f, 1.0f},
        {true, true, 0.5f, 0.5f},
    };
    for (const Case& c : cases)
    {
        std::vector<float> poseCosts(5, 1.0f);
        std::vector<float> trajCosts(5, 1.0f);
        ApplyCurrentPoseFavour(copy, 2, c.m_enforce, c.m_favourCurrent, 0.5f, poseCosts, trajCosts);
        EXPECT_EQ(c.m_pose, poseCosts[2]) << c.m_enforce << c.m_favourCurrent;
        EXPECT_EQ(c.m_trajectory, trajCosts[2]) << c.m_enforce << c.m_favourCurrent;
        EXPECT_EQ(1.0f, poseCosts[1]);
        ApplyCurrentPoseFavour(copy, 99, c.m_enforce, c.m_favourCurrent, 0.5f, poseCosts,
                               trajCosts);  // not in the copy
        EXPECT_EQ(1.0f, poseCosts[4]);
    }
}

TEST(SearchJobs, MinimaVariantFollowsTheSettings)
{
    // Equal costs everywhere; pose 3 carries Tag1, pose 5 Tag1|Tag2, pose 1 lies in clip 9.
    auto data = MakeDatabase(Repeat(ETags::None, 70), 1, 1);
    for (PoseData& pose : data->Poses)
    {
        pose.FavourTags = ETags::None;
        pose.Favour = 1.0f;
        pose.PrimaryClipId = 0;
    }
    data->Poses[3].FavourTags = ETags::Tag1;
    data->Poses[5].FavourTags = ETags::Tag1 | ETags::Tag2;
    // Pose 66 lies in the second batch and matches Tag2 as pose 5 does. Where the two tie in cost,
    // it has to lose to the earlier pose when the batches are reduced.
    data->Poses[66].FavourTags = ETags::Tag2;
    // Pose 0 is the one in clip 9, the current clip in the settings below. With equal costs it
    // wins by being first, unless the enforced clip change rules it out and pose 1 takes over.
    data->Poses[0].PrimaryClipId = 9;
    OrvoNativeAnimData copy(ETags::None);
    copy.Initialize(*data);
    engine::JobSystem jobs(engine::JobBackend::Inline);
    struct Case
    {
        ETags m_tags;
        EFavourTagMethod m_method;
        bool m_enforce;
        int m_winner;
        float m_cost;
    };
    // A matching pose has its cost multiplied by 0.5. Exclusive asks for all the wanted tags,
    // which pose 5 alone has. Inclusive asks for any of them, so 3, 5 and 66 tie at 0.5 and 3 is
    // first. Stacking multiplies once per matching tag, which takes pose 5 to 0.5 * 0.5 = 0.25.
    const Case cases[] = {
        {ETags::None, EFavourTagMethod::Inclusive, false, 0, 1.0f},
        {ETags::None, EFavourTagMethod::Inclusive, true, 1, 1.0f},  // pose 0 is in the current clip
        {ETags::Tag1 | ETags::Tag2, EFavourTagMethod::Exclusive, false, 5, 0.5f},
        {ETags::Tag1 | ETags::Tag2, static_cast<EFavourTagMethod>(7), false, 5,
         0.5f},  // any other: exclusive
        {ETags::Tag1 | ETags::Tag2, EFavourTagMethod::Inclusive, false, 3, 0.5f},
        {ETags::Tag1 | ETags::Tag2, EFavourTagMethod::Stacking, true, 5, 0.25f},
        {ETags::Tag2, EFavourTagMethod::Inclusive, false, 5, 0.5f},
    };
    for (const Case& c : cases)
    {
        SearchBuffers buffers(70);
        // The trajectory costs are not filled: they stay at the 0 a new NativeBuffer holds, which
        // makes each total 1 before favours.
        std::fill(buffers.m_poseCosts.begin(), buffers.m_poseCosts.end(), 1.0f);
        MinimaSettings settings;
        settings.m_favourTags = c.m_tags;
        settings.m_favourMultiplier = 0.5f;
        settings.m_favourTagMethod = c.m_method;
        settings.m_enforceClipChange = c.m_enforce;
        settings.m_currentClipId = 9;
        ScheduleMinimaJob(jobs, copy, settings, buffers.m_poseCosts.View(), buffers.m_trajCosts.View(),
                          buffers.m_chosenIds.View(), buffers.m_chosenCosts.View(), 70, {})
            .Complete();
        const Kernels::MinimumResult winner = Kernels::ReduceBatchMinima(
            buffers.m_chosenIds.View().Span(), buffers.m_chosenCosts.View().Span(), 2);
        EXPECT_EQ(c.m_winner, winner.m_usedIndex)
            << ToString(c.m_tags) << " method " << static_cast<int>(c.m_method);
        EXPECT_EQ(c.m_cost, winner.m_cost)
            << ToString(c.m_tags) << " method " << static_cast<int>(c.m_method);
        // The second batch (poses 64 - 69) reports a used index of the whole copy.
        EXPECT_GE(buffers.m_chosenIds[1], 64);
    }
}

TEST(SearchJobs, BuffersTooShortAreRefused)
{
    const auto data = MakeDatabase(Repeat(ETags::None, 70), 2, 2);
    OrvoNativeAnimData copy(ETags::None);
    copy.Initialize(*data);
    engine::JobSystem jobs(engine::JobBackend::Inline);
    // Room for 64 poses while 70 are asked for: the cost buffers are six entries short and the
    // minima buffers have one slot where two are needed.
    SearchBuffers small(64);
    engine::LogCapture capture;
    EXPECT_TRUE(SchedulePoseCostJob(jobs, copy, EPoseMatchMethod::Basic, data->Poses[0],
                                    DefaultCalibration(2), 0.1f, small.m_poseCosts.View(), 70, {})
                    .IsCompleted());
    EXPECT_TRUE(ScheduleTrajectoryCostJob(jobs, copy, data->Poses[0].Trajectory, DefaultCalibration(2),
                                          small.m_trajCosts.View(), 70, {})
                    .IsCompleted());
    EXPECT_TRUE(ScheduleMinimaJob(jobs, copy, MinimaSettings{}, small.m_poseCosts.View(),
                                  small.m_trajCosts.View(), small.m_chosenIds.View(),
                                  small.m_chosenCosts.View(), 70, {})
                    .IsCompleted());
    EXPECT_EQ(3u, capture.Count(engine::LogLevel::Error));
    // Index 10 lies inside the short buffer, so the 0 shows that the job did not run on the part
    // that fits either.
    EXPECT_EQ(0.0f, small.m_poseCosts[10]);
}

}  // namespace
}  // namespace Orvo::Test
