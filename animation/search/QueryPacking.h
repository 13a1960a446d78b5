#pragma once
// The current pose and the desired trajectory packed like the database records, as both the
// batch jobs and the single-job searches read them.
//
// Units and space: as the records (metres, metres per second, degrees; the character's space).

#include <algorithm>
#include <cstddef>
#include <span>

#include "animation/records/PoseData.h"
#include "animation/records/TrajectoryPoint.h"
#include "animation/search/kernels/RecordLayout.h"

namespace Orvo
{

// a_current's joints and LocalVelocity in the rows of TRecord; joints it lacks stay 0.
template <class TRecord>
TRecord PackCurrentPose(const PoseData& a_current)
{
    TRecord desired{};
    const int joints = std::min(PoseLayout<TRecord>::k_joints, static_cast<int>(a_current.JointsData.size()));
    for (int j = 0; j < joints; ++j)
    {
        const JointData& joint = a_current.JointsData[static_cast<std::size_t>(j)];
        SetJointPosition(desired, j, joint.Position.x, joint.Position.y, joint.Position.z);
        SetJointVelocity(desired, j, joint.Velocity.x, joint.Velocity.y, joint.Velocity.z);
    }
    SetBodyVelocity(desired, a_current.LocalVelocity.x, a_current.LocalVelocity.y, a_current.LocalVelocity.z);
    return desired;
}

// The first a_points points of a_goal in the rows of TRecord; spare and missing rows stay 0.
template <class TRecord>
TRecord PackDesiredTrajectory(std::span<const TrajectoryPoint> a_goal, int a_points)
{
    TRecord desired{};
    const int points = std::min(a_points, static_cast<int>(a_goal.size()));
    for (int p = 0; p < points; ++p)
    {
        const TrajectoryPoint& point = a_goal[static_cast<std::size_t>(p)];
        SetTrajectoryPoint(desired, p, point.Position.x, point.Position.y, point.Position.z, point.FacingAngle);
    }
    return desired;
}

}  // namespace Orvo
