/*
 * Lets the controller and the visible model move apart and joins them again under a distance
 * limit. UpdatePhase1 stores the model's world pose and raises the movement callback; UpdatePhase2
 * then rebuilds the model's pose from that stored pose and the controller's new position. Three
 * engine callbacks can run phase 2, and the two fixed-update flags let only one of them act. Phase
 * 1 has to come first, or phase 2 works from an older pose. The movement logic can get its move
 * from the blending and gravity methods, the latter keeping its falling speed between calls.
 */
#include "animation/rootmotion/OrvoAnimationDecoupler.h"

#include <cmath>

#include "animation/core/OrvoAnimator.h"
#include "animation/rootmotion/ILongitudinalWarper.h"
#include "animation/rootmotion/OrvoRootMotionApplicator.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/scene/Node.h"

namespace Orvo
{

void OrvoAnimationDecoupler::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("m_maxDecouple", &OrvoAnimationDecoupler::m_maxDecouple);
    a_fields.Add("m_decoupleMode", &OrvoAnimationDecoupler::m_decoupleMode);
    a_fields.Add("m_rootMotionOverride", &OrvoAnimationDecoupler::m_rootMotionOverride);
    a_fields.Add("p_rootMotionOnNoInput", &OrvoAnimationDecoupler::p_rootMotionOnNoInput);
    a_fields.Add("p_useRootMotionBlending", &OrvoAnimationDecoupler::p_useRootMotionBlending);
    a_fields.Add("p_minAngleToBlendRootMotion", &OrvoAnimationDecoupler::p_minAngleToBlendRootMotion);
    a_fields.Add("p_rootMotionPercent", &OrvoAnimationDecoupler::p_rootMotionPercent);
    a_fields.Add("p_rootMotionCurve", &OrvoAnimationDecoupler::p_rootMotionCurve);
    a_fields.Add("m_enableGravity", &OrvoAnimationDecoupler::m_enableGravity);
    a_fields.Add("m_fixedUpdateController", &OrvoAnimationDecoupler::m_fixedUpdateController);
}

// m_setUp becomes true only at the very end, so each early return leaves both phases inert. A
// missing controller wrapper is not an error here: the handle only serves the ControllerWrapper
// accessor, and the phases use this node's transform instead.
void OrvoAnimationDecoupler::OnStart()
{
    // A NaN limit would never clamp; a negative one is taken as its size.
    m_maxDecouple = std::isnan(m_maxDecouple) ? 0.0f : engine::Clamp(std::fabs(m_maxDecouple), 0.0f, engine::k_floatMax);
    engine::Node& node = GetNode();
    m_controllerWrapper.Reset(node.GetComponent<OrvoGameplay::GenericControllerWrapper>());

    OrvoAnimator* animator = node.GetComponentInChildren<OrvoAnimator>();
    if (animator == nullptr)
    {
        engine::Log::Error(k_noAnimatorError);
        SetEnabled(false);
        return;
    }
    m_orvoAnimator.Reset(animator);
    m_modelTransform.Reset(&animator->GetNode());
    // The component beside the animator is preferred because that node is the model being moved;
    // the search from this node downwards is only the fallback.
    engine::AnimationComponent* animation = animator->GetNode().GetComponent<engine::AnimationComponent>();
    if (animation == nullptr)
    {
        animation = node.GetComponentInChildren<engine::AnimationComponent>();
    }
    if (animation == nullptr)
    {
        engine::Log::Error(k_noAnimationComponentError);
        SetEnabled(false);
        return;
    }
    m_animator.Reset(animation);
    // Sampled once, so a later change of the component's update mode does not move phase 2 to
    // another callback.
    m_fixedUpdate = animation->UpdateMode() == engine::EAnimatorUpdateMode::PhysicsStep;
    // Starting from the model's real pose keeps a phase 2 that runs before the first phase 1 from
    // using the members' default values.
    m_modelPos = m_modelTransform->Position();
    m_modelRot = m_modelTransform->Rotation();
    m_setUp = true;
}

void OrvoAnimationDecoupler::UpdatePhase1(float a_deltaTime)
{
    engine::Node* model = m_modelTransform.Get();
    if (!m_setUp || !IsEnabled() || model == nullptr)
    {
        return;
    }
    // The pose must be read before the callback. Moving the controller carries the child model
    // along, and a later reading would take that shift for animation motion.
    m_modelPos = model->Position();
    m_modelRot = model->Rotation();
    m_onUpdateMoveLogic.Invoke(a_deltaTime);
}

