#pragma once
// Two clips played back to back as one animation that never loops. Pose times run from 0 to
// Length: below ClipALength in clip A, the rest in clip B at Time - ClipALength.

#include <cstdint>

#include "animation/records/IComplexAnimData.h"

namespace Orvo
{

struct CompositeData final : IComplexAnimData
{
    std::int32_t StartPoseId = 0;
    std::int32_t EndPoseId = 0;
    float Length = 0.0f;  // ClipALength + ClipBLength, seconds
    float ClipALength = 0.0f;
    float ClipBLength = 0.0f;
    std::int32_t ClipIdA = 0;
    std::int32_t ClipIdB = 0;

    CompositeData() = default;
    CompositeData(int a_startPoseId, int a_endPoseId, int a_clipIdA, int a_clipIdB, float a_clipALength,
                  float a_clipBLength)
        : StartPoseId(a_startPoseId),
          EndPoseId(a_endPoseId),
          Length(a_clipALength + a_clipBLength),
          ClipALength(a_clipALength),
          ClipBLength(a_clipBLength),
          ClipIdA(a_clipIdA),
          ClipIdB(a_clipIdB)
    {
    }

    EComplexAnimType ComplexAnimType() const override { return EComplexAnimType::Composite; }
};

}  // namespace Orvo
