/*
 * Moves a character through its capsule controller or, when collision is off or there is no
 * controller, by shifting the node directly. OnCreate looks the controller up once and keeps a
 * handle, which the other methods resolve on each use with a fallback for when it is empty.
 * Relative motion goes to the node given by MovedNode, while the absolute setters write to the
 * wrapper's own node.
 */
#include "animation/rootmotion/CapsuleControllerWrapper.h"

#include "engine/physics/CapsuleController.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Node.h"

namespace OrvoGameplay
{

void CapsuleControllerWrapper::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("m_enableCollision", &CapsuleControllerWrapper::m_enableCollision);
}

void CapsuleControllerWrapper::OnCreate()
{
    m_characterController.Reset(GetNode().GetComponent<engine::CapsuleController>());
    if (engine::CapsuleController* controller = m_characterController.Get())
    {
        controller->SetOverlapRecovery(true);
    }
}

// The collider is switched on whichever way the wrapper's own enabled state goes: a disabled
// wrapper must not leave the character without collision.
void CapsuleControllerWrapper::OnEnable()
{
    SwitchColliderOn();
}
void CapsuleControllerWrapper::OnDisable()
{
    SwitchColliderOn();
}

void CapsuleControllerWrapper::SwitchColliderOn()
{
    if (engine::CapsuleController* controller = m_characterController.Get())
    {
        controller->SetEnabled(true);
    }
}

// Move and Rotate share this choice, so a step and a turn land on the same node.
engine::Node& CapsuleControllerWrapper::MovedNode() const
{
    const engine::CapsuleController* controller = m_characterController.Get();
    return controller != nullptr ? controller->GetNode() : GetNode();
}

// Without a controller the character counts as not grounded.
bool CapsuleControllerWrapper::IsGrounded() const
{
    const engine::CapsuleController* controller = m_characterController.Get();
    return controller != nullptr && controller->IsGrounded();
}

engine::Vec3 CapsuleControllerWrapper::Velocity() const
{
    const engine::CapsuleController* controller = m_characterController.Get();
    return controller != nullptr ? controller->Velocity() : engine::Vec3::Zero();
}

void CapsuleControllerWrapper::SetCollisionEnabled(bool a_enabled)
{
    engine::CapsuleController* controller = m_characterController.Get();
    // The controller is touched only on a change, but the flag is stored either way, so it is kept
    // even with no controller.
    if (a_enabled != m_enableCollision && controller != nullptr)
    {
        controller->SetEnabled(a_enabled);
    }
    m_enableCollision = a_enabled;
}

void CapsuleControllerWrapper::Move(const engine::Vec3& a_move)
{
    engine::CapsuleController* controller = m_characterController.Get();
    // Returning after the controller's move keeps the step from being added a second time below.
    if (m_enableCollision && controller != nullptr)
    {
        controller->Move(a_move);
        return;
    }
    engine::Node& node = MovedNode();
    // The step is added in full here, with no collision test to shorten it.
    node.SetPosition(node.Position() + a_move);
}

void CapsuleControllerWrapper::MoveAndRotate(const engine::Vec3& a_move, const engine::Quat& a_rotDelta)
{
    // The move is passed on as given; the rotation made first does not turn it.
    Rotate(a_rotDelta);
    Move(a_move);
}

void CapsuleControllerWrapper::Rotate(const engine::Quat& a_rotDelta)
{
    engine::Node& node = MovedNode();
    // Multiplying on the right applies the turn in the node's own frame, so a yaw on a tilted node
    // goes about its tilted up axis.
    node.SetRotation(node.Rotation() * a_rotDelta);
}

// Like Height and Radius, gives zero without a controller, so callers should not divide by it
// unchecked.
float CapsuleControllerWrapper::MaxStepHeight() const
{
    const engine::CapsuleController* controller = m_characterController.Get();
    return controller != nullptr ? controller->StepOffset() : 0.0f;
}

float CapsuleControllerWrapper::Height() const
{
    const engine::CapsuleController* controller = m_characterController.Get();
    return controller != nullptr ? controller->Height() : 0.0f;
}

float CapsuleControllerWrapper::Radius() const
{
    const engine::CapsuleController* controller = m_characterController.Get();
    return controller != nullptr ? controller->Radius() : 0.0f;
}

// Places the node directly, whatever the collision flag says, and does not go through the
// controller's Move.
void CapsuleControllerWrapper::SetPosition(const engine::Vec3& a_position)
{
    GetNode().SetPosition(a_position);
}

void CapsuleControllerWrapper::SetRotation(const engine::Quat& a_rotation)
{
    GetNode().SetRotation(a_rotation);
}

void CapsuleControllerWrapper::SetPositionAndRotation(const engine::Vec3& a_position,
                                                      const engine::Quat& a_rotation)
{
    GetNode().SetPositionAndRotation(a_position, a_rotation);
}

}  // namespace OrvoGameplay
