#pragma once
// The root motion of one animation pass as the animator delivers it.

#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"

namespace Orvo
{

struct OrvoRootMotionPass
{
    engine::Vec3 DeltaPosition;                             // world space, metres
    engine::Quat DeltaRotation = engine::Quat::Identity();  // the pass's turn
    engine::Quat RootRotation = engine::Quat::Identity();   // the root's absolute rotation after the pass
    engine::Vec3 Velocity;                                  // world space, metres per second
};

}  // namespace Orvo
