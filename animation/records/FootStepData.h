#pragma once
// What a foot-step callback reports about one step.

#include "animation/records/EFootstepPace.h"
#include "animation/records/EFootstepType.h"

namespace Orvo
{

struct FootStepData
{
    EFootstepPace Pace = EFootstepPace::Step;
    EFootstepType Type = EFootstepType::Step;

    constexpr FootStepData() = default;
    constexpr FootStepData(EFootstepPace a_pace, EFootstepType a_type) : Pace(a_pace), Type(a_type) {}
    constexpr bool operator==(const FootStepData&) const = default;
};

}  // namespace Orvo
