#pragma once
// State of one playback slot.

#include <cstdint>

namespace Orvo
{

enum class EBlendStatus : std::int32_t
{
    None = 0,      // free
    Chosen = 1,    // holds the most recently chosen pose, blending in
    Dominant = 2,  // carries the most weight
    Decaying = 3,  // blending out
};

}  // namespace Orvo
