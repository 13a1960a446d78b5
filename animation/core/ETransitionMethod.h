#pragma once
// How a chosen pose is entered. (The value 2, a per-clip mixer layout, is not supported.)

#include <cstdint>

namespace Orvo
{

enum class ETransitionMethod : std::int32_t
{
    None = 0,   // the chosen pose replaces everything at once
    Blend = 1,  // the chosen pose is blended in over the match blend time
};

}  // namespace Orvo
