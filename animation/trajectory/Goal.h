#pragma once
// Static operations on goal trajectories.

#include <span>

#include "animation/records/TrajectoryPoint.h"
#include "engine/core/Vec3.h"

namespace engine
{
class Node;
}

namespace Orvo
{

class Goal
{
public:
    // From a_startIndex on: positions through the node's inverse rotation and scale (no
    // translation), the node's world yaw subtracted from the facing angles (not wrapped).
    static void SetRelativeTo(std::span<TrajectoryPoint> a_trajectory, const engine::Node& a_transform,
                              int a_startIndex);
    // Turns about the vertical by _rot degrees the opposite way to the engine's yaw
    // (x' = x cos - z sin, z' = x sin + z cos) and drops y.
    static engine::Vec3 RotateVector(engine::Vec3 _vec, float _rot);
    // Per index of _target: positions lerped (clamped), facings along the shorter arc.
    static void LerpGoal(std::span<TrajectoryPoint> _target, std::span<const TrajectoryPoint> _startGoal,
                         std::span<const TrajectoryPoint> _endGoal, float _lerpVal);
};

}  // namespace Orvo
