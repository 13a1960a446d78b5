#pragma once
// Inputs and outputs of one evaluation of a mixing graph.

#include <span>

#include "engine/animation/RootMotionDelta.h"
#include "engine/animation/Transform.h"

namespace engine
{

class Skeleton;

struct AnimPass
{
    // In: the skeleton to produce a pose for; null evaluates times and root motion only.
    const Skeleton* skeleton = nullptr;
    // In (optional): the joints' current scene local transforms, for pose-job nodes. When its size
    // is not the skeleton's joint count the bind pose stands in.
    std::span<const Transform> scenePose;
    // Out: the blended local pose; must hold skeleton->JointCount() entries (ignored without a
    // skeleton).
    std::span<Transform> pose;
    // Out: root motion of the pass, in the character's frame at the start of the pass.
    RootMotionDelta rootMotion;
};

}  // namespace engine
