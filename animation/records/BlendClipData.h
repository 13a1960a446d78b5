#pragma once
// Several clips mixed at fixed weights as one animation.

#include <cstdint>
#include <vector>

#include "animation/records/IComplexAnimData.h"

namespace Orvo
{

struct BlendClipData final : IComplexAnimData
{
    std::int32_t StartPoseId = 0;
    std::int32_t EndPoseId = 0;
    bool NormalizeTime = false;
    std::vector<std::int32_t> ClipIds;
    std::vector<float> Weightings;

    BlendClipData() = default;
    // Keeps only the clips whose weighting is above the smallest positive float, in input order.
    BlendClipData(int a_startPoseId, int a_endPoseId, bool a_normalizeTime,
                  const std::vector<std::int32_t>& a_clipIds, const std::vector<float>& a_weightings);

    EComplexAnimType ComplexAnimType() const override { return EComplexAnimType::BlendClip; }
};

}  // namespace Orvo
