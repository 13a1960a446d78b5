#pragma once
// A record kind the database may carry but the runtime never plays: no poses or slots of this
// kind are created, so its slot operations do nothing.

#include <cstdint>
#include <utility>
#include <vector>

#include "animation/records/IComplexAnimData.h"
#include "engine/core/Vec2.h"

namespace Orvo
{

struct OrvoPlayableState;
class OrvoAnimator;

struct SequenceData final : IComplexAnimData
{
    std::int32_t StartPoseId = 0;
    std::int32_t EndPoseId = 0;
    std::vector<std::int32_t> ClipIds;
    // One authored weight curve per clip, as (time, weight) keys.
    std::vector<std::vector<engine::Vec2>> ClipWeights;

    SequenceData() = default;
    SequenceData(int a_startPoseId, int a_endPoseId, std::vector<std::int32_t> a_clipIds,
                 std::vector<std::vector<engine::Vec2>> a_clipWeights)
        : StartPoseId(a_startPoseId),
          EndPoseId(a_endPoseId),
          ClipIds(std::move(a_clipIds)),
          ClipWeights(std::move(a_clipWeights))
    {
    }

    EComplexAnimType ComplexAnimType() const override { return EComplexAnimType::Sequence; }

    void Setup(OrvoPlayableState& /*a_slot*/, OrvoAnimator& /*a_animator*/) const {}
    void Update(OrvoPlayableState& /*a_slot*/, OrvoAnimator& /*a_animator*/) const {}
    void Destroy(OrvoPlayableState& /*a_slot*/, OrvoAnimator& /*a_animator*/) const {}
};

}  // namespace Orvo
