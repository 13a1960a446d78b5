#pragma once
// Kinds of mixing-graph nodes and how a script node passes its inputs on.

#include <cstdint>

namespace engine
{

enum class EAnimNodeType : std::int32_t
{
    None = 0,        // an invalid handle
    Clip = 1,        // samples one clip
    Mixer = 2,       // blends its inputs by weight
    LayerMixer = 3,  // applies its inputs in order as (masked, optionally additive) layers
    Script = 4,      // runs a behaviour before its inputs are prepared
    Controller = 5,  // the state-machine animator's output
    PoseJob = 6,     // runs a per-bone job on its input stream
};

enum class ETraversalMode : std::int32_t
{
    Mix = 0,          // inputs blended like a mixer without normalisation
    PassThrough = 1,  // the output is input 0's, whatever its weight
};

// Where a graph's time comes from when an animation component plays it.
enum class EGraphTimeMode : std::int32_t
{
    GameTime = 0,  // the component's frame or physics delta
    Manual = 1,    // only explicit Evaluate calls advance it
};

}  // namespace engine
