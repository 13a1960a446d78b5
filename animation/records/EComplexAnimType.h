#pragma once
// The kind an animation record reports; numbered differently from EOrvoAnimtype.

#include <cstdint>

namespace Orvo
{

enum class EComplexAnimType : std::int32_t
{
    Clip = 0,
    Composite = 1,
    Sequence = 2,
    BlendSpace1D = 3,
    BlendSpace2D = 4,
    IdleSet = 5,
    BlendClip = 6,
};

}  // namespace Orvo
