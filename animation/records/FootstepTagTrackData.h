#pragma once
// A tag track whose ranges are foot steps; FootSteps[i] describes the step of range Tags[i].

#include <vector>

#include "animation/records/FootStepData.h"
#include "animation/records/GenericTagTrackData.h"

namespace Orvo
{

class FootstepTagTrackData : public GenericTagTrackData
{
public:
    std::vector<FootStepData> FootSteps;

    FootstepTagTrackData() = default;
    FootstepTagTrackData(int a_id, int a_numSteps);

    void SetFootStep(int a_index, engine::Vec2 a_range, EFootstepPace a_pace, EFootstepType a_type);
    // First index with a_range.x <= start < a_range.y; -1 when none.
    int GetStepStart(engine::Vec2 a_range) const;
};

}  // namespace Orvo
