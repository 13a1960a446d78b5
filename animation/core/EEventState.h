#pragma once
// Phase of the playing animation event.

#include <cstdint>

namespace Orvo
{

enum class EEventState : std::int32_t
{
    Windup = 0,
    Action = 1,
    FollowThrough = 2,
    Recovery = 3,
};

}  // namespace Orvo
