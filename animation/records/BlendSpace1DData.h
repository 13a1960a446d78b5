/*
 * Holds a blend space along one axis as plain data: a pose range, clip ids with their positions,
 * and two tuning values. The playback hooks have empty bodies, so calling them changes neither the
 * slot nor the animator.
 */
#pragma once
// A record kind the database may carry but the runtime never plays (see SequenceData).

#include <cstdint>
#include <utility>
#include <vector>

#include "animation/records/IComplexAnimData.h"

namespace Orvo
{

struct OrvoPlayableState;
class OrvoAnimator;

struct BlendSpace1DData final : IComplexAnimData
{
    std::int32_t StartPoseId = 0;
    std::int32_t EndPoseId = 0;
    float Magnitude = 0.0f;
    float Smoothing = 0.0f;
    std::vector<std::int32_t> ClipIds;
    std::vector<float> Positions;

    BlendSpace1DData() = default;
    // Both lists are moved in as given, without the reordering or length trimming that
    // BlendSpaceData does, so the caller has to pass them already parallel.
    BlendSpace1DData(int a_startPoseId, int a_endPoseId, float a_magnitude, float a_smoothing,
                     std::vector<std::int32_t> a_clipIds, std::vector<float> a_positions)
        : StartPoseId(a_startPoseId),
          EndPoseId(a_endPoseId),
          Magnitude(a_magnitude),
          Smoothing(a_smoothing),
          ClipIds(std::move(a_clipIds)),
          Positions(std::move(a_positions))
    {
    }

    EComplexAnimType ComplexAnimType() const override { return EComplexAnimType::BlendSpace1D; }

    void Setup(OrvoPlayableState& /*a_slot*/, OrvoAnimator& /*a_animator*/) const {}
    void Update(OrvoPlayableState& /*a_slot*/, OrvoAnimator& /*a_animator*/) const {}
    void Destroy(OrvoPlayableState& /*a_slot*/, OrvoAnimator& /*a_animator*/) const {}
};

}  // namespace Orvo
