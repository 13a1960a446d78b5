/*
 * Applies root motion through an enabled controller, or straight to the root node when there is
 * none. OnCreate settles both targets once, and its second half, AdoptAnimationRoot, is static so
 * that OrvoDecoupleMotionApplicator can run the same steps. A pass combines the animation's delta
 * with the warp, then applies the rotation-only switch, the axis lock and gravity in that order.
 * ActiveController is asked again on each call, so enabling or disabling the controller takes
 * effect at the next one.
 */
#include "animation/rootmotion/OrvoRootMotionApplicator.h"

#include "animation/core/OrvoAnimator.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace Orvo
{
namespace
{
// What PhysicsWorld starts with; used when the scene has no physics at all.
constexpr float k_defaultGravityY = -9.81f;
}  // namespace

void OrvoRootMotionApplicator::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("m_charController", &OrvoRootMotionApplicator::m_charController);
    a_fields.Add("m_enableGravity", &OrvoRootMotionApplicator::m_enableGravity);
    a_fields.Add("m_rotationOnly", &OrvoRootMotionApplicator::m_rotationOnly);
    a_fields.Add("m_axisLock", &OrvoRootMotionApplicator::m_axisLock);
}

void OrvoRootMotionApplicator::OnCreate()
{
    engine::Node& node = GetNode();
    if (!m_charController.IsValid())
    {
        m_charController.Reset(node.GetComponentInChildren<OrvoGameplay::GenericControllerWrapper>());
    }
    AdoptAnimationRoot(node, m_rootTransform, m_charController);
}

// Both handles belong to the caller and are changed in place. The caller does its own controller
// search first, because a controller that is already valid is left alone here. Without an
// animator, or with one that has no animation root, a_node becomes the moved node and no further
// search is made.
void OrvoRootMotionApplicator::AdoptAnimationRoot(
    engine::Node& a_node, engine::Handle<engine::Node>& a_rootTransform,
    engine::Handle<OrvoGameplay::GenericControllerWrapper>& a_controller)
{
    const OrvoAnimator* animator = a_node.GetComponent<OrvoAnimator>();
    engine::Node* animationRoot = animator != nullptr ? animator->AnimationRoot() : nullptr;
    if (animationRoot != nullptr)
    {
        a_rootTransform.Reset(animationRoot);
        if (!a_controller.IsValid())
        {
            a_controller.Reset(animationRoot->GetComponent<OrvoGameplay::GenericControllerWrapper>());
        }
    }
    else
    {
        a_rootTransform.Reset(&a_node);
    }
    // Tested after both branches, so one check covers a failed search on the animation root as
    // well as the case without a root.
    if (!a_controller.IsValid())
    {
        engine::Log::Warning(k_noControllerWarning);
    }
}

engine::Node& OrvoRootMotionApplicator::RootTransform() const
{
    // A destroyed animation root leaves the applicator's own node to move.
    engine::Node* root = m_rootTransform.Get();
    return root != nullptr ? *root : GetNode();
}

OrvoGameplay::GenericControllerWrapper* OrvoRootMotionApplicator::ActiveController() const
{
    OrvoGameplay::GenericControllerWrapper* controller = m_charController.Get();
    // A disabled controller counts as absent, so the motion goes to the root node until it is
    // enabled again.
    return controller != nullptr && controller->IsEnabled() ? controller : nullptr;
}

float OrvoRootMotionApplicator::GravityY(const engine::World& a_world)
{
    const engine::PhysicsWorld* physics = engine::PhysicsWorld::Of(a_world);
    return physics != nullptr ? physics->Gravity().y : k_defaultGravityY;
}

void OrvoRootMotionApplicator::HandleRootMotion(const engine::Vec3& a_rootDelta,
                                                const engine::Quat& a_rootRotDelta,
                                                const engine::Vec3& a_warp, const engine::Quat& a_warpRot,
                                                float a_deltaTime)
{
    const engine::Quat rotation = a_rootRotDelta * a_warpRot;
    OrvoGameplay::GenericControllerWrapper* controller = ActiveController();
    // Returns before any positional work: the delta, the warp offset and gravity are all dropped,
    // while the warp's turn is kept as part of the rotation.
    if (m_rotationOnly)
    {
        if (controller != nullptr)
        {
            controller->Rotate(rotation);
        }
        else
        {
            engine::Node& root = RootTransform();
            root.SetRotation(root.Rotation() * rotation);
        }
        return;
    }

    // The lock scales the warp as well as the animation. A delta of (0.1, 0.02, 0.3) plus a warp
    // of (0, 0, 0.1) under a lock of (1, 0, 1) gives (0.1, 0, 0.4).
    engine::Vec3 move = engine::Scale(a_rootDelta + a_warp, m_axisLock);
    if (controller != nullptr)
    {
        // Gravity overwrites y after the lock has been applied, so a y lock of 0 does not stop the
        // fall. With a velocity of -1 m/s, gravity of -9.81 and a step of 0.02 s, the speed
        // becomes -1.1962 m/s and the move about -0.0239 m.
        if (m_enableGravity)
        {
            // The fall accumulates through the controller's own velocity.
            move.y = (controller->Velocity().y + GravityY(GetWorld()) * a_deltaTime) * a_deltaTime;
        }
        controller->MoveAndRotate(move, rotation);
        return;
    }
    // With gravity of -9.81 and a step of 0.02 s this is about -0.0039 m in each pass, however
    // long the fall has lasted.
    if (m_enableGravity)
    {
        // Without a controller there is no velocity to carry over: one pass's worth each pass.
        move.y = GravityY(GetWorld()) * a_deltaTime * a_deltaTime;
    }
    engine::Node& root = RootTransform();
    root.Translate(move);
    root.SetRotation(root.Rotation() * rotation);
}

void OrvoRootMotionApplicator::HandleAngularErrorWarping(const engine::Quat& a_warpRot)
{
    // Here a disabled controller still takes the turn: turning cannot collide.
    if (OrvoGameplay::GenericControllerWrapper* controller = m_charController.Get())
    {
        controller->Rotate(a_warpRot);
        return;
    }
    engine::Node& root = RootTransform();
    // The warp is normalized first so that a length other than 1 does not carry into the root's
    // stored rotation.
    root.SetRotation(root.Rotation() * a_warpRot.Normalized());
}

void OrvoRootMotionApplicator::SetPosition(const engine::Vec3& a_position)
{
    if (OrvoGameplay::GenericControllerWrapper* controller = ActiveController())
    {
        // Move takes an offset, so the target is turned into one: with the root at (1, 0, 0) and a
        // target of (3, 0, 0), the controller is asked to move (2, 0, 0). An obstacle can leave
        // the character short of the target.
        controller->Move(a_position - RootTransform().Position());
        return;
    }
    RootTransform().SetPosition(a_position);
}

void OrvoRootMotionApplicator::SetRotation(const engine::Quat& a_rotation)
{
    if (OrvoGameplay::GenericControllerWrapper* controller = ActiveController())
    {
        controller->SetRotation(a_rotation);
        return;
    }
    RootTransform().SetRotation(a_rotation);
}

void OrvoRootMotionApplicator::SetPositionAndRotation(const engine::Vec3& a_position,
                                                      const engine::Quat& a_rotation)
{
    if (OrvoGameplay::GenericControllerWrapper* controller = ActiveController())
    {
        controller->Move(a_position - RootTransform().Position());
        controller->SetRotation(a_rotation);
        return;
    }
    RootTransform().SetPositionAndRotation(a_position, a_rotation);
}

}  // namespace Orvo
