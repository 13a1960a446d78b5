// OrvoAnimator: root-motion delivery and trajectory-error warping.

#include <cmath>

#include "animation/core/OrvoAnimator.h"
#include "animation/records/Tags.h"
#include "animation/rootmotion/ILongitudinalWarper.h"
#include "animation/rootmotion/IOrvoRootMotion.h"
#include "animation/rootmotion/OrvoRootMotionApplicator.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/scene/Node.h"

namespace Orvo
{
namespace
{
constexpr float k_deg2Rad = 0.017453292f;

// Non-negative and finite-or-largest; a NaN would poison every later correction.
float NonNegative(float a_value)
{
    // NaN is tested first because every ordered comparison with it is false, so a clamp built on
    // comparisons could let it through. Infinity becomes the largest float and negative values
    // become 0.
    return std::isnan(a_value) ? 0.0f : engine::Clamp(a_value, 0.0f, engine::k_floatMax);
}
}  // namespace

// An applicator already on this node is kept whatever the mode. Only the two applicator modes add
// one when none is found; in mode On without one, DeliverRootMotion moves the animation root or
// this node itself.
void OrvoAnimator::FindRootMotionApplicator()
{
    m_rootMotion.Reset(GetNode().GetComponent<IOrvoRootMotion>());
    if (m_rootMotion.IsValid() ||
        (m_rootMotionMode != EOrvoRootMotion::RootMotionApplicator &&
         m_rootMotionMode != EOrvoRootMotion::RootMotionApplicator_AngularErrorWarpingOnly))
    {
        return;
    }
    m_rootMotion.Reset(&GetNode().AddComponent<OrvoRootMotionApplicator>());
    engine::Log::Warning(
        "OrvoAnimator: Initialize - Root Motion is set to use a root motion applicator but a root motion "
        "applicator cannot be found. A basic root motion applicator has been added at runtime.");
}

// Stride mode falls back to None when nothing can receive the scale, while Speed mode needs no
// warper and stays. SetLongitudinalErrorWarping does not repeat this check, so users of the warper
// still have to test for null.
void OrvoAnimator::FindLongitudinalWarper()
{
    m_longErrorWarper.Reset(GetNode().GetComponentInChildren<ILongitudinalWarper>());
    if (!m_longErrorWarper.IsValid() && m_longErrorWarpType == ELongitudinalErrorWarp::Stride)
    {
        m_longErrorWarpType = ELongitudinalErrorWarp::None;
    }
}

IOrvoRootMotion* OrvoAnimator::RootMotionApplicator() const
{
    return m_rootMotion.Get();
}

ILongitudinalWarper* OrvoAnimator::LongitudinalWarper() const
{
    return m_longErrorWarper.Get();
}

void OrvoAnimator::SetAngularErrorWarping(EAngularErrorWarp a_type, EAngularErrorWarpMethod a_method,
                                          float a_compensationRate, float a_distThreshold,
                                          float a_angleThreshold)
{
    m_angularWarpType = a_type;
    // Switching off ignores the other arguments and leaves the earlier method, rate and thresholds
    // in place.
    if (a_type == EAngularErrorWarp::Off)
    {
        return;
    }
    m_angularWarpMethod = a_method;
    m_angularErrorWarpRate = NonNegative(a_compensationRate);
    m_angularErrorWarpThreshold = NonNegative(a_distThreshold);
    m_angularErrorWarpAngleThreshold = NonNegative(a_angleThreshold);
}

void OrvoAnimator::SetLongitudinalErrorWarping(ELongitudinalErrorWarp a_type, engine::Vec2 a_speedWarpLimits)
{
    m_longErrorWarpType = a_type;
    m_speedWarpLimits = a_speedWarpLimits;
}

// Gates the correction by pose tag and by root speed. The velocity comes from m_rootMotionPass, so
// the current pass must be stored before this is called. Comparing squares is valid because the
// setter keeps the threshold non-negative; a threshold of 0 lets even a motionless pass through.
bool OrvoAnimator::CanPerformTrajectoryErrorAngularWarping() const
{
    if (Tags::HasTags(m_curInterpolatedPose.GenericTags, EGenericTags::DisableWarp_TrajLat))
    {
        return false;
    }
    return m_rootMotionPass.Velocity.SqrLength() >= m_angularErrorWarpThreshold * m_angularErrorWarpThreshold;
}

// Returns this pass's corrective turn about the up axis: the angle from the chosen heading to the
// last goal point, less the animation's own turn, limited by the rate. DeliverRootMotion calls it
// only for type On; External is accepted too, so another caller can obtain the correction in that
// mode.
engine::Quat OrvoAnimator::ApplyTrajectoryErrorAngularWarping(const engine::Quat& a_deltaRot,
                                                              float a_deltaTime)
{
    // Before set-up there is no goal to turn towards.
    if (m_desiredGoal.empty())
    {
        return engine::Quat::Identity();
    }
    const std::size_t last = m_desiredGoal.size() - 1;
    engine::Vec3 from = engine::Vec3::Forward();
    engine::Vec3 to = m_desiredGoal[last].Position;
    switch (m_angularWarpMethod)
    {
        case EAngularErrorWarpMethod::CurrentHeading:
            break;
        case EAngularErrorWarpMethod::TrajectoryHeading:
            // The pose's trajectory can be shorter than the goal; the heading then stays at
            // forward, as with CurrentHeading.
            if (last < m_curInterpolatedPose.Trajectory.size())
            {
                from = m_curInterpolatedPose.Trajectory[last].Position;
            }
            break;
        case EAngularErrorWarpMethod::TrajectoryFacing:
        {
            // The angle becomes a direction measured from +Z towards +X: 0 degrees gives (0, 0, 1)
            // and 90 gives (1, 0, 0). It is compared with forward, since this method leaves the
            // start direction alone.
            const float facing = m_desiredGoal[last].FacingAngle * k_deg2Rad;
            to = engine::Vec3(std::sin(facing), 0.0f, std::cos(facing));
            break;
        }
    }

    // The animation's own turn this pass counts towards the correction (350 degrees is -10).
    float animatedYaw = a_deltaRot.EulerAngles().y;
    if (animatedYaw > 180.0f)
    {
        animatedYaw -= 360.0f;
    }
    // A goal 30 degrees off, with 4 degrees turned by the animation in this pass, leaves an error
    // of 26. It is stored before the type and range checks, so m_latErrorWarpAngle is up to date
    // even when no correction follows.
    const float error = engine::SignedAngle(from, to, engine::Vec3::Up()) - animatedYaw;
    m_latErrorWarpAngle = error;

    if (m_angularWarpType != EAngularErrorWarp::On && m_angularWarpType != EAngularErrorWarp::External)
    {
        return engine::Quat::Identity();
    }
    // Both bounds are exclusive: tiny errors are noise, large ones a deliberate turn the
    // animation should make itself.
    const float magnitude = std::fabs(error);
    // Written as negated comparisons so that a NaN error fails them and yields no turn.
    if (!(magnitude < m_angularErrorWarpAngleThreshold) || !(magnitude > m_angularErrorWarpMinAngleThreshold))
    {
        return engine::Quat::Identity();
    }
    // At a rate of 60 degrees per second, a 0.02 s pass and playback speed 1, the step is at most
    // 1.2 degrees. An error of 26 therefore turns by 1.2 and one of -26 by -1.2, while an error of
    // 0.5 that passed the bounds is corrected in full without overshooting.
    const float maxStep = m_angularErrorWarpRate * a_deltaTime * m_playbackSpeed;
    float step = 0.0f;
    if (error < -engine::k_floatEpsilon)
    {
        step = std::max(-maxStep, error);
    }
    else if (error > engine::k_floatEpsilon)
    {
        step = std::min(maxStep, error);
    }
    else
    {
        return engine::Quat::Identity();
    }
    return engine::Quat::AngleAxis(step, engine::Vec3::Up());
}

// Spends the speed ratio in one of two ways. Stride hands it to the warper, whose RootMotionScale
// DeliverRootMotion reads for each pass it moves; Speed turns it into a playback speed, so a ratio
// of 1.5 with limits (0.9, 1.2) asks for 1.2. None leaves the last desired playback speed as it
// was.
void OrvoAnimator::ApplyTrajectoryErrorLongWarping()
{
    switch (m_longErrorWarpType)
    {
        case ELongitudinalErrorWarp::Stride:
            if (ILongitudinalWarper* warper = m_longErrorWarper.Get())
            {
                warper->ApplySpeedScale(m_longErrorWarpScale);
            }
            break;
        case ELongitudinalErrorWarp::Speed:
            // With the default limits (0, 0) this asks for a standstill: limits are authored with the mode.
            m_desiredPlaybackSpeed =
                engine::Clamp(m_longErrorWarpScale, m_speedWarpLimits.x, m_speedWarpLimits.y);
            break;
        case ELongitudinalErrorWarp::None:
            break;
    }
}

void OrvoAnimator::ApplyLongitudinalErrorWarping()
{
    ApplyTrajectoryErrorLongWarping();
}

void OrvoAnimator::OnRootMotion()
{
    // The engine calls this after the pass of the animation component on this node.
    const engine::AnimationComponent* source = GetNode().GetComponent<engine::AnimationComponent>();
    if (source == nullptr)
    {
        return;
    }
    OrvoRootMotionPass pass;
    pass.DeltaPosition = source->RootDeltaPosition();
    pass.DeltaRotation = source->RootDeltaRotation();
    pass.RootRotation = source->RootRotation();
    pass.Velocity = source->RootVelocity();
    DeliverRootMotion(pass);
}

// Works out the extra warp for the pass, then hands motion and warp to the applicator or moves the
// node directly, depending on the mode.
void OrvoAnimator::DeliverRootMotion(const OrvoRootMotionPass& a_pass)
{
    // Stored ahead of the early return, so the latest pass is kept even when paused or off, and
    // the speed gate below sees this pass and not the previous one.
    m_rootMotionPass = a_pass;
    if (!m_animMixerConnected || m_isPaused || m_rootMotionMode == EOrvoRootMotion::Off)
    {
        return;
    }

    engine::Vec3 warp = engine::Vec3::Zero();
    engine::Quat warpRot = engine::Quat::Identity();
    // The event state takes precedence, so event warping and trajectory correction never add up in
    // one pass.
    if (m_fsm.CurrentStateId() == static_cast<std::uint32_t>(EOrvoStates::Event))
    {
        UpdateEventWarping(warp, warpRot);
    }
    else if (m_angularWarpType == EAngularErrorWarp::On)
    {
        if (CanPerformTrajectoryErrorAngularWarping())
        {
            warpRot = engine::Quat::Identity() *
                      ApplyTrajectoryErrorAngularWarping(a_pass.DeltaRotation, p_currentDeltaTime);
        }
        else
        {
            // Clears the error of an earlier pass, which would otherwise still be reported while
            // the correction is gated off.
            m_latErrorWarpAngle = 0.0f;
        }
    }

    // This mode passes on the rotation alone, including one from event warping; the positional
    // delta and warp are dropped. If the applicator is gone, nothing moves, as there is no
    // fallback to the node here.
    if (m_rootMotionMode == EOrvoRootMotion::RootMotionApplicator_AngularErrorWarpingOnly)
    {
        if (IOrvoRootMotion* applicator = m_rootMotion.Get())
        {
            applicator->HandleAngularErrorWarping(warpRot);
        }
        return;
    }

    engine::Vec3 delta = a_pass.DeltaPosition;
    // A stride warper scales the distance covered whatever the warp mode; never the turn.
    if (ILongitudinalWarper* warper = m_longErrorWarper.Get())
    {
        // A factor of 1.2 turns a delta of 0.05 m into 0.06 m. The applicator receives values that
        // are already scaled and must not apply the factor again.
        const float scale = warper->RootMotionScale();
        delta *= scale;
        warp *= scale;
    }
    if (m_rootMotionMode == EOrvoRootMotion::RootMotionApplicator)
    {
        if (IOrvoRootMotion* applicator = m_rootMotion.Get())
        {
            applicator->HandleRootMotion(delta, a_pass.DeltaRotation, warp, warpRot, p_currentDeltaTime);
            return;
        }
    }
    // On, or an applicator mode whose applicator has gone.
    engine::Node* root = m_animationRoot.Get();
    engine::Node& moved = root != nullptr ? *root : GetNode();
    // The position advances by this pass's offsets, whereas the rotation is set from the pass's
    // absolute root rotation with the warp multiplied on. DeltaRotation is therefore not added on
    // this path; doing so would count the animation's turn twice.
    moved.SetPositionAndRotation(moved.Position() + delta + warp, a_pass.RootRotation * warpRot);
}

}  // namespace Orvo
