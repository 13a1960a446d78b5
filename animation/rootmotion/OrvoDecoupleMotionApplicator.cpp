/*
 * Turns each root-motion pass into one combined move and turn, gives it to the controller or to
 * the root node, then steps the decoupler. OnCreate resolves the handles that the other methods
 * read. Relative motion picks its target through MovingController, which obeys the authored flag,
 * while absolute placement looks only at whether a controller exists. Both fall back to
 * RootTransform when they have no controller to use.
 */
#include "animation/rootmotion/OrvoDecoupleMotionApplicator.h"

#include "animation/rootmotion/OrvoAnimationDecoupler.h"
#include "animation/rootmotion/OrvoRootMotionApplicator.h"
#include "engine/scene/Node.h"

namespace Orvo
{

void OrvoDecoupleMotionApplicator::DescribeFields(engine::FieldList& a_fields)
{
    // Only the authored members are listed; the root and decoupler handles are filled in by
    // OnCreate.
    a_fields.Add("m_charController", &OrvoDecoupleMotionApplicator::m_charController);
    a_fields.Add("m_applyMovementToController", &OrvoDecoupleMotionApplicator::m_applyMovementToController);
}

void OrvoDecoupleMotionApplicator::OnCreate()
{
    engine::Node& node = GetNode();
    // A controller that is already set, by the scene or by the constructor, is kept and the search
    // is skipped.
    if (!m_charController.IsValid())
    {
        m_charController.Reset(node.GetComponentInChildren<OrvoGameplay::GenericControllerWrapper>());
    }
    if (OrvoGameplay::GenericControllerWrapper* controller = m_charController.Get())
    {
        m_decoupler.Reset(controller->GetNode().GetComponent<OrvoAnimationDecoupler>());
    }
    OrvoRootMotionApplicator::AdoptAnimationRoot(node, m_rootTransform, m_charController);
}

engine::Node& OrvoDecoupleMotionApplicator::RootTransform() const
{
    engine::Node* root = m_rootTransform.Get();
    return root != nullptr ? *root : GetNode();
}

OrvoGameplay::GenericControllerWrapper* OrvoDecoupleMotionApplicator::MovingController() const
{
    // With the flag off this is null even when a controller exists, so passes and warps then move
    // the root node.
    return m_applyMovementToController ? m_charController.Get() : nullptr;
}

void OrvoDecoupleMotionApplicator::HandleRootMotion(const engine::Vec3& a_rootDelta,
                                                    const engine::Quat& a_rootRotDelta,
                                                    const engine::Vec3& a_warp, const engine::Quat& a_warpRot,
                                                    float a_deltaTime)
{
    // Quaternion products do not commute: the warp stays on the right of the pass's turn, and the
    // combined turn on the right of the current rotation. Swapping factors changes the result
    // whenever the axes differ.
    const engine::Quat rotation = a_rootRotDelta * a_warpRot;
    const engine::Vec3 move = a_rootDelta + a_warp;
    if (OrvoGameplay::GenericControllerWrapper* controller = MovingController())
    {
        controller->MoveAndRotate(move, rotation);
    }
    else
    {
        engine::Node& root = RootTransform();
        root.SetPositionAndRotation(root.Position() + move, root.Rotation() * rotation);
    }
    // Runs after the motion has been applied, whichever branch took it, so the decoupler steps
    // against the character's new placement.
    if (OrvoAnimationDecoupler* decoupler = m_decoupler.Get())
    {
        decoupler->UpdatePhase1(a_deltaTime);
    }
}

void OrvoDecoupleMotionApplicator::HandleAngularErrorWarping(const engine::Quat& a_warpRot)
{
    if (OrvoGameplay::GenericControllerWrapper* controller = MovingController())
    {
        controller->Rotate(a_warpRot);
        return;
    }
    engine::Node& root = RootTransform();
    root.SetRotation(root.Rotation() * a_warpRot.Normalized());
}

void OrvoDecoupleMotionApplicator::SetPosition(const engine::Vec3& a_position)
{
    // The flag is not consulted here: with it off, a pass moves the root node but a placement
    // still goes to the controller.
    if (OrvoGameplay::GenericControllerWrapper* controller = m_charController.Get())
    {
        controller->SetPosition(a_position);
        return;
    }
    RootTransform().SetPosition(a_position);
}

void OrvoDecoupleMotionApplicator::SetRotation(const engine::Quat& a_rotation)
{
    if (OrvoGameplay::GenericControllerWrapper* controller = m_charController.Get())
    {
        controller->SetRotation(a_rotation);
        return;
    }
    RootTransform().SetRotation(a_rotation);
}

void OrvoDecoupleMotionApplicator::SetPositionAndRotation(const engine::Vec3& a_position,
                                                          const engine::Quat& a_rotation)
{
    if (OrvoGameplay::GenericControllerWrapper* controller = m_charController.Get())
    {
        controller->SetPositionAndRotation(a_position, a_rotation);
        return;
    }
    RootTransform().SetPositionAndRotation(a_position, a_rotation);
}

}  // namespace Orvo
