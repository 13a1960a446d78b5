#pragma once
// How an input-driven trajectory generator picks the desired facing.

#include <cstdint>

namespace Orvo
{

enum class ETrajectoryMoveMode : std::int32_t
{
    Normal = 0,  // face along the desired velocity
    Strafe = 1,  // face along the strafe direction (the camera's horizontal forward when a camera is set)
    Climb = 2,   // the facing of Strafe; the input is formed as in Normal
};

}  // namespace Orvo
