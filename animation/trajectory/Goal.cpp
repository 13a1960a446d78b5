/*
 * Moves goal points into a node's frame, rotates vectors horizontally and blends two goals. The
 * trajectory functions write into the caller's storage, so a second SetRelativeTo transforms the
 * points again.
 */
#include "animation/trajectory/Goal.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Mathf.h"
#include "engine/scene/Node.h"

namespace Orvo
{

void Goal::SetRelativeTo(std::span<TrajectoryPoint> a_trajectory, const engine::Node& a_transform,
                         int a_startIndex)
{
    const float yaw = a_transform.Yaw();
    // A negative start counts as 0; one past the end changes nothing.
    for (std::size_t i = static_cast<std::size_t>(std::max(0, a_startIndex)); i < a_trajectory.size(); ++i)
    {
        a_trajectory[i].Position = a_transform.InverseTransformVector(a_trajectory[i].Position);
        // A facing of 170 under a yaw of -30 becomes 200.
        a_trajectory[i].FacingAngle -= yaw;
    }
}

engine::Vec3 Goal::RotateVector(engine::Vec3 _vec, float _rot)
{
    // Degrees to radians; 90 turns (1, y, 0) into (0, 0, 1).
    const float r = _rot * 0.017453292f;
    const float c = std::cos(r);
    const float s = std::sin(r);
    return {_vec.x * c - _vec.z * s, 0.0f, _vec.x * s + _vec.z * c};
}

void Goal::LerpGoal(std::span<TrajectoryPoint> _target, std::span<const TrajectoryPoint> _startGoal,
                    std::span<const TrajectoryPoint> _endGoal, float _lerpVal)
{
    // The shortest span sets the limit, and target points beyond it keep their values.
    const std::size_t count = std::min({_target.size(), _startGoal.size(), _endGoal.size()});
    const float t = engine::Clamp01(_lerpVal);
    for (std::size_t i = 0; i < count; ++i)
    {
        _target[i].Position = engine::LerpUnclamped(_startGoal[i].Position, _endGoal[i].Position, t);
        _target[i].FacingAngle = engine::LerpAngle(_startGoal[i].FacingAngle, _endGoal[i].FacingAngle, t);
    }
}

}  // namespace Orvo
