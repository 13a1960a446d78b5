#pragma once
// One blended transform's values of the frame before (local position in metres in the parent's
// space, local rotation), kept by the inertializer between passes.

#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"

namespace Orvo
{

struct TransformData
{
    engine::Vec3 Position;
    engine::Quat Rotation;

    TransformData() = default;
    TransformData(const engine::Vec3& a_position, const engine::Quat& a_rotation)
        : Position(a_position), Rotation(a_rotation)
    {
    }

    void SetPositionAndRotation(const engine::Vec3& a_position, const engine::Quat& a_rotation)
    {
        Position = a_position;
        Rotation = a_rotation;
    }
};

}  // namespace Orvo
