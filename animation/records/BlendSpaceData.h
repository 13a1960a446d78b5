#pragma once
// A 2D blend space. Clip 0 is always the clip nearest the origin: it starts at full weight and
// its length is the reference when NormalizeTime scales the others.

#include <cstdint>
#include <vector>

#include "animation/records/IComplexAnimData.h"
#include "engine/core/Vec2.h"

namespace Orvo
{

struct BlendSpaceData final : IComplexAnimData
{
    std::int32_t StartPoseId = 0;
    std::int32_t EndPoseId = 0;
    engine::Vec2 Magnitude;
    engine::Vec2 Smoothing;  // per-axis smoothing rates of the played position
    bool NormalizeTime = false;
    std::vector<std::int32_t> ClipIds;    // indexes in OrvoAnimData::Clips
    std::vector<engine::Vec2> Positions;  // one per clip

    BlendSpaceData() = default;
    // Moves the clip nearest the origin (the first on a tie) to the front; the others keep
    // their input order.
    BlendSpaceData(int a_startPoseId, int a_endPoseId, bool a_normalizeTime, engine::Vec2 a_magnitude,
                   engine::Vec2 a_smoothing, const std::vector<std::int32_t>& a_clipIds,
                   const std::vector<engine::Vec2>& a_positions);

    EComplexAnimType ComplexAnimType() const override { return EComplexAnimType::BlendSpace2D; }
};

}  // namespace Orvo