void OrvoAnimationDecoupler::UpdatePhase2()
{
    engine::Node* model = m_modelTransform.Get();
    if (!m_setUp || model == nullptr)
    {
        return;
    }
    const engine::Vec3 controller = GetNode().Position();
    // The model keeps where the animation put it horizontally but stands at the controller's
    // height, so a stepped or falling controller carries it up and down.
    engine::Vec3 position(m_modelPos.x, controller.y, m_modelPos.z);
    // Both points share the controller's height, so the offset is horizontal and the limit ignores
    // vertical distance. With a limit of 0.3 m, an offset of (0.3, 0, 0.4), 0.5 m long, is
    // shortened to (0.18, 0, 0.24). A zero offset never passes the strict test, so Normalized is
    // not asked for a direction that does not exist.
    const engine::Vec3 offset = position - controller;
    if (offset.SqrLength() > m_maxDecouple * m_maxDecouple)
    {
        position = controller + offset.Normalized() * m_maxDecouple;
    }
    engine::Quat rotation = m_modelRot;
    // The mode is applied after the limit, so the two position-locking modes discard the limited
    // position and put the model exactly on the controller.
    switch (m_decoupleMode)
    {
        case EDecoupleMode::LockRotation:
            rotation = GetNode().Rotation();
            break;
        case EDecoupleMode::LockPosition:
            position = controller;
            break;
        case EDecoupleMode::LockAll:
            position = controller;
            rotation = GetNode().Rotation();
            break;
        case EDecoupleMode::Decoupled:
            break;
    }
    model->SetPositionAndRotation(position, rotation);
}

void OrvoAnimationDecoupler::OnPhysicsStep()
{
    if (m_fixedUpdate)
    {
        UpdatePhase2();
    }
}

void OrvoAnimationDecoupler::OnUpdate()
{
    if (!m_fixedUpdate && m_fixedUpdateController)
    {
        UpdatePhase2();
    }
}

void OrvoAnimationDecoupler::OnAfterAnimation()
{
    if (!m_fixedUpdate && !m_fixedUpdateController)
    {
        UpdatePhase2();
    }
}

engine::Vec3 OrvoAnimationDecoupler::AnimationDeltaPosition() const
{
    const engine::AnimationComponent* animation = m_animator.Get();
    return animation != nullptr ? animation->RootDeltaPosition() : engine::Vec3::Zero();
}

float OrvoAnimationDecoupler::AnimationDeltaYaw() const
{
    const engine::AnimationComponent* animation = m_animator.Get();
    // Signed: a small turn to the left is a few degrees below zero, not nearly 360, so that
    // blending it with the requested turn and scaling it stay small.
    return animation != nullptr ? engine::WrapAngle180(animation->RootDeltaRotation().EulerAngles().y) : 0.0f;
}

// The sources are tried in order. The override returns the animation's move and yaw at once,
// without the stride scale below. Without input, p_rootMotionOnNoInput swaps in the animation's
// move but keeps the requested yaw. Otherwise blending, if enabled, mixes both by the angle
// between the model's forward and the requested move.
std::pair<engine::Vec3, float> OrvoAnimationDecoupler::CalculateRootMotionBlending(const engine::Vec3& a_moveDelta,
                                                                                   float a_rotDelta, bool a_hasInput)
{
    if (m_rootMotionOverride)
    {
        return {AnimationDeltaPosition(), AnimationDeltaYaw()};
    }
    engine::Vec3 move = a_moveDelta;
    float rot = a_rotDelta;
    if (!a_hasInput && p_rootMotionOnNoInput)
    {
        move = AnimationDeltaPosition();
    }
    else if (p_useRootMotionBlending)
    {
        const engine::Node* model = m_modelTransform.Get();
        const float length = a_moveDelta.Length();
        // No direction to compare with: no angle, so no blending.
        const float angle = model != nullptr && length > 0.0f
                                ? engine::Angle(model->Forward(), a_moveDelta / length)
                                : 0.0f;
        if (angle > p_minAngleToBlendRootMotion)
        {
            // Maps the range from the minimum angle to 180 degrees onto 0 to 1. With a minimum of
            // 15, an angle of 97.5 gives 82.5 / 165 = 0.5; a curve value of 0.5 there and a
            // percentage of 0.75 make the weight 0.375.
            const float along = (angle - p_minAngleToBlendRootMotion) / (180.0f - p_minAngleToBlendRootMotion);
            // The clamp keeps a curve or percentage above one from pushing the result past the
            // animation's own motion.
            const float weight = engine::Clamp01(p_rootMotionCurve.Evaluate(along) * p_rootMotionPercent);
            move = move + (AnimationDeltaPosition() - move) * weight;
            rot = rot + (AnimationDeltaYaw() - rot) * weight;
        }
    }
    const OrvoAnimator* animator = m_orvoAnimator.Get();
    // AnimationDeltaPosition reads the engine's unscaled motion, so the warper's factor has to be
    // applied here. It scales the whole blended move, the requested part included, and leaves the
    // yaw alone.
    if (animator != nullptr && animator->LongErrorWarpType() == ELongitudinalErrorWarp::Stride)
    {
        if (ILongitudinalWarper* warper = animator->LongitudinalWarper())
        {
            move = move * warper->RootMotionScale();
        }
    }
    return {move, rot};
}

float OrvoAnimationDecoupler::CalculateGravityMoveDelta(float a_deltaTime)
{
    // The speed is updated before it is used. With a gravity of -10 and steps of 0.1 s from rest,
    // the speeds are -1 and -2 and the moves -0.1 and -0.2 m. Switching gravity off zeroes the
    // speed, so switching it on again starts from rest.
    m_verticalSpeed = m_enableGravity ? m_verticalSpeed + OrvoRootMotionApplicator::GravityY(GetWorld()) * a_deltaTime
                                      : 0.0f;
    return m_verticalSpeed * a_deltaTime;
}

}  // namespace Orvo
