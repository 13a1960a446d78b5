#pragma once
// PackedPoseSet: the packed, job-readable copy of a list of database poses. It is the common part
// of OrvoNativeAnimData (the poses of one required-tag set) and PoseCluster (an authored list).
//
// Used index i (0 ... n - 1) is the i-th listed pose; UsedPoseIds maps it back to the database
// pose index and UsedPoseIdMap the other way. Of the eight trajectory buffers and the eight pose
// buffers only the one that fits the database's prediction-time count and the one that fits its
// joint count are created; every created buffer holds one zero-cleared element per used pose.
// Records are packed as the search kernels read them (kernels/PackedRecords.h), in the
// character's own space as the database stores them.
//
// Ownership: owns its buffers; move-only. Thread: written on the main thread by Fill only, read
// by any number of search jobs afterwards; DisposeAll must wait until no job reads it.

#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "animation/records/ETags.h"
#include "animation/search/kernels/PackedRecords.h"
#include "engine/jobs/NativeBuffer.h"

namespace Orvo
{

class OrvoAnimData;
class PoseSearchBounds;
struct BoundWeighting;

class PackedPoseSet
{
public:
    static constexpr int k_minimaBatchSize = 64;

    engine::NativeBuffer<Block1x4> TrajectoriesPacked_01;
    engine::NativeBuffer<Block2x4> TrajectoriesPacked_02;
    engine::NativeBuffer<Block3x4> TrajectoriesPacked_03;
    engine::NativeBuffer<Block4x4> TrajectoriesPacked_04;
    engine::NativeBuffer<Trajectory6> TrajectoriesPacked_06;  // 5 or 6 prediction times
    engine::NativeBuffer<Trajectory8> TrajectoriesPacked_08;  // 7 or 8
    engine::NativeBuffer<Trajectory9> TrajectoriesPacked_09;
    engine::NativeBuffer<Trajectory12> TrajectoriesPacked_12;  // 10, 11 or 12
    engine::NativeBuffer<Block3x3> PosesPacked_01;
    engine::NativeBuffer<Pose2> PosesPacked_02;
    engine::NativeBuffer<Pose3> PosesPacked_03;
    engine::NativeBuffer<Pose4> PosesPacked_04;
    engine::NativeBuffer<Pose5> PosesPacked_05;
    engine::NativeBuffer<Pose6> PosesPacked_06;
    engine::NativeBuffer<Pose7> PosesPacked_07;
    engine::NativeBuffer<Pose8> PosesPacked_08;
    engine::NativeBuffer<ETags> FavourTagsPacked;                  // per used pose: its FavourTags
    engine::NativeBuffer<std::int32_t> ClipIdsPacked;              // per used pose: its PrimaryClipId
    engine::NativeBuffer<float> FavourPacked;                      // per used pose: its Favour
    std::vector<std::int32_t> UsedPoseIds;                         // used index -> database pose index
    std::unordered_map<std::int32_t, std::int32_t> UsedPoseIdMap;  // database pose index -> used index

    PackedPoseSet();
    ~PackedPoseSet();
    PackedPoseSet(const PackedPoseSet&) = delete;
    PackedPoseSet& operator=(const PackedPoseSet&) = delete;
    PackedPoseSet(PackedPoseSet&&) noexcept;
    PackedPoseSet& operator=(PackedPoseSet&&) noexcept;

    // Number of 64-pose batches of the minima search: ceil(used poses / 64).
    int MinimaBatchCount() const { return m_minimaBatchCount; }
    void SetMinimaBatchCount(int a_count) { m_minimaBatchCount = a_count; }

    // Prediction-time count and joint count the buffers were built for (0 before Fill).
    int TrajectoryLength() const { return m_trajectoryLength; }
    int JointCount() const { return m_jointCount; }

    // Whether a search over this set is possible: it was filled for a supported trajectory
    // length and joint count and has not been disposed.
    bool IsSearchable() const;

    // Frees every buffer that exists, and the search bounds; idempotent. The id lists stay.
    void DisposeAll();

