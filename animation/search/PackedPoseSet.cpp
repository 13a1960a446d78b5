/*
 * Turns a list of pose ids into flat buffers in which element i belongs to the i-th listed pose.
 * Fill picks one trajectory record type and one pose record type from the database's counts, and
 * the stored counts later steer the visitors to the same buffers. IsSearchable combines those
 * counts with the allocation state, and SearchBounds builds its result on demand once that test
 * passes. Fill and DisposeAll both drop the bounds first, since these were built from buffers
 * about to change.
 */
#include "animation/search/PackedPoseSet.h"

#include <algorithm>
#include <cstddef>

#include "animation/records/OrvoAnimData.h"
#include "animation/search/PoseSearchBounds.h"
#include "animation/search/kernels/RecordLayout.h"
#include "engine/core/Log.h"

namespace Orvo
{
namespace
{

const PoseData& PoseAt(const OrvoAnimData& a_animData, std::int32_t a_poseId)
{
    return a_animData.Poses[static_cast<std::size_t>(a_poseId)];
}

// A built database has exactly one sample per prediction time and per matched joint; packing
// only what a pose holds keeps a short array from being read past its end (the rest stays 0).
template <class TRecord>
void PackTrajectories(engine::NativeBuffer<TRecord>& a_buffer, const OrvoAnimData& a_animData,
                      std::span<const std::int32_t> a_poseIds, int a_points)
{
    a_buffer.Allocate(static_cast<int>(a_poseIds.size()));
    for (std::size_t i = 0; i < a_poseIds.size(); ++i)
    {
        const PoseData& pose = PoseAt(a_animData, a_poseIds[i]);
        const int points = std::min(a_points, static_cast<int>(pose.Trajectory.size()));
        TRecord& record = a_buffer[static_cast<int>(i)];
        for (int p = 0; p < points; ++p)
        {
            const TrajectoryPoint& point = pose.Trajectory[static_cast<std::size_t>(p)];
            SetTrajectoryPoint(record, p, point.Position.x, point.Position.y, point.Position.z,
                               point.FacingAngle);
        }
    }
}

// The record type sets through k_joints how many joints are read, and a pose with fewer leaves the
// rest zero. The body velocity is written even when the pose has no joints.
template <class TRecord>
void PackPoses(engine::NativeBuffer<TRecord>& a_buffer, const OrvoAnimData& a_animData,
               std::span<const std::int32_t> a_poseIds)
{
    a_buffer.Allocate(static_cast<int>(a_poseIds.size()));
    for (std::size_t i = 0; i < a_poseIds.size(); ++i)
    {
        const PoseData& pose = PoseAt(a_animData, a_poseIds[i]);
        const int joints = std::min(PoseLayout<TRecord>::k_joints, static_cast<int>(pose.JointsData.size()));
        TRecord& record = a_buffer[static_cast<int>(i)];
        for (int j = 0; j < joints; ++j)
        {
            const JointData& joint = pose.JointsData[static_cast<std::size_t>(j)];
            SetJointPosition(record, j, joint.Position.x, joint.Position.y, joint.Position.z);
            SetJointVelocity(record, j, joint.Velocity.x, joint.Velocity.y, joint.Velocity.z);
        }
        SetBodyVelocity(record, pose.LocalVelocity.x, pose.LocalVelocity.y, pose.LocalVelocity.z);
    }
}

}  // namespace

// Defined here because the header only forward-declares PoseSearchBounds, and destroying its
// unique_ptr needs the complete type.
PackedPoseSet::PackedPoseSet() = default;
PackedPoseSet::~PackedPoseSet() = default;
PackedPoseSet::PackedPoseSet(PackedPoseSet&&) noexcept = default;
PackedPoseSet& PackedPoseSet::operator=(PackedPoseSet&&) noexcept = default;

void PackedPoseSet::Fill(const OrvoAnimData& a_animData, std::span<const std::int32_t> a_poseIds)
{
    m_searchBounds.reset();
    const int n = static_cast<int>(a_poseIds.size());
    // Rounds up: 130 poses give 193 / 64 = 3 batches, the last holding 2; no poses give 0.
    m_minimaBatchCount = (n + k_minimaBatchSize - 1) / k_minimaBatchSize;
    UsedPoseIds.assign(a_poseIds.begin(), a_poseIds.end());
    UsedPoseIdMap.clear();
    for (int i = 0; i < n; ++i)
    {
        // If an id is listed twice, the map keeps the later index while UsedPoseIds keeps both.
        UsedPoseIdMap[a_poseIds[static_cast<std::size_t>(i)]] = i;
    }
    FavourTagsPacked.Allocate(n);
    ClipIdsPacked.Allocate(n);
    FavourPacked.Allocate(n);

    m_trajectoryLength = static_cast<int>(a_animData.PosePredictionTimes.size());
    switch (m_trajectoryLength)
    {
        case 1:
            PackTrajectories(TrajectoriesPacked_01, a_animData, a_poseIds, 1);
            break;
        case 2:
            PackTrajectories(TrajectoriesPacked_02, a_animData, a_poseIds, 2);
            break;
        case 3:
            PackTrajectories(TrajectoriesPacked_03, a_animData, a_poseIds, 3);
            break;
        case 4:
            PackTrajectories(TrajectoriesPacked_04, a_animData, a_poseIds, 4);
            break;
        case 5:
        case 6:
            // Five points use the six-point record with the sixth left zero, while
            // m_trajectoryLength stays 5, so VisitTrajectoryBuffer still passes on the true count.
            PackTrajectories(TrajectoriesPacked_06, a_animData, a_poseIds, m_trajectoryLength);
            break;
        case 7:
        case 8:
            PackTrajectories(TrajectoriesPacked_08, a_animData, a_poseIds, m_trajectoryLength);
            break;
        case 9:
            PackTrajectories(TrajectoriesPacked_09, a_animData, a_poseIds, 9);
            break;
        case 10:
        case 11:
        case 12:
            PackTrajectories(TrajectoriesPacked_12, a_animData, a_poseIds, m_trajectoryLength);
            break;
        // There is no return here, unlike in the joint switch: the joints and the per-pose buffers
        // are still packed, but IsSearchable answers false because the visitor has no buffer for
        // this length.
        default:
            engine::Log::Error(
                "Orvo: Unsoppoorted trajectory length. Orvo supports 1 - 12 trajectory points.");
            break;
    }

    m_jointCount = static_cast<int>(a_animData.MatchBones.size());
    switch (m_jointCount)
    {
        case 1:
            PackPoses(PosesPacked_01, a_animData, a_poseIds);
            break;
        case 2:
            PackPoses(PosesPacked_02, a_animData, a_poseIds);
            break;
        case 3:
            PackPoses(PosesPacked_03, a_animData, a_poseIds);
            break;
        case 4:
            PackPoses(PosesPacked_04, a_animData, a_poseIds);
            break;
        case 5:
            PackPoses(PosesPacked_05, a_animData, a_poseIds);
            break;
        case 6:
            PackPoses(PosesPacked_06, a_animData, a_poseIds);
            break;
        case 7:
            PackPoses(PosesPacked_07, a_animData, a_poseIds);
            break;
        case 8:
            PackPoses(PosesPacked_08, a_animData, a_poseIds);
            break;
        default:
            engine::Log::Error(
                "Orvo: Unsoppoorted pose configuration. Orvo supports 1 - 8 pose joint matches");
            return;
    }
    // Reached only with a supported joint count; until here the three buffers hold one cleared
    // element per pose.
    for (int i = 0; i < n; ++i)
    {
        const PoseData& pose = PoseAt(a_animData, a_poseIds[static_cast<std::size_t>(i)]);
        ClipIdsPacked[i] = pose.PrimaryClipId;
        FavourPacked[i] = pose.Favour;
        FavourTagsPacked[i] = pose.FavourTags;
    }
}

bool PackedPoseSet::IsSearchable() const
{
    // Without poses there is no candidate to return, so that is no search either.
    if (UsedPoseIds.empty() || !FavourPacked.IsAllocated())
    {
        return false;
    }
    // Both visitors return this lambda's bool or, for an unsupported count, a default-constructed
    // one, which is false. After DisposeAll the counts remain, so it is the allocation tests that
    // tell the buffers are gone.
    const auto allocated = [](auto, const auto& a_buffer) { return a_buffer.IsAllocated(); };
    return VisitTrajectoryBuffer(allocated) && VisitPoseBuffer(allocated);
}

// The first successful call fixes the interval and weighting; later calls with other values get
// the same bounds until Fill or DisposeAll resets them. Although const, the method writes the
// mutable member, so two threads must not call it at once.
const PoseSearchBounds* PackedPoseSet::SearchBounds(float a_poseInterval, const BoundWeighting* a_weighting) const
{
    if (m_searchBounds == nullptr && IsSearchable())
    {
        m_searchBounds =
            std::make_unique<PoseSearchBounds>(*this, a_poseInterval, a_weighting != nullptr ? *a_weighting : BoundWeighting{});
    }
    return m_searchBounds.get();
}

void PackedPoseSet::DisposeAll()
{
    // The id lists, the batch count and both lengths are left as they were, so counts can still be
    // asked after disposal while IsSearchable turns false.
    m_searchBounds.reset();
    TrajectoriesPacked_01.Dispose();
    TrajectoriesPacked_02.Dispose();
    TrajectoriesPacked_03.Dispose();
    TrajectoriesPacked_04.Dispose();
    TrajectoriesPacked_06.Dispose();
    TrajectoriesPacked_08.Dispose();
    TrajectoriesPacked_09.Dispose();
    TrajectoriesPacked_12.Dispose();
    PosesPacked_01.Dispose();
    PosesPacked_02.Dispose();
    PosesPacked_03.Dispose();
    PosesPacked_04.Dispose();
    PosesPacked_05.Dispose();
    PosesPacked_06.Dispose();
    PosesPacked_07.Dispose();
    PosesPacked_08.Dispose();
    FavourTagsPacked.Dispose();
    ClipIdsPacked.Dispose();
    FavourPacked.Dispose();
}

}  // namespace Orvo
