/*
 * Grades a foot step by gait; a default-built FootStepData holds Step.
 */
#pragma once

#include <cstdint>

namespace Orvo
{

enum class EFootstepPace : std::int32_t
{
    Step = 0,
    SlowWalk = 1,
    Walk = 2,
    SlowJog = 3,
    Jog = 4,
    Run = 5,
    Sprint = 6,
};

}  // namespace Orvo
