#pragma once
// What the animator-controller node needs of a state-machine animator. Main thread only.

#include <span>

#include "engine/animation/RootMotionDelta.h"
#include "engine/animation/Transform.h"

namespace engine
{

class Skeleton;

class IAnimatorController
{
public:
    virtual ~IAnimatorController() = default;

    // Advances the state machine by a_deltaTime seconds (already scaled by the speeds above the
    // node; 0 while paused). Runs in the prepare phase, pre-order like every node.
    virtual void PrepareFrame(float a_deltaTime) = 0;
    // Writes this pass's local pose (a_pose is empty when the pass has no skeleton, otherwise one
    // entry per joint, prefilled with the bind pose) and its root motion. Must not change the
    // structure of the graph it is evaluated in.
    virtual void Evaluate(const Skeleton* a_skeleton, std::span<Transform> a_pose,
                          RootMotionDelta& a_rootMotion) = 0;
};

}  // namespace engine
