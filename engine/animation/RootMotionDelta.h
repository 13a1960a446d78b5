#pragma once
// The motion of the root over one interval: a translation and a turn, both expressed in the root's
// own frame at the start of the interval (character space). Composing a then b moves by a first.

#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"

namespace engine
{

struct RootMotionDelta
{
    Vec3 deltaPosition = Vec3::Zero();
    Quat deltaRotation = Quat::Identity();

    constexpr bool operator==(const RootMotionDelta&) const = default;

    // This motion followed by a_next (a_next is expressed in the frame this one ends in).
    constexpr RootMotionDelta Then(const RootMotionDelta& a_next) const
    {
        return {deltaPosition + deltaRotation * a_next.deltaPosition, deltaRotation * a_next.deltaRotation};
    }
    // The motion that undoes this one.
    constexpr RootMotionDelta Inverse() const
    {
        const Quat inv = deltaRotation.Conjugate();
        return {inv * -deltaPosition, inv};
    }
};

}  // namespace engine
