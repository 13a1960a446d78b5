#pragma once
// Receives the animator's root motion after each animation pass and moves the character.

#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"

namespace Orvo
{

class IOrvoRootMotion
{
public:
    virtual ~IOrvoRootMotion() = default;

    // One pass of root motion. a_rootDelta is this pass's positional delta (world space,
    // metres) and a_rootRotDelta its rotation delta; a_warp and a_warpRot are the extra offset
    // and rotation of the trajectory or event warping for this pass.
    virtual void HandleRootMotion(const engine::Vec3& a_rootDelta, const engine::Quat& a_rootRotDelta,
                                  const engine::Vec3& a_warp, const engine::Quat& a_warpRot,
                                  float a_deltaTime) = 0;
    // An extra rotation only (the animation's own motion is dropped).
    virtual void HandleAngularErrorWarping(const engine::Quat& a_warpRot) = 0;
    // Absolute placement, world space.
    virtual void SetPosition(const engine::Vec3& a_position) = 0;
    virtual void SetRotation(const engine::Quat& a_rotation) = 0;
    virtual void SetPositionAndRotation(const engine::Vec3& a_position, const engine::Quat& a_rotation) = 0;
};

}  // namespace Orvo
