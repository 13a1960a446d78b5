#pragma once
// Phase of the idle cycle while the animator is in its idle state.

#include <cstdint>

namespace Orvo
{

enum class EIdleState : std::int32_t
{
    Primary = 0,     // the primary idle clip is looping
    Secondary = 1,   // a secondary idle clip (a variation) is playing
    Transition = 2,  // the entry transition into idle is playing
};

}  // namespace Orvo
