#pragma once
// Pose cost variant of the search jobs.

#include <cstdint>

namespace Orvo
{

enum class EPoseMatchMethod : std::int32_t
{
    Basic = 0,
    VelocityCosting = 1,
};

}  // namespace Orvo
