#pragma once
// The search jobs: pose costs, trajectory costs and per-batch minima over the used poses of one
// native copy, as parallel batch jobs of 64 on the engine job system, and the functions that fill
// and schedule them for an animator.
//
// A job record is a plain value: the shared read-only buffers of the native copy and the
// animator's cost and result buffers are views, everything else is copied in when the job is
// built. Batch b covers used poses [64 b, 64 b + 64) and writes only that range of its costs
// (or, for the minima, result slot b), so batches need no locks and results do not depend on the
// number of workers.
//
// Units and space: positions metres, velocities metres per second, facing angles degrees, all in
// the character's space as the database stores them; the desired pose and trajectory must be
// made relative to the character's animation root first.
//
// Thread: the Schedule functions and ApplyCurrentPoseFavour run on the main thread, and the
// caller must not touch a job's buffers until it has completed the job.

#include <cstdint>
#include <span>

#include "animation/records/CalibrationData.h"
#include "animation/records/EFavourTagMethod.h"
#include "animation/records/EPoseMatchMethod.h"
#include "animation/records/ETags.h"
#include "animation/records/PoseData.h"
#include "animation/records/TrajectoryPoint.h"
#include "animation/search/OrvoNativeAnimData.h"
#include "animation/search/kernels/MinimaKernel.h"
#include "animation/search/kernels/PoseCostKernel.h"
#include "animation/search/kernels/TrajectoryCostKernel.h"
#include "engine/jobs/BufferView.h"
#include "engine/jobs/JobHandle.h"

namespace engine
{
class JobSystem;
}

namespace Orvo
{

// ---- job records -------------------------------------------------------------------------------

// Pose costs of TJoints matched joints: GoalCosts[i] = cost of InputPoses[i].
template <int TJoints, bool TVelocityCosting>
struct PoseCostJob
{
    using Record = typename PoseRecordFor<TJoints>::Type;

    engine::BufferView<const Record> InputPoses;  // the copy's pose buffer for TJoints
    // The current pose packed like the candidates, the per-row weights as a record of the same
    // layout, and for velocity costing the resultant-velocity weight and the pose interval.
    Kernels::PoseCostInputs<Record> DesiredPose;
    engine::BufferView<float> GoalCosts;  // one entry per used pose

    void Execute(int a_start, int a_count) const
    {
        Kernels::ComputePoseCosts<TJoints, TVelocityCosting>(DesiredPose, InputPoses.Span(), a_start,
                                                             a_start + a_count, GoalCosts.Span());
    }
};

// Trajectory costs of TPoints prediction times: GoalCosts[i] = cost of InputTrajectories[i].
template <int TPoints>
struct TrajectoryCostJob
{
    using Record = typename TrajectoryRecordFor<TPoints>::Type;

    engine::BufferView<const Record> InputTrajectories;
    // The desired trajectory packed like the candidates (spare rows 0) and the two weights,
    // already scaled by 2 * PoseTrajectoryRatio.
    Kernels::TrajectoryCostInputs<Record> DesiredTrajectory;
    engine::BufferView<float> GoalCosts;

    void Execute(int a_start, int a_count) const
    {
        Kernels::ComputeTrajectoryCosts<TPoints>(DesiredTrajectory, InputTrajectories.Span(), a_start,
                                                 a_start + a_count, GoalCosts.Span());
    }
};

// The cheapest eligible used pose of one batch, written at slot a_start / BatchSize.
template <Kernels::EMinimaFavour TFavour, bool TEnforceClipChange>
struct MinimaJob
{
    engine::BufferView<const float> PoseCosts;
    engine::BufferView<const float> TrajCosts;
    engine::BufferView<const float> PoseFavour;          // the copy's FavourPacked
    engine::BufferView<const ETags> PoseFavourTags;      // the copy's FavourTagsPacked (favour forms)
    engine::BufferView<const std::int32_t> PoseClipIds;  // the copy's ClipIdsPacked (clip change)
    std::int32_t CurrentClipId = 0;                      // primary clip of the previously chosen pose
    ETags FavourTags = ETags::None;
    float FavourMultiplier = 1.0f;
    int BatchSize = PackedPoseSet::k_minimaBatchSize;
    engine::BufferView<std::int32_t> ChosenPoseId;  // one slot per batch: a used index of the copy
    engine::BufferView<float> ChosenPoseCost;       // one slot per batch

