/*
 * Builds a two-axis blend space from parallel clip and position lists. It first finds the entry
 * closest to the origin, then writes that entry followed by the rest, keeping each clip paired
 * with its position.
 */
#include "animation/records/BlendSpaceData.h"

#include <algorithm>

namespace Orvo
{

BlendSpaceData::BlendSpaceData(int a_startPoseId, int a_endPoseId, bool a_normalizeTime,
                               engine::Vec2 a_magnitude, engine::Vec2 a_smoothing,
                               const std::vector<std::int32_t>& a_clipIds,
                               const std::vector<engine::Vec2>& a_positions)
    : StartPoseId(a_startPoseId),
      EndPoseId(a_endPoseId),
      Magnitude(a_magnitude),
      Smoothing(a_smoothing),
      NormalizeTime(a_normalizeTime)
{
    // The two arrays are parallel; a longer one's extra entries have no partner and are dropped.
    const std::size_t count = std::min(a_clipIds.size(), a_positions.size());
    // Without a pair there is no entry 0 to measure from, so both lists stay empty.
    if (count == 0)
    {
        return;
    }
    std::size_t nearest = 0;
    float nearestLength = a_positions[0].Length();
    for (std::size_t i = 1; i < count; ++i)
    {
        const float length = a_positions[i].Length();
        if (length < nearestLength)
        {
            nearest = i;
            nearestLength = length;
        }
    }
    ClipIds.reserve(count);
    Positions.reserve(count);
    ClipIds.push_back(a_clipIds[nearest]);
    Positions.push_back(a_positions[nearest]);
    // The nearest entry is already in front, so it is skipped here: lengths {2, 0.5, 1} give input
    // order 1, 0, 2.
    for (std::size_t i = 0; i < count; ++i)
    {
        if (i != nearest)
        {
            ClipIds.push_back(a_clipIds[i]);
            Positions.push_back(a_positions[i]);
        }
    }
}

}  // namespace Orvo
