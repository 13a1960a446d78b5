#pragma once
// The animations used while the character stands still under one required-tag set.
// SecondaryPoseIds[i] is the entry pose of SecondaryClipIds[i].

#include <cstdint>
#include <utility>
#include <vector>

#include "animation/records/ETags.h"
#include "animation/records/IComplexAnimData.h"

namespace Orvo
{

struct IdleSetData final : IComplexAnimData
{
    ETags Tags = ETags::None;        // the required-tag set under which the set applies
    std::int32_t PrimaryClipId = 0;  // the looping base idle clip
    std::vector<std::int32_t> TransitionClipIds;
    std::vector<std::int32_t> SecondaryClipIds;
    std::vector<std::int32_t> PrimaryPoseIds;
    std::vector<std::int32_t> TransitionPoseIds;
    std::vector<std::int32_t> SecondaryPoseIds;
    std::int32_t MinLoops = 0;  // loops of the current idle clip before a secondary idle
    std::int32_t MaxLoops = 0;

    IdleSetData() = default;
    // Zeroed arrays of the given counts.
    IdleSetData(ETags a_tags, int a_primaryClipId, int a_primaryPoseCount, int a_transitionClipCount,
                int a_secondaryClipCount, int a_minLoops, int a_maxLoops)
        : Tags(a_tags),
          PrimaryClipId(a_primaryClipId),
          TransitionClipIds(Count(a_transitionClipCount)),
          SecondaryClipIds(Count(a_secondaryClipCount)),
          PrimaryPoseIds(Count(a_primaryPoseCount)),
          TransitionPoseIds(Count(a_transitionClipCount)),
          SecondaryPoseIds(Count(a_secondaryClipCount)),
          MinLoops(a_minLoops),
          MaxLoops(a_maxLoops)
    {
    }
    IdleSetData(ETags a_tags, int a_primaryClipId, std::vector<std::int32_t> a_primaryPoseIds,
                std::vector<std::int32_t> a_transitionClipsIds, std::vector<std::int32_t> a_transitionPoseIds,
                std::vector<std::int32_t> a_secondaryClipIds, std::vector<std::int32_t> a_secondaryPoseIds,
                int a_minLoops, int a_maxLoops)
        : Tags(a_tags),
          PrimaryClipId(a_primaryClipId),
          TransitionClipIds(std::move(a_transitionClipsIds)),
          SecondaryClipIds(std::move(a_secondaryClipIds)),
          PrimaryPoseIds(std::move(a_primaryPoseIds)),
          TransitionPoseIds(std::move(a_transitionPoseIds)),
          SecondaryPoseIds(std::move(a_secondaryPoseIds)),
          MinLoops(a_minLoops),
          MaxLoops(a_maxLoops)
    {
    }

    EComplexAnimType ComplexAnimType() const override { return EComplexAnimType::IdleSet; }

private:
    static std::size_t Count(int a_n) { return a_n > 0 ? static_cast<std::size_t>(a_n) : 0u; }
};

}  // namespace Orvo
