/*
 * Adds each pass's motion and warp directly to a node's position and rotation, with no collision,
 * gravity or axis lock. OnCreate picks the node once and stores it as a handle, and the motion
 * methods reach it through RootTransform. A pass is applied on top of the node's current
 * placement, so the results accumulate from one pass to the next.
 */
#include "animation/rootmotion/RootMotionApplicatorTemplate.h"

#include "animation/core/OrvoAnimator.h"
#include "engine/scene/Node.h"

void RootMotionApplicatorTemplate::OnCreate()
{
    const Orvo::OrvoAnimator* animator = GetNode().GetComponent<Orvo::OrvoAnimator>();
    engine::Node* animationRoot = animator != nullptr ? animator->AnimationRoot() : nullptr;
    // The animator is read only here, so an animation root assigned to it later is not picked up.
    m_rootTransform.Reset(animationRoot != nullptr ? animationRoot : &GetNode());
}

engine::Node& RootMotionApplicatorTemplate::RootTransform() const
{
    engine::Node* root = m_rootTransform.Get();
    // The handle is empty before OnCreate has run, and this component's own node stands in.
    return root != nullptr ? *root : GetNode();
}

void RootMotionApplicatorTemplate::HandleRootMotion(const engine::Vec3& a_rootDelta,
                                                    const engine::Quat& a_rotationDelta,
                                                    const engine::Vec3& a_warp, const engine::Quat& a_warpRot,
                                                    float /*a_deltaTime*/)
{
    engine::Node& root = RootTransform();
    root.SetPosition(root.Position() + a_rootDelta + a_warp);
    root.SetRotation(root.Rotation() * (a_rotationDelta * a_warpRot));
}

void RootMotionApplicatorTemplate::HandleAngularErrorWarping(const engine::Quat& a_warpRot)
{
    engine::Node& root = RootTransform();
    root.SetRotation(root.Rotation() * a_warpRot);
}

void RootMotionApplicatorTemplate::SetPosition(const engine::Vec3& a_position)
{
    RootTransform().SetPosition(a_position);
}

void RootMotionApplicatorTemplate::SetRotation(const engine::Quat& a_rotation)
{
    RootTransform().SetRotation(a_rotation);
}

void RootMotionApplicatorTemplate::SetPositionAndRotation(const engine::Vec3& a_position,
                                                          const engine::Quat& a_rotation)
{
    GetNode().SetPositionAndRotation(a_position, a_rotation);
}
