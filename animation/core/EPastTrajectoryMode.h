#pragma once
// Where the past part of the desired trajectory comes from.

#include <cstdint>

namespace Orvo
{

enum class EPastTrajectoryMode : std::int32_t
{
    ActualHistory = 0,        // the trajectory generator's recorded history
    CopyFromCurrentPose = 1,  // the current interpolated pose's trajectory
};

}  // namespace Orvo
