#pragma once
// How an animation event ends.

#include <cstdint>

namespace Orvo
{

enum class EOrvoEventType : std::int32_t
{
    Standard = 0,
    Loop = 1,
    Sequence = 2,
};

}  // namespace Orvo
