#pragma once
// The shape of an obstacle as the vault detector measured it.

#include <cstdint>

namespace OrvoGameplay
{

enum class EVaultType : std::int32_t
{
    Invalid = 0,
    StepUp = 1,
    StepOver = 2,
    StepOff = 3,
    StepOverGap = 4,  // for authoring; never detected
    StepOverFall = 5,
};

}  // namespace OrvoGameplay
