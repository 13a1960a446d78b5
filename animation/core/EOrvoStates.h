#pragma once
// State ids of the animator's state machine; 0 means no state.

#include <cstdint>

namespace Orvo
{

enum class EOrvoStates : std::uint32_t
{
    Invalid = 0,
    Matching = 1,
    Event = 2,
    Idle = 3,
    LoopBlend = 4,
};

}  // namespace Orvo
