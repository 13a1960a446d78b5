#pragma once
// How a quantity of an event (position, rotation, time) is brought onto its target.

#include <cstdint>

namespace Orvo
{

enum class EEventWarpType : std::int32_t
{
    None = 0,
    Snap = 1,
    Linear = 2,
    Dynamic = 3,
};

}  // namespace Orvo
