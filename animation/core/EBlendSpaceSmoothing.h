#pragma once
// How a blend space's played position follows the requested one.

#include <cstdint>

namespace Orvo
{

enum class EBlendSpaceSmoothing : std::int32_t
{
    None = 0,
    Lerp = 1,
    Lerp2D = 2,
    Unique = 3,
    Unique2D = 4,
};

}  // namespace Orvo