    void Execute(int a_start, int a_count) const
    {
        Kernels::MinimaInputs inputs;
        inputs.m_poseCosts = PoseCosts.data();
        inputs.m_trajCosts = TrajCosts.data();
        inputs.m_poseFavour = PoseFavour.data();
        // ETags is a 32-bit enum; the kernel reads the raw bits.
        inputs.m_poseFavourTags = reinterpret_cast<const std::int32_t*>(PoseFavourTags.data());
        inputs.m_poseClipIds = PoseClipIds.data();
        inputs.m_currentClipId = CurrentClipId;
        inputs.m_favourTags = static_cast<std::int32_t>(FavourTags);
        inputs.m_favourMultiplier = FavourMultiplier;
        const Kernels::MinimumResult result =
            Kernels::FindMinimum<TFavour, TEnforceClipChange>(inputs, a_start, a_count);
        ChosenPoseId[a_start / BatchSize] = result.m_usedIndex;
        ChosenPoseCost[a_start / BatchSize] = result.m_cost;
    }
};

using ComputePose01Costs = PoseCostJob<1, false>;
using ComputePose02Costs = PoseCostJob<2, false>;
using ComputePose03Costs = PoseCostJob<3, false>;
using ComputePose04Costs = PoseCostJob<4, false>;
using ComputePose05Costs = PoseCostJob<5, false>;
using ComputePose06Costs = PoseCostJob<6, false>;
using ComputePose07Costs = PoseCostJob<7, false>;
using ComputePose08Costs = PoseCostJob<8, false>;
using ComputePose01Costs_VelCost = PoseCostJob<1, true>;
using ComputePose02Costs_VelCost = PoseCostJob<2, true>;
using ComputePose03Costs_VelCost = PoseCostJob<3, true>;
using ComputePose04Costs_VelCost = PoseCostJob<4, true>;
using ComputePose05Costs_VelCost = PoseCostJob<5, true>;
using ComputePose06Costs_VelCost = PoseCostJob<6, true>;
using ComputePose07Costs_VelCost = PoseCostJob<7, true>;
using ComputePose08Costs_VelCost = PoseCostJob<8, true>;
using ComputeTrajectory01Costs = TrajectoryCostJob<1>;
using ComputeTrajectory02Costs = TrajectoryCostJob<2>;
using ComputeTrajectory03Costs = TrajectoryCostJob<3>;
using ComputeTrajectory04Costs = TrajectoryCostJob<4>;
using ComputeTrajectory05Costs = TrajectoryCostJob<5>;
using ComputeTrajectory06Costs = TrajectoryCostJob<6>;
using ComputeTrajectory07Costs = TrajectoryCostJob<7>;
using ComputeTrajectory08Costs = TrajectoryCostJob<8>;
using ComputeTrajectory09Costs = TrajectoryCostJob<9>;
using ComputeTrajectory10Costs = TrajectoryCostJob<10>;
using ComputeTrajectory11Costs = TrajectoryCostJob<11>;
using ComputeTrajectory12Costs = TrajectoryCostJob<12>;
using FindMinima = MinimaJob<Kernels::EMinimaFavour::None, false>;
using FindMinima_EnforceClipChange = MinimaJob<Kernels::EMinimaFavour::None, true>;
using FindMinima_FavourExclusive = MinimaJob<Kernels::EMinimaFavour::Exclusive, false>;
using FindMinima_FavourInclusive = MinimaJob<Kernels::EMinimaFavour::Inclusive, false>;
using FindMinima_FavourStacking = MinimaJob<Kernels::EMinimaFavour::Stacking, false>;
using FindMinima_FavourExclusive_EnforceClipChange = MinimaJob<Kernels::EMinimaFavour::Exclusive, true>;
using FindMinima_FavourInclusive_EnforceClipChange = MinimaJob<Kernels::EMinimaFavour::Inclusive, true>;
using FindMinima_FavourStacking_EnforceClipChange = MinimaJob<Kernels::EMinimaFavour::Stacking, true>;

// ---- weights -----------------------------------------------------------------------------------

// The pose-job weights of a calibration set, with r = PoseTrajectoryRatio:
//   position a_j = PoseAspectMultiplier * (1 - r) * 2 * JointPositionWeights[j]
//   velocity b_j = PoseVelocityWeight * (1 - r) * 2 * JointVelocityWeights[j]
//   body     c   = PoseVelocityWeight * (1 - r) * 2
// A joint beyond the set's weight arrays gets the default weights (3 and 1) as Validate would.
struct PoseJobWeights
{
    float m_position[8] = {};
    float m_velocity[8] = {};
    float m_body = 0.0f;
    float m_resultantVelocity = 0.0f;  // PoseResultantVelocityMultiplier, as stored
};
PoseJobWeights MakePoseJobWeights(const CalibrationData& a_calibration, int a_joints);

// The trajectory-job weights: TrajPosMultiplier * r * 2 and TrajFAngleMultiplier * r * 2.
struct TrajectoryJobWeights
{
    float m_position = 0.0f;
    float m_facing = 0.0f;
};
TrajectoryJobWeights MakeTrajectoryJobWeights(const CalibrationData& a_calibration);

// ---- scheduling --------------------------------------------------------------------------------

// Schedules the pose-cost job for the copy's joint count and a_method over a_numPoses used
// poses, after a_dependsOn (the previous pose job). a_current is the current interpolated pose
// (its joints and LocalVelocity); a_poseInterval the database's, in seconds. Returns a finished
// handle and schedules nothing when the copy is not searchable or the method is unknown.
engine::JobHandle SchedulePoseCostJob(engine::JobSystem& a_jobs, const OrvoNativeAnimData& a_native,
                                      EPoseMatchMethod a_method, const PoseData& a_current,
                                      const CalibrationData& a_calibration, float a_poseInterval,
                                      engine::BufferView<float> a_poseCosts, int a_numPoses,
                                      const engine::JobHandle& a_dependsOn);

// Schedules the trajectory-cost job for the copy's prediction-time count over a_numPoses used
// poses, after a_dependsOn. a_desiredGoal holds one point per prediction time.
engine::JobHandle ScheduleTrajectoryCostJob(engine::JobSystem& a_jobs, const OrvoNativeAnimData& a_native,
                                            std::span<const TrajectoryPoint> a_desiredGoal,
                                            const CalibrationData& a_calibration,
                                            engine::BufferView<float> a_trajCosts, int a_numPoses,
                                            const engine::JobHandle& a_dependsOn);

// The current-pose favour, applied before the minima job: when database pose a_currentPoseId is
// in the copy at used index u, without an enforced clip change a_poseCosts[u] *= a_favour (whatever
// a_favourCurrentPose says); with one, only when a_favourCurrentPose is set, both costs are.
void ApplyCurrentPoseFavour(const OrvoNativeAnimData& a_native, int a_currentPoseId, bool a_enforceClipChange,
                            bool a_favourCurrentPose, float a_favour, std::span<float> a_poseCosts,
                            std::span<float> a_trajCosts);

// What the minima job needs besides the buffers.
struct MinimaSettings
{
    ETags m_favourTags = ETags::None;  // None: no favouring
    float m_favourMultiplier = 1.0f;
    EFavourTagMethod m_favourTagMethod = EFavourTagMethod::Exclusive;
    bool m_enforceClipChange = false;
    std::int32_t m_currentClipId = 0;  // primary clip of the pose the previous search chose
};

// The favour form of the minima a_settings select: none without favour tags, otherwise
// Inclusive, Stacking or (any other method) Exclusive.
Kernels::EMinimaFavour MinimaFavourFor(const MinimaSettings& a_settings);

// Schedules the minima variant a_settings select over a_numPoses used poses in batches of 64,
// after a_dependsOn: no favour tags gives the plain form, otherwise Inclusive, Stacking or (any
// other method) Exclusive, each skipping the current clip when the clip change is enforced.
// Result slot b of a_chosenIds / a_chosenCosts receives batch b.
engine::JobHandle ScheduleMinimaJob(engine::JobSystem& a_jobs, const OrvoNativeAnimData& a_native,
                                    const MinimaSettings& a_settings,
                                    engine::BufferView<const float> a_poseCosts,
                                    engine::BufferView<const float> a_trajCosts,
                                    engine::BufferView<std::int32_t> a_chosenIds,
                                    engine::BufferView<float> a_chosenCosts, int a_numPoses,
                                    const engine::JobHandle& a_dependsOn);

}  // namespace Orvo
