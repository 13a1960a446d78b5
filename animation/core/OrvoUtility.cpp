/*
 * Holds the pose copy that fills a caller's own pose buffer, the time wrap that maps any playback
 * time into a looping clip, and a tag bit count. The helpers share no state.
 */
#include "animation/core/OrvoUtility.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/core/Mathf.h"

namespace Orvo
{

void OrvoUtility::CopyPose(const PoseData& a_fromPose, PoseData& a_toPose)
{
    a_toPose.PoseId = a_fromPose.PoseId;
    a_toPose.AnimId = a_fromPose.AnimId;
    a_toPose.Time = a_fromPose.Time;
    a_toPose.NextPoseId = a_fromPose.NextPoseId;
    a_toPose.LastPoseId = a_fromPose.LastPoseId;
    a_toPose.Favour = a_fromPose.Favour;
    a_toPose.LocalVelocity = a_fromPose.LocalVelocity;
    a_toPose.Tags = a_fromPose.Tags;
    a_toPose.GenericTags = a_fromPose.GenericTags;
    a_toPose.AnimType = a_fromPose.AnimType;
    // Only an empty array is sized here. One of another length keeps it, and entries beyond the
    // common length keep their old values.
    if (a_toPose.JointsData.empty())
    {
        a_toPose.JointsData.resize(a_fromPose.JointsData.size());
    }
    if (a_toPose.Trajectory.empty())
    {
        a_toPose.Trajectory.resize(a_fromPose.Trajectory.size());
    }
    // Element-wise over the common length: the target keeps its arrays, so the per-frame copy
    // into the animator's own pose never allocates.
    std::copy_n(a_fromPose.JointsData.begin(),
                std::min(a_fromPose.JointsData.size(), a_toPose.JointsData.size()),
                a_toPose.JointsData.begin());
    std::copy_n(a_fromPose.Trajectory.begin(),
                std::min(a_fromPose.Trajectory.size(), a_toPose.Trajectory.size()),
                a_toPose.Trajectory.begin());
}

float OrvoUtility::WrapAnimationTime(float a_time, float a_length)
{
    // Written as a negation so that a NaN length also leaves here, before the divisions below.
    if (!(a_length > 0.0f))
    {
        return a_time;
    }
    if (a_time < -engine::k_floatEpsilon)
    {
        // Adds the whole lengths passed plus one more: -2.5 in a clip of 1 gives 2 - 2.5 + 1 =
        // 0.5, while -1 gives 1, not 0.
        return std::floor(std::fabs(a_time) / a_length) * a_length + a_time + a_length;
    }
    if (a_time > a_length)
    {
        return a_time - std::floor(a_time / a_length) * a_length;
    }
    return a_time;
}

std::uint32_t OrvoUtility::CountFlags(ETags a_tags)
{
    return static_cast<std::uint32_t>(std::popcount(ToBits(a_tags)));
}

}  // namespace Orvo
