/*
 * Finds the tagged range that starts or ends within a time step, scanning Tags in index order, so
 * the ranges need not be sorted. When several qualify, the lowest index wins.
 */
#include "animation/records/GenericTagTrackData.h"

namespace Orvo
{

GenericTagTrackData::GenericTagTrackData(int a_id, int a_numTags)
    : TrackId(a_id), Tags(a_numTags > 0 ? static_cast<std::size_t>(a_numTags) : 0u)
{
}

void GenericTagTrackData::SetTag(int a_index, engine::Vec2 a_range)
{
    if (a_index >= 0 && static_cast<std::size_t>(a_index) < Tags.size())
    {
        Tags[static_cast<std::size_t>(a_index)] = a_range;
    }
}

int GenericTagTrackData::DoesRangeTriggerStart(float a_lastTime, float a_thisTime) const
{
    for (std::size_t i = 0; i < Tags.size(); ++i)
    {
        // Open at the old time, closed at the new: a start at 0.5 triggers for 0.4 to 0.5, not
        // again for 0.5 to 0.6.
        if (a_lastTime < Tags[i].x && Tags[i].x <= a_thisTime)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int GenericTagTrackData::DoesRangeTriggerEnd(float a_lastTime, float a_thisTime) const
{
    for (std::size_t i = 0; i < Tags.size(); ++i)
    {
        if (a_lastTime < Tags[i].y && Tags[i].y <= a_thisTime)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace Orvo
