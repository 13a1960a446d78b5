/*
 * Builds a blend record from parallel clip and weight lists, leaving out entries that would add
 * nothing to the mix.
 */
#include "animation/records/BlendClipData.h"

#include <algorithm>

#include "engine/core/Mathf.h"

namespace Orvo
{

BlendClipData::BlendClipData(int a_startPoseId, int a_endPoseId, bool a_normalizeTime,
                             const std::vector<std::int32_t>& a_clipIds,
                             const std::vector<float>& a_weightings)
    : StartPoseId(a_startPoseId), EndPoseId(a_endPoseId), NormalizeTime(a_normalizeTime)
{
    const std::size_t count = std::min(a_clipIds.size(), a_weightings.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        // The kept weights aren't rescaled: clips {4, 7, 9} at {0.5, 0, 0.5} become {4, 9} at 0.5
        // each.
        if (a_weightings[i] > engine::k_floatEpsilon)
        {
            ClipIds.push_back(a_clipIds[i]);
            Weightings.push_back(a_weightings[i]);
        }
    }
}

}  // namespace Orvo
