#pragma once
// The character controller as the root-motion code sees it. Implementations wrap a concrete
// controller (CapsuleControllerWrapper wraps the engine's capsule controller).

#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"

namespace OrvoGameplay
{

class GenericControllerWrapper : public engine::Component
{
public:
    virtual bool IsGrounded() const = 0;
    // World space, metres per second: the velocity of the last move.
    virtual engine::Vec3 Velocity() const = 0;
    virtual bool CollisionEnabled() const = 0;
    virtual void SetCollisionEnabled(bool a_enabled) = 0;
    // Moves by a world-space offset.
    virtual void Move(const engine::Vec3& a_move) = 0;
    // Turns by a delta (rotation = rotation * a_rotDelta), then moves.
    virtual void MoveAndRotate(const engine::Vec3& a_move, const engine::Quat& a_rotDelta) = 0;
    virtual void Rotate(const engine::Quat& a_rotDelta) = 0;
    // Metres.
    virtual float MaxStepHeight() const = 0;
    virtual float Height() const = 0;
    virtual float Radius() const = 0;
    // Absolute placement without a collision test.
    virtual void SetPosition(const engine::Vec3& a_position) = 0;
    virtual void SetRotation(const engine::Quat& a_rotation) = 0;
    virtual void SetPositionAndRotation(const engine::Vec3& a_position, const engine::Quat& a_rotation) = 0;
    virtual engine::Vec3 GetCachedMoveDelta() const = 0;
    virtual engine::Quat GetCachedRotDelta() const = 0;
};

}  // namespace OrvoGameplay
