#pragma once
// How the animator delivers root motion.

#include <cstdint>

namespace Orvo
{

enum class EOrvoRootMotion : std::int32_t
{
    Off = 0,
    On = 1,
    RootMotionApplicator = 2,
    RootMotionApplicator_AngularErrorWarpingOnly = 3,
};

}  // namespace Orvo
