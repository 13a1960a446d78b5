#pragma once
// Tagged time ranges of one clip: each range has x = start and y = end, clip seconds.

#include <cstdint>
#include <vector>

#include "engine/core/Vec2.h"

namespace Orvo
{

class GenericTagTrackData
{
public:
    std::int32_t TrackId = 0;
    std::vector<engine::Vec2> Tags;

    GenericTagTrackData() = default;
    GenericTagTrackData(int a_id, int a_numTags);
    virtual ~GenericTagTrackData() = default;
    GenericTagTrackData(const GenericTagTrackData&) = default;
    GenericTagTrackData(GenericTagTrackData&&) = default;
    GenericTagTrackData& operator=(const GenericTagTrackData&) = default;
    GenericTagTrackData& operator=(GenericTagTrackData&&) = default;

    // Stores the range when the index is within Tags.
    void SetTag(int a_index, engine::Vec2 a_range);
    // First index with a_lastTime < start <= a_thisTime; -1 when none.
    int DoesRangeTriggerStart(float a_lastTime, float a_thisTime) const;
    // First index with a_lastTime < end <= a_thisTime; -1 when none.
    int DoesRangeTriggerEnd(float a_lastTime, float a_thisTime) const;
};

}  // namespace Orvo
