#pragma once
// A joint's local transform: translation (metres, in the parent joint's space), rotation and scale.

#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"

namespace engine
{

struct Transform
{
    Vec3 translation = Vec3::Zero();
    Quat rotation = Quat::Identity();
    Vec3 scale = Vec3::One();

    constexpr bool operator==(const Transform&) const = default;

    // Parent-space composition: (a * b) maps b's space through a.
    Transform operator*(const Transform& a_child) const
    {
        return {translation + rotation * Scale(scale, a_child.translation), rotation * a_child.rotation,
                Scale(scale, a_child.scale)};
    }
    Vec3 TransformPoint(const Vec3& a_point) const { return translation + rotation * Scale(scale, a_point); }
};

}  // namespace engine
