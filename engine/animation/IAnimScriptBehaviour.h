#pragma once
// The behaviour of a script node. Main thread only.

#include "engine/animation/AnimFrameInfo.h"
#include "engine/animation/AnimNode.h"

namespace engine
{

class IAnimScriptBehaviour
{
public:
    virtual ~IAnimScriptBehaviour() = default;

    // Once per pass, after the node's own time has advanced and BEFORE any of its inputs is
    // prepared. It may change anything below the node (connect, disconnect, create and destroy
    // nodes, set times, speeds and weights); the inputs are read afresh afterwards, and nodes it
    // connects are prepared in the same pass. It must not destroy the graph's output node.
    virtual void OnPrepare(AnimNode a_node, const AnimFrameInfo& a_info) = 0;
};

}  // namespace engine
