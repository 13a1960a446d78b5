#pragma once
// How a chosen pose is entered.

#include <cstdint>

namespace Orvo
{

enum class ETransitionMethod : std::int32_t
{
    None = 0,   // the chosen pose replaces everything at once
    Blend = 1,  // the chosen pose is blended in over the match blend time
    // The chosen pose replaces everything at once (set up in slot 0 at full weight) and the
    // inertialization node decays the difference from the pose last shown over the match blend
    // time. The graph keeps its playback slots; there is no per-clip mixer layout.
    Inertialize = 2,
};

}  // namespace Orvo
