#pragma once
// One matched joint of one database pose, local to the pose's root.

#include "engine/core/Vec3.h"

namespace Orvo
{

struct JointData
{
    engine::Vec3 Position;  // offset from the root, root frame, metres
    engine::Vec3 Velocity;  // root frame, metres per second

    constexpr JointData() = default;
    constexpr JointData(engine::Vec3 _pos, engine::Vec3 _vel) : Position(_pos), Velocity(_vel) {}
    constexpr bool operator==(const JointData&) const = default;
};

}  // namespace Orvo
