#pragma once
// A single clip played as one animation.

#include <cstdint>

#include "animation/records/IComplexAnimData.h"

namespace Orvo
{

struct ClipData final : IComplexAnimData
{
    std::int32_t StartPoseId = 0;  // first pose, inclusive
    std::int32_t EndPoseId = 0;    // last pose, inclusive
    std::int32_t ClipId = 0;       // index in OrvoAnimData::Clips
    bool IsLooping = false;

    ClipData() = default;
    ClipData(int a_startPoseId, int a_endPoseId, int a_clipId, bool a_isLooping)
        : StartPoseId(a_startPoseId), EndPoseId(a_endPoseId), ClipId(a_clipId), IsLooping(a_isLooping)
    {
    }

    EComplexAnimType ComplexAnimType() const override { return EComplexAnimType::Clip; }
};

}  // namespace Orvo
