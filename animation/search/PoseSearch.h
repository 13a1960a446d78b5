#pragma once
// Pose searches that run as one job (or one call) instead of the three batch jobs of
// SearchJobs.h, and choose the same pose:
//
//   OneJob   every 64-pose batch in turn: its pose costs, trajectory costs and minimum together,
//            while the batch is in cache. Every batch slot ends as the batch jobs leave it, bit
//            for bit.
//   Pruned   the blocks of PoseSearchBounds best bound first, after the current pose's leaf;
//            a block whose lower bound cannot beat the cheapest total found so far is skipped.
//            The winner and its cost are the batch jobs' (the earliest used index among equal
//            totals, NaN never winning, favours and the enforced clip change as there); the
//            winner's batch slot holds them and every other slot the largest float.
//   Fused    OneJob for several queries of one copy at once (RunCrowdSearch, RunCrowdBatches):
//            each batch is evaluated for every query in turn while it is in cache; the slots
//            and winners are OneJob's.
//
// All compute each cost with the batch jobs' kernels over ranges aligned as theirs, so every
// evaluated total is the same float as the batch jobs compute, and the current-pose favour is
// applied to the same costs. RunCrowdSearch runs several queries of one copy in one pass over
// it, each with its own buffers and results as if run alone.
//
// Units and space: as SearchJobs.h. Thread: the functions run on any thread; the caller owns
// the buffers for the duration and keeps the copy and its bounds alive.

#include <cstdint>
#include <limits>
#include <span>

#include "animation/records/CalibrationData.h"
#include "animation/records/EPoseMatchMethod.h"
#include "animation/records/PoseData.h"
#include "animation/records/TrajectoryPoint.h"
#include "animation/search/EPoseSearchPath.h"
#include "animation/search/PoseSearchBounds.h"
#include "animation/search/SearchJobs.h"

namespace Orvo
{

class OrvoNativeAnimData;

// Everything one search reads besides the copy: the packed current pose and desired
// trajectory with their weights (as the batch jobs' records carry them), the minima settings
// and the current-pose favour.
struct PoseSearchQuery
{
    static constexpr int k_maxPoseFloats = 51;        // Pose8
    static constexpr int k_maxTrajectoryFloats = 48;  // Trajectory12

    EPoseMatchMethod m_poseMethod = EPoseMatchMethod::Basic;
    alignas(64) float m_desiredPose[k_maxPoseFloats] = {};
    float m_poseWeights[k_maxPoseFloats] = {};
    float m_resultantVelocityWeight = 0.0f;
    float m_poseInterval = 1.0f;
    alignas(64) float m_desiredTrajectory[k_maxTrajectoryFloats] = {};
    float m_trajectoryPositionWeight = 0.0f;
    float m_trajectoryFacingWeight = 0.0f;
    MinimaSettings m_minima;
    // The current-pose favour of GenerateMinimaJob: the database pose it applies to (none when
    // it is not in the copy), the animator's flag and factor.
    int m_currentPoseId = -1;
    bool m_favourCurrentPose = false;
    float m_currentPoseFavour = 1.0f;
};

// Packs a query for a_native's record types from the same values the batch jobs take.
PoseSearchQuery MakePoseSearchQuery(const OrvoNativeAnimData& a_native, EPoseMatchMethod a_method,
                                    const PoseData& a_current, const CalibrationData& a_calibration,
                                    float a_poseInterval, std::span<const TrajectoryPoint> a_desiredGoal,
                                    const MinimaSettings& a_minima, int a_currentPoseId,
                                    bool a_favourCurrentPose, float a_currentPoseFavour);

// a_query's weights, for ordering the leaves of the bounds its copy builds (the spans point
// into a_query).
BoundWeighting BoundWeightingOf(const PoseSearchQuery& a_query);

// The animator's buffers a search writes: costs per used pose (scratch: a pruned search leaves
// skipped entries as they were) and one result slot per 64-pose batch.
struct PoseSearchBuffers
{
    std::span<float> m_poseCosts;
    std::span<float> m_trajCosts;
    std::span<std::int32_t> m_chosenIds;
    std::span<float> m_chosenCosts;
};

struct PoseSearchResult
{
    bool m_searched = false;  // false: nothing searched (copy, bounds or buffers do not fit)
    std::int32_t m_usedIndex = 0;
    float m_cost = std::numeric_limits<float>::max();
    int m_posesEvaluated = 0;  // candidates whose costs were computed
};

// Whether a search of a_numPoses used poses of a_native fits a_buffers (and for Pruned,
// a_bounds were built for the copy); the run functions search nothing otherwise.
bool CanRunPoseSearch(EPoseSearchPath a_path, const OrvoNativeAnimData& a_native, const PoseSearchBounds* a_bounds,
                      const PoseSearchBuffers& a_buffers, int a_numPoses);

// One search on the calling thread. Batches and Fused run as OneJob (the batch jobs themselves
// are scheduled through SearchJobs.h).
PoseSearchResult RunPoseSearch(EPoseSearchPath a_path, const OrvoNativeAnimData& a_native,
                               const PoseSearchBounds* a_bounds, const PoseSearchQuery& a_query,
                               const PoseSearchBuffers& a_buffers, int a_numPoses);

// One search of a crowd pass: its query, the buffers it writes and where its result goes.
struct CrowdSearchQuery
{
    const PoseSearchQuery* m_query = nullptr;
    PoseSearchBuffers m_buffers;
    PoseSearchResult* m_result = nullptr;
};

// Several searches of one copy in one pass: OneJob (and Fused) evaluates every query on each
// batch in turn while the batch is in cache; Pruned runs the queries one after another. Each
// *m_result is what RunPoseSearch returns for its query, and each search leaves its buffers as
// RunPoseSearch does.
void RunCrowdSearch(EPoseSearchPath a_path, const OrvoNativeAnimData& a_native, const PoseSearchBounds* a_bounds,
                    std::span<const CrowdSearchQuery> a_queries, int a_numPoses);

// A share of a full-scan crowd pass, so that one pass can run as several jobs: the batches
// [a_firstBatch, a_firstBatch + a_batchCount) of every query whose buffers fit, their costs and
// slots as OneJob leaves them; m_result is not written. CrowdSearchResult then gives what
// RunPoseSearch(OneJob) returns once every batch is done.
void RunCrowdBatches(const OrvoNativeAnimData& a_native, std::span<const CrowdSearchQuery> a_queries,
                     int a_numPoses, int a_firstBatch, int a_batchCount);
PoseSearchResult CrowdSearchResult(const OrvoNativeAnimData& a_native, const PoseSearchBuffers& a_buffers,
                                   int a_numPoses);

}  // namespace Orvo
