/*
 * Builds and schedules the three batched jobs of a pose search: pose costs, trajectory costs, and
 * the minima that pick a cheapest pose per batch from both. Joint count, trajectory length, match
 * method and favour method are known only at run time, so each public function checks its input
 * and then switches to the template instance compiled for that case. A refused request schedules
 * nothing and returns an empty handle. The caller links the jobs through a_dependsOn;
 * ApplyCurrentPoseFavour instead edits the costs directly, so it has to run after both cost jobs
 * have completed and before the minima read them.
 */
#include "animation/search/SearchJobs.h"

#include <algorithm>
#include <cstddef>

#include "animation/search/QueryPacking.h"
#include "engine/core/Log.h"
#include "engine/jobs/JobSystem.h"

namespace Orvo
{
namespace
{

// Batch size of all three jobs. For the minima it also fixes the number of result slots, one per
// batch, so the job and the slot check in ScheduleMinimaJob must use the same value.
constexpr int k_batch = PackedPoseSet::k_minimaBatchSize;

// Buffers too short for the poses would be written out of range by the jobs: refused.
bool CheckLengths(const char* a_operation, int a_numPoses, int a_records, int a_costs)
{
    // A count equal to both lengths still fits. 0 passes as well and schedules a batch over no
    // poses.
    if (a_numPoses < 0 || a_numPoses > a_records || a_numPoses > a_costs)
    {
        engine::Log::Error(engine::Str(a_operation, ": ", a_numPoses, " poses do not fit the native copy (",
                                       a_records, ") or the cost buffer (", a_costs, "); nothing scheduled"));
        return false;
    }
    return true;
}

// TJoints fixes the record type and with it the buffer that may be passed; TVelocityCosting
// selects the cost form at compile time, so the job needs no method field.
template <int TJoints, bool TVelocityCosting>
engine::JobHandle SchedulePose(engine::JobSystem& a_jobs,
                               const engine::NativeBuffer<typename PoseRecordFor<TJoints>::Type>& a_records,
                               const PoseData& a_current, const PoseJobWeights& a_weights,
                               float a_poseInterval, engine::BufferView<float> a_costs, int a_numPoses,
                               const engine::JobHandle& a_dependsOn)
{
    using Record = typename PoseRecordFor<TJoints>::Type;
    if (!CheckLengths("SchedulePoseCostJob", a_numPoses, a_records.Length(), a_costs.Length()))
    {
        return {};
    }
    PoseCostJob<TJoints, TVelocityCosting> job;
    // The job reads the records through a view, so the native copy must outlive it.
    job.InputPoses = a_records.View();
    // Packed by value now, so the caller may change a_current while the job runs. Joints the pose
    // lacks stay 0 in the record.
    job.DesiredPose.m_desired = PackCurrentPose<Record>(a_current);
    job.DesiredPose.m_weights =
        MakePoseWeights<Record>(a_weights.m_position, a_weights.m_velocity, a_weights.m_body);
    job.DesiredPose.m_resultantVelocityWeight = a_weights.m_resultantVelocity;
    job.DesiredPose.m_poseInterval = a_poseInterval;
    job.GoalCosts = a_costs;
    return a_jobs.ScheduleBatch(job, a_numPoses, k_batch, a_dependsOn);
}

template <int TJoints>
engine::JobHandle SchedulePoseForm(
    engine::JobSystem& a_jobs, const engine::NativeBuffer<typename PoseRecordFor<TJoints>::Type>& a_records,
    EPoseMatchMethod a_method, const PoseData& a_current, const PoseJobWeights& a_weights,
    float a_poseInterval, engine::BufferView<float> a_costs, int a_numPoses,
    const engine::JobHandle& a_dependsOn)
{
    // Turns the run-time method into a template argument. Both cases return, so the error below is
    // reached only by a value that has no case here.
    switch (a_method)
    {
        case EPoseMatchMethod::Basic:
            return SchedulePose<TJoints, false>(a_jobs, a_records, a_current, a_weights, a_poseInterval,
                                                a_costs, a_numPoses, a_dependsOn);
        case EPoseMatchMethod::VelocityCosting:
            return SchedulePose<TJoints, true>(a_jobs, a_records, a_current, a_weights, a_poseInterval,
                                               a_costs, a_numPoses, a_dependsOn);
    }
    engine::Log::Error(
        engine::Str("SchedulePoseCostJob: unknown pose match method ", static_cast<int>(a_method)));
    return {};
}

// TPoints is the number of points in use, which can be smaller than the rows of the record type;
// see the switch in ScheduleTrajectoryCostJob.
template <int TPoints>
engine::JobHandle ScheduleTrajectory(
    engine::JobSystem& a_jobs,
    const engine::NativeBuffer<typename TrajectoryRecordFor<TPoints>::Type>& a_records,
    std::span<const TrajectoryPoint> a_desiredGoal, const TrajectoryJobWeights& a_weights,
    engine::BufferView<float> a_costs, int a_numPoses, const engine::JobHandle& a_dependsOn)
{
    using Record = typename TrajectoryRecordFor<TPoints>::Type;
    if (!CheckLengths("ScheduleTrajectoryCostJob", a_numPoses, a_records.Length(), a_costs.Length()))
    {
        return {};
    }
    TrajectoryCostJob<TPoints> job;
    job.InputTrajectories = a_records.View();
    // The limit is TPoints and not the record's row count, so spare rows stay 0. With TPoints 5, a
    // goal of 7 points packs its first 5, and a goal of 3 leaves the rows from the fourth on at 0.
    job.DesiredTrajectory.m_desired = PackDesiredTrajectory<Record>(a_desiredGoal, TPoints);
    job.DesiredTrajectory.m_positionWeight = a_weights.m_position;
    job.DesiredTrajectory.m_facingWeight = a_weights.m_facing;
    job.GoalCosts = a_costs;
    return a_jobs.ScheduleBatch(job, a_numPoses, k_batch, a_dependsOn);
}

// Favour method and clip rule are part of the job's type, while the clip id, tags and multiplier
// are filled in for every form. The settings are copied, so a later change to them does not reach
// a scheduled job.
template <Kernels::EMinimaFavour TFavour, bool TEnforce>
engine::JobHandle ScheduleMinima(engine::JobSystem& a_jobs, const OrvoNativeAnimData& a_native,
                                 const MinimaSettings& a_settings,
                                 engine::BufferView<const float> a_poseCosts,
                                 engine::BufferView<const float> a_trajCosts,
                                 engine::BufferView<std::int32_t> a_chosenIds,
                                 engine::BufferView<float> a_chosenCosts, int a_numPoses,
                                 const engine::JobHandle& a_dependsOn)
{
    MinimaJob<TFavour, TEnforce> job;
    // Both cost buffers must be finished when the job starts; a_dependsOn has to cover the jobs
    // that write them.
    job.PoseCosts = a_poseCosts;
    job.TrajCosts = a_trajCosts;
    job.PoseFavour = a_native.FavourPacked.View();
    job.PoseFavourTags = a_native.FavourTagsPacked.View();
    job.PoseClipIds = a_native.ClipIdsPacked.View();
    job.CurrentClipId = a_settings.m_currentClipId;
    job.FavourTags = a_settings.m_favourTags;
    job.FavourMultiplier = a_settings.m_favourMultiplier;
    // One id and one cost per batch, not per pose. The overall winner still has to be picked from
    // these slots.
    job.ChosenPoseId = a_chosenIds;
    job.ChosenPoseCost = a_chosenCosts;
    return a_jobs.ScheduleBatch(job, a_numPoses, k_batch, a_dependsOn);
}

template <Kernels::EMinimaFavour TFavour>
engine::JobHandle ScheduleMinimaForm(engine::JobSystem& a_jobs, const OrvoNativeAnimData& a_native,
                                     const MinimaSettings& a_settings,
                                     engine::BufferView<const float> a_poseCosts,
                                     engine::BufferView<const float> a_trajCosts,
                                     engine::BufferView<std::int32_t> a_chosenIds,
                                     engine::BufferView<float> a_chosenCosts, int a_numPoses,
                                     const engine::JobHandle& a_dependsOn)
{
    // Last step of the dispatch: together with the four favour forms this gives eight instances of
    // the minima job.
    return a_settings.m_enforceClipChange
               ? ScheduleMinima<TFavour, true>(a_jobs, a_native, a_settings, a_poseCosts, a_trajCosts,
                                               a_chosenIds, a_chosenCosts, a_numPoses, a_dependsOn)
               : ScheduleMinima<TFavour, false>(a_jobs, a_native, a_settings, a_poseCosts, a_trajCosts,
                                                a_chosenIds, a_chosenCosts, a_numPoses, a_dependsOn);
}

}  // namespace

// Folds the calibration's multipliers into one factor per joint, so the cost job multiplies by a
// single weight. The result depends on the calibration alone and not on the pose being searched.
PoseJobWeights MakePoseJobWeights(const CalibrationData& a_calibration, int a_joints)
{
    PoseJobWeights weights;
    // Stops at 8 joints, the largest record SchedulePoseCostJob can dispatch to.
    for (int j = 0; j < std::min(a_joints, 8); ++j)
    {
        const auto index = static_cast<std::size_t>(j);
        // A calibration with fewer entries than the copy has joints is accepted: the joints past
        // its end take the default weight. The two lists are tested separately, as their lengths
        // may differ.
        const float position = index < a_calibration.JointPositionWeights.size()
                                   ? a_calibration.JointPositionWeights[index]
                                   : CalibrationData::k_defaultJointPositionWeight;
        const float velocity = index < a_calibration.JointVelocityWeights.size()
                                   ? a_calibration.JointVelocityWeights[index]
                                   : CalibrationData::k_defaultJointVelocityWeight;
        // The factor 2 makes an even ratio neutral: at 0.5, (1 - 0.5) * 2 = 1 and the other
        // weights pass unchanged. At 0.75 the pose side is halved to 0.5, and at 1 these weights
        // become 0.
        weights.m_position[j] =
            a_calibration.PoseAspectMultiplier * (1.0f - a_calibration.PoseTrajectoryRatio) * 2.0f * position;
        weights.m_velocity[j] =
            a_calibration.PoseVelocityWeight * (1.0f - a_calibration.PoseTrajectoryRatio) * 2.0f * velocity;
    }
    // Follows the velocity multiplier and the ratio like the joint velocities, but has no weight
    // of its own in the calibration.
    weights.m_body = a_calibration.PoseVelocityWeight * (1.0f - a_calibration.PoseTrajectoryRatio) * 2.0f;
    // Taken over as it stands: the pose to trajectory ratio does not scale this one.
    weights.m_resultantVelocity = a_calibration.PoseResultantVelocityMultiplier;
    return weights;
}

TrajectoryJobWeights MakeTrajectoryJobWeights(const CalibrationData& a_calibration)
{
    // The counterpart of the pose weights: the two ratio factors, (1 - r) * 2 and r * 2, add up to
    // 2 for any ratio r. At 0.75 the trajectory gets 1.5 against 0.5 for the pose. The order is
    // position, then facing.
    return {a_calibration.TrajPosMultiplier * a_calibration.PoseTrajectoryRatio * 2.0f,
            a_calibration.TrajFAngleMultiplier * a_calibration.PoseTrajectoryRatio * 2.0f};
}

engine::JobHandle SchedulePoseCostJob(engine::JobSystem& a_jobs, const OrvoNativeAnimData& a_native,
                                      EPoseMatchMethod a_method, const PoseData& a_current,
                                      const CalibrationData& a_calibration, float a_poseInterval,
                                      engine::BufferView<float> a_poseCosts, int a_numPoses,
                                      const engine::JobHandle& a_dependsOn)
{
    // Tested before the joint count is used to choose a record buffer.
    if (!a_native.IsSearchable())
    {
        engine::Log::Error("SchedulePoseCostJob: the native copy cannot be searched; nothing scheduled");
        return {};
    }
    const PoseJobWeights weights = MakePoseJobWeights(a_calibration, a_native.JointCount());
    // Holds the arguments common to all cases, so the switch supplies just the joint count and its
    // buffer. Capturing by reference is enough because the lambda is called before this function
    // returns; the jobs get their own data in SchedulePose.
    const auto schedule = [&]<int TJoints>(const auto& a_records)
    {
        return SchedulePoseForm<TJoints>(a_jobs, a_records, a_method, a_current, weights, a_poseInterval,
                                         a_poseCosts, a_numPoses, a_dependsOn);
    };
    // Each joint count has a buffer of its own record type, so the template argument and the
    // buffer suffix must change together. A count outside 1 to 8 returns an empty handle without a
    // log line.
    switch (a_native.JointCount())
    {
        case 1:
            return schedule.template operator()<1>(a_native.PosesPacked_01);
        case 2:
            return schedule.template operator()<2>(a_native.PosesPacked_02);
        case 3:
            return schedule.template operator()<3>(a_native.PosesPacked_03);
        case 4:
            return schedule.template operator()<4>(a_native.PosesPacked_04);
        case 5:
            return schedule.template operator()<5>(a_native.PosesPacked_05);
        case 6:
            return schedule.template operator()<6>(a_native.PosesPacked_06);
        case 7:
            return schedule.template operator()<7>(a_native.PosesPacked_07);
        case 8:
            return schedule.template operator()<8>(a_native.PosesPacked_08);
        default:
            return {};
    }
}

engine::JobHandle ScheduleTrajectoryCostJob(engine::JobSystem& a_jobs, const OrvoNativeAnimData& a_native,
                                            std::span<const TrajectoryPoint> a_desiredGoal,
                                            const CalibrationData& a_calibration,
                                            engine::BufferView<float> a_trajCosts, int a_numPoses,
                                            const engine::JobHandle& a_dependsOn)
{
    if (!a_native.IsSearchable())
    {
        engine::Log::Error(
            "ScheduleTrajectoryCostJob: the native copy cannot be searched; nothing scheduled");
        return {};
    }
    // Computed once here, as the weights do not depend on the trajectory length.
    const TrajectoryJobWeights weights = MakeTrajectoryJobWeights(a_calibration);
    const auto schedule = [&]<int TPoints>(const auto& a_records)
    {
        return ScheduleTrajectory<TPoints>(a_jobs, a_records, a_desiredGoal, weights, a_trajCosts, a_numPoses,
                                           a_dependsOn);
    };
    // Lengths without a buffer of their own share the next larger one: 5 uses the 6-point records,
    // 7 the 8-point ones, 10 and 11 the 12-point ones. The template argument remains the real
    // length, so the goal is packed for that many points only.
    switch (a_native.TrajectoryLength())
    {
        case 1:
            return schedule.template operator()<1>(a_native.TrajectoriesPacked_01);
        case 2:
            return schedule.template operator()<2>(a_native.TrajectoriesPacked_02);
        case 3:
            return schedule.template operator()<3>(a_native.TrajectoriesPacked_03);
        case 4:
            return schedule.template operator()<4>(a_native.TrajectoriesPacked_04);
        case 5:
            return schedule.template operator()<5>(a_native.TrajectoriesPacked_06);
        case 6:
            return schedule.template operator()<6>(a_native.TrajectoriesPacked_06);
        case 7:
            return schedule.template operator()<7>(a_native.TrajectoriesPacked_08);
        case 8:
            return schedule.template operator()<8>(a_native.TrajectoriesPacked_08);
        case 9:
            return schedule.template operator()<9>(a_native.TrajectoriesPacked_09);
        case 10:
            return schedule.template operator()<10>(a_native.TrajectoriesPacked_12);
        case 11:
            return schedule.template operator()<11>(a_native.TrajectoriesPacked_12);
        case 12:
            return schedule.template operator()<12>(a_native.TrajectoriesPacked_12);
        default:
            return {};
    }
}

// Scales the costs of the current pose in place, on the calling thread. A favour below 1 makes the
// pose cheaper and one above 1 dearer. Each call multiplies again, so two calls with 0.5 leave a
// quarter of the cost; apply it once per set of costs.
void ApplyCurrentPoseFavour(const OrvoNativeAnimData& a_native, int a_currentPoseId, bool a_enforceClipChange,
                            bool a_favourCurrentPose, float a_favour, std::span<float> a_poseCosts,
                            std::span<float> a_trajCosts)
{
    const auto found = a_native.UsedPoseIdMap.find(a_currentPoseId);
    // Costs are stored by used index, not by pose id. A current pose outside the used set has no
    // entry, and nothing changes.
    if (found == a_native.UsedPoseIdMap.end())
    {
        return;
    }
    const auto u = static_cast<std::size_t>(found->second);
    // Without an enforced clip change only the pose cost is scaled, and a_favourCurrentPose is not
    // consulted. With costs 2 and 3 and a favour of 0.5, this branch leaves 1 and 3; the other
    // one, when the flag is set, leaves 1 and 1.5.
    if (!a_enforceClipChange)
    {
        // The map covers the whole copy while the buffer may cover fewer poses, so the index is
        // checked against it.
        if (u < a_poseCosts.size())
        {
            a_poseCosts[u] *= a_favour;
        }
    }
    else if (a_favourCurrentPose && u < a_poseCosts.size() && u < a_trajCosts.size())
    {
        // The condition above requires the index to fit both buffers, so the two costs are scaled
        // together or not at all.
        a_poseCosts[u] *= a_favour;
        a_trajCosts[u] *= a_favour;
    }
}

engine::JobHandle ScheduleMinimaJob(engine::JobSystem& a_jobs, const OrvoNativeAnimData& a_native,
                                    const MinimaSettings& a_settings,
                                    engine::BufferView<const float> a_poseCosts,
                                    engine::BufferView<const float> a_trajCosts,
                                    engine::BufferView<std::int32_t> a_chosenIds,
                                    engine::BufferView<float> a_chosenCosts, int a_numPoses,
                                    const engine::JobHandle& a_dependsOn)
{
    // The result slots needed, rounded up: 65 poses take 2 batches of 64. A negative count is
    // clamped to 0 to keep the division meaningful, and is then refused below.
    const int batches = (std::max(a_numPoses, 0) + k_batch - 1) / k_batch;
    // Costs are needed per pose but results per batch, hence the two different counts. Longer
    // buffers are accepted, and slots past the last batch are not written by this job, so a reader
    // must stop at the batch count.
    if (!a_native.IsSearchable() || a_numPoses < 0 || a_numPoses > a_native.FavourPacked.Length() ||
        a_numPoses > a_poseCosts.Length() || a_numPoses > a_trajCosts.Length() ||
        batches > a_chosenIds.Length() || batches > a_chosenCosts.Length())
    {
        engine::Log::Error(
            engine::Str("ScheduleMinimaJob: ", a_numPoses,
                        " poses do not fit the native copy or the search buffers; nothing scheduled"));
        return {};
    }
    using Kernels::EMinimaFavour;
    const auto schedule = [&]<EMinimaFavour TFavour>()
    {
        return ScheduleMinimaForm<TFavour>(a_jobs, a_native, a_settings, a_poseCosts, a_trajCosts,
                                           a_chosenIds, a_chosenCosts, a_numPoses, a_dependsOn);
    };
    // Exclusive leaves the switch for the return at the end, so the function returns a handle on
    // every path.
    switch (MinimaFavourFor(a_settings))
    {
        case EMinimaFavour::None:
            return schedule.template operator()<EMinimaFavour::None>();
        case EMinimaFavour::Inclusive:
            return schedule.template operator()<EMinimaFavour::Inclusive>();
        case EMinimaFavour::Stacking:
            return schedule.template operator()<EMinimaFavour::Stacking>();
        case EMinimaFavour::Exclusive:
            break;
    }
    return schedule.template operator()<EMinimaFavour::Exclusive>();
}

// Reduces the settings to the form of the minima job, so that the choice is made once per search
// and not once per pose.
Kernels::EMinimaFavour MinimaFavourFor(const MinimaSettings& a_settings)
{
    // Comes first because without favour tags the method makes no difference: even Stacking then
    // gives None.
    if (a_settings.m_favourTags == ETags::None)
    {
        return Kernels::EMinimaFavour::None;
    }
    switch (a_settings.m_favourTagMethod)
    {
        case EFavourTagMethod::Inclusive:
            return Kernels::EMinimaFavour::Inclusive;
        case EFavourTagMethod::Stacking:
            return Kernels::EMinimaFavour::Stacking;
        // Any method other than the two named above is treated as Exclusive.
        default:
            return Kernels::EMinimaFavour::Exclusive;
    }
}

}  // namespace Orvo
