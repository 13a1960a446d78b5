#pragma once
// GenericControllerWrapper over the engine's capsule controller on the same node.
//
// The controller is found on creation (its overlap recovery is switched on). Whenever the
// wrapper is enabled or disabled the capsule's collider is switched on; CollisionEnabled
// switches it off and on. Without collision, moves are plain translations through geometry.
// A wrapper whose node has no capsule controller moves its own node directly.

#include "animation/rootmotion/GenericControllerWrapper.h"
#include "engine/scene/Handle.h"

namespace engine
{
class CapsuleController;
class FieldList;
}  // namespace engine

namespace OrvoGameplay
{

class CapsuleControllerWrapper : public GenericControllerWrapper
{
public:
    bool IsGrounded() const override;
    engine::Vec3 Velocity() const override;
    bool CollisionEnabled() const override { return m_enableCollision; }
    // Switches the capsule's collider when the value changes, then stores it.
    void SetCollisionEnabled(bool a_enabled) override;
    // With collision: the capsule's collide-and-slide move; without: a plain world translation.
    void Move(const engine::Vec3& a_move) override;
    void MoveAndRotate(const engine::Vec3& a_move, const engine::Quat& a_rotDelta) override;
    void Rotate(const engine::Quat& a_rotDelta) override;
    float MaxStepHeight() const override;
    float Height() const override;
    float Radius() const override;
    // These set the wrapper's own node directly, without a collision test.
    void SetPosition(const engine::Vec3& a_position) override;
    void SetRotation(const engine::Quat& a_rotation) override;
    void SetPositionAndRotation(const engine::Vec3& a_position, const engine::Quat& a_rotation) override;
    engine::Vec3 GetCachedMoveDelta() const override { return engine::Vec3::Zero(); }
    engine::Quat GetCachedRotDelta() const override { return engine::Quat::Identity(); }

    engine::CapsuleController* CharacterController() const { return m_characterController.Get(); }

    static void DescribeFields(engine::FieldList& a_fields);

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void SwitchColliderOn();
    // The capsule's node, or the wrapper's own when there is no capsule.
    engine::Node& MovedNode() const;

    engine::Handle<engine::CapsuleController> m_characterController;
    bool m_enableCollision = true;
};

}  // namespace OrvoGameplay
