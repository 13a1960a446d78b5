#pragma once
// What a node learns about the pass that is preparing it.

namespace engine
{

struct AnimFrameInfo
{
    float passDeltaTime = 0.0f;  // seconds of the whole pass (unscaled)
    float deltaTime = 0.0f;      // this node's step: pass delta times the speeds on its path, 0 when paused
    float weight = 1.0f;         // product of the input weights from the pass's output node down to this node
};

}  // namespace engine
