#pragma once
// An optional outside component that keeps a procedural rig in step with the animator. No
// implementation ships with the game; a build without one is complete.

#include "engine/animation/AnimGraph.h"

namespace Orvo
{

class OrvoAnimator;

class IOrvoRiggingIntegration
{
public:
    virtual ~IOrvoRiggingIntegration() = default;

    // Once, after the animator's graph has been built and started.
    virtual void Initialize(engine::AnimGraph a_graph, OrvoAnimator& a_animator) = 0;
    // Before every phase 1 and when a loop blend begins.
    virtual void CacheTransforms() = 0;
    // Before a playback slot is cleared or filled and when a decaying slot is released.
    virtual void FixRigTransforms() = 0;

protected:
    IOrvoRiggingIntegration() = default;
    IOrvoRiggingIntegration(const IOrvoRiggingIntegration&) = default;
    IOrvoRiggingIntegration& operator=(const IOrvoRiggingIntegration&) = default;
};

}  // namespace Orvo
