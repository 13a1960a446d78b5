#include "animation/records/FootstepTagTrackData.h"

namespace Orvo
{

FootstepTagTrackData::FootstepTagTrackData(int a_id, int a_numSteps)
    : GenericTagTrackData(a_id, a_numSteps), FootSteps(Tags.size())
{
}

void FootstepTagTrackData::SetFootStep(int a_index, engine::Vec2 a_range, EFootstepPace a_pace,
                                       EFootstepType a_type)
{
    SetTag(a_index, a_range);
    // FootSteps is parallel to Tags; a track loaded with a shorter step list is not written past.
    if (a_index >= 0 && static_cast<std::size_t>(a_index) < Tags.size() &&
        static_cast<std::size_t>(a_index) < FootSteps.size())
    {
        FootSteps[static_cast<std::size_t>(a_index)] = FootStepData(a_pace, a_type);
    }
}

int FootstepTagTrackData::GetStepStart(engine::Vec2 a_range) const
{
    for (std::size_t i = 0; i < Tags.size(); ++i)
    {
        if (a_range.x <= Tags[i].x && Tags[i].x < a_range.y)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace Orvo
