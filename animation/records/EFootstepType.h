/*
 * Kind of contact a step makes; a default-built FootStepData holds Step.
 */
#pragma once

#include <cstdint>

namespace Orvo
{

enum class EFootstepType : std::int32_t
{
    Step = 0,
    Scuff = 1,
    Twist = 2,
    Stomp = 3,
    Hand = 4,
};

}  // namespace Orvo
