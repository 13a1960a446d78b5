#pragma once
// Graph helpers shared by the animator's slot and layer code.

#include "engine/animation/AnimNode.h"

namespace Orvo
{

class PlayableUtils
{
public:
    // Disconnects and destroys, depth first, every valid input of the node, then the node
    // itself. An invalid node is left alone.
    static void DestroyPlayableRecursive(engine::AnimNode& a_playable);
};

}  // namespace Orvo
