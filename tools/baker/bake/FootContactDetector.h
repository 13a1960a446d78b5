#pragma once
// Finds when a foot is planted in a clip: low (within a margin of its lowest height in the clip,
// above the ground under the root) and slow (horizontal speed under a threshold), then filtered so
// that short blips neither start nor break a contact.

#include <vector>

#include "engine/core/Vec2.h"
#include "tools/baker/bake/BakeClip.h"
#include "tools/baker/bake/BakePlan.h"

namespace OrvoBake
{

class FootContactDetector
{
public:
    // One flag per frame; empty when the joint is not in the clip.
    static std::vector<bool> Detect(const BakeClip& a_clip, int a_joint,
                                    const FootContactSettings& a_settings);
    // Contact runs as time ranges (x start, y end; clip seconds).
    static std::vector<engine::Vec2> Ranges(const std::vector<bool>& a_flags, float a_sampleRate);
};

}  // namespace OrvoBake
