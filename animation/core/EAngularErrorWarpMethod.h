#pragma once
// Which two directions angular error warping compares.

#include <cstdint>

namespace Orvo
{

enum class EAngularErrorWarpMethod : std::int32_t
{
    CurrentHeading = 0,
    TrajectoryHeading = 1,
    TrajectoryFacing = 2,
};

}  // namespace Orvo
