#pragma once
// One sample of a root trajectory: position and facing (yaw, degrees). In a database pose both
// are relative to the pose's root; in a goal they are whatever space the goal is in.

#include "engine/core/Mathf.h"
#include "engine/core/Vec3.h"

namespace Orvo
{

struct TrajectoryPoint
{
    engine::Vec3 Position;
    float FacingAngle = 0.0f;

    constexpr TrajectoryPoint() = default;
    constexpr TrajectoryPoint(engine::Vec3 _position, float _facingAngle)
        : Position(_position), FacingAngle(_facingAngle)
    {
    }
    constexpr bool operator==(const TrajectoryPoint&) const = default;

    // Position linearly, facing along the shorter arc (the difference is wrapped into
    // (-180, 180] first, the result is not wrapped); a_step is clamped to [0, 1].
    static void Lerp(const TrajectoryPoint& a_from, const TrajectoryPoint& a_to, float a_step,
                     TrajectoryPoint& a_result)
    {
        const float step = engine::Clamp01(a_step);
        a_result.Position = engine::LerpUnclamped(a_from.Position, a_to.Position, step);
        a_result.FacingAngle =
            a_from.FacingAngle + engine::DeltaAngle(a_from.FacingAngle, a_to.FacingAngle) * step;
    }
};

}  // namespace Orvo
