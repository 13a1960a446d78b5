#pragma once
// How a contact found by the vault detector's probes is shifted before it goes to the event.

#include <cstdint>

namespace OrvoGameplay
{

enum class EVaultContactOffsetMethod : std::int32_t
{
    None = 0,
    Offset = 1,           // + the offset, from the character's axes to world axes
    DepthProportion = 2,  // + the offset x the measured depth, likewise
    Natural = 3,          // the three below shift nothing
    HighestPoint = 4,
    LowestPoint = 5,
};

}  // namespace OrvoGameplay