    // The block bounds the pruned search reads, built on the first call for a searchable set
    // (null otherwise) with a_poseInterval for the residual bounds and the leaves ordered by
    // a_weighting (null: by spread), and kept until the set is filled again or disposed. Main
    // thread only, while no job of a pruned search reads them.
    const PoseSearchBounds* SearchBounds(float a_poseInterval, const BoundWeighting* a_weighting = nullptr) const;

    // Calls a_visit(std::integral_constant<int, joints>, buffer) with the pose buffer of the set's
    // joint count, and returns its result; a default-constructed result for an unsupported count.
    template <class TVisit>
    auto VisitPoseBuffer(TVisit&& a_visit) const;
    // The same with the trajectory buffer for the set's number of prediction times (1 - 12).
    template <class TVisit>
    auto VisitTrajectoryBuffer(TVisit&& a_visit) const;

protected:
    // Builds every buffer from the poses a_poseIds (database indices, in used-index order).
    // An unsupported prediction-time count (outside 1 - 12) or joint count (outside 1 - 8) logs
    // its error line and leaves that aspect's buffers uncreated (and, for the joints, the three
    // per-pose buffers zero).
    void Fill(const OrvoAnimData& a_animData, std::span<const std::int32_t> a_poseIds);

private:
    mutable std::unique_ptr<PoseSearchBounds> m_searchBounds;
    int m_minimaBatchCount = 0;
    int m_trajectoryLength = 0;
    int m_jointCount = 0;
};

template <class TVisit>
auto PackedPoseSet::VisitPoseBuffer(TVisit&& a_visit) const
{
    using Result = decltype(a_visit(std::integral_constant<int, 1>{}, PosesPacked_01));
    switch (m_jointCount)
    {
        case 1:
            return a_visit(std::integral_constant<int, 1>{}, PosesPacked_01);
        case 2:
            return a_visit(std::integral_constant<int, 2>{}, PosesPacked_02);
        case 3:
            return a_visit(std::integral_constant<int, 3>{}, PosesPacked_03);
        case 4:
            return a_visit(std::integral_constant<int, 4>{}, PosesPacked_04);
        case 5:
            return a_visit(std::integral_constant<int, 5>{}, PosesPacked_05);
        case 6:
            return a_visit(std::integral_constant<int, 6>{}, PosesPacked_06);
        case 7:
            return a_visit(std::integral_constant<int, 7>{}, PosesPacked_07);
        case 8:
            return a_visit(std::integral_constant<int, 8>{}, PosesPacked_08);
        default:
            return Result();
    }
}

template <class TVisit>
auto PackedPoseSet::VisitTrajectoryBuffer(TVisit&& a_visit) const
{
    using Result = decltype(a_visit(std::integral_constant<int, 1>{}, TrajectoriesPacked_01));
    switch (m_trajectoryLength)
    {
        case 1:
            return a_visit(std::integral_constant<int, 1>{}, TrajectoriesPacked_01);
        case 2:
            return a_visit(std::integral_constant<int, 2>{}, TrajectoriesPacked_02);
        case 3:
            return a_visit(std::integral_constant<int, 3>{}, TrajectoriesPacked_03);
        case 4:
            return a_visit(std::integral_constant<int, 4>{}, TrajectoriesPacked_04);
        case 5:
            return a_visit(std::integral_constant<int, 5>{}, TrajectoriesPacked_06);
        case 6:
            return a_visit(std::integral_constant<int, 6>{}, TrajectoriesPacked_06);
        case 7:
            return a_visit(std::integral_constant<int, 7>{}, TrajectoriesPacked_08);
        case 8:
            return a_visit(std::integral_constant<int, 8>{}, TrajectoriesPacked_08);
        case 9:
            return a_visit(std::integral_constant<int, 9>{}, TrajectoriesPacked_09);
        case 10:
            return a_visit(std::integral_constant<int, 10>{}, TrajectoriesPacked_12);
        case 11:
            return a_visit(std::integral_constant<int, 11>{}, TrajectoriesPacked_12);
        case 12:
            return a_visit(std::integral_constant<int, 12>{}, TrajectoriesPacked_12);
        default:
            return Result();
    }
}

}  // namespace Orvo
