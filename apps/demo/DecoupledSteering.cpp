#include "apps/demo/DecoupledSteering.h"

#include <cmath>

#include "animation/core/EOrvoStates.h"
#include "animation/core/OrvoAnimator.h"
#include "animation/trajectory/OrvoTrajectoryGenerator.h"
#include "engine/core/Mathf.h"
#include "engine/core/Quat.h"
#include "engine/scene/Node.h"

namespace orvodemo
{

DecoupledSteering::DecoupledSteering(Orvo::OrvoAnimator& a_animator, Orvo::OrvoTrajectoryGenerator& a_generator,
                                     const engine::Node& a_capsule, engine::Node& a_model, engine::Vec2 a_speedLimits)
    : m_animator(a_animator),
      m_generator(a_generator),
      m_capsule(a_capsule),
      m_model(a_model),
      m_speedLimits(a_speedLimits),
      m_lastCapsule(a_capsule.Position().Horizontal()),
      m_lastModel(a_model.Position().Horizontal())
{
    // The heading is corrected here instead (BeforeFrame); the check the animator offers for an
    // outside caller still applies.
    m_animator.SetAngularErrorWarpType(Orvo::EAngularErrorWarp::External);
    m_animator.SetPlaybackSpeedSmoothRate(k_speedRate);
}

void DecoupledSteering::BeforeFrame(float a_dt)
{
    const engine::Vec3 capsule = m_capsule.Position().Horizontal();
    const engine::Vec3 model = m_model.Position().Horizontal();
    const engine::Vec3 gap = capsule - model;
    const bool idle = m_animator.IsIdle();

    const engine::Vec3 velocity = a_dt > 0.0f ? (model - m_lastModel) / a_dt : engine::Vec3::Zero();
    const float speed = velocity.Length();
    const engine::Vec3 direction = speed > k_minDirectionSpeed ? velocity / speed : engine::Vec3::Zero();
    const float along = engine::Dot(gap, direction);
    const engine::Vec3 capsuleVelocity = a_dt > 0.0f ? (capsule - m_lastCapsule) / a_dt : engine::Vec3::Zero();
    // Only the sideways part while the stick is held: asking the matching for the gap along the
    // path as well made it pick slower or faster clips that overshoot the other way (on the mocap
    // set the model then wandered metres off); the playback speed closes that part smoothly
    // instead. Once the stick is released, for k_stopWindow, the gap to where the capsule will
    // come to rest: the stop chosen then decides where the model stands. The capsule follows
    // the prediction, whose last steps fade slowly, and creeps on for seconds; a model that
    // stopped by the capsule and was then pulled after it leaned its body over its held feet,
    // and its next start slid them. Not after the window: a goal that still asks to move keeps
    // the animator from ever idling.
    const bool input = m_generator.HasMovementInput();
    m_sinceInput = input ? 0.0f : m_sinceInput + a_dt;
    engine::Vec3 offset;
    if (input)
    {
        offset = gap - direction * along;
    }
    else if (!idle && m_sinceInput < k_stopWindow)
    {
        offset = gap + capsuleVelocity * k_restLead;
    }
    m_generator.SetFutureGoalOffset(offset);

    // The event state times its own playback; matching and loop blends are locomotion.
    const std::uint32_t state = m_animator.CurrentStateId();
    const bool locomotion = state == static_cast<std::uint32_t>(Orvo::EOrvoStates::Matching) ||
                            state == static_cast<std::uint32_t>(Orvo::EOrvoStates::LoopBlend);
    if (a_dt > 0.0f && (locomotion || idle))
    {
        float target = 1.0f;
        const float playback = m_animator.PlaybackSpeed();
        if (locomotion && speed > k_minSpeed && playback > 0.0f)
        {
            const float wanted = engine::Dot(capsuleVelocity, direction) + along / k_catchUpTime;
            target = engine::Clamp(wanted / (speed / playback), m_speedLimits.x, m_speedLimits.y);
        }
        // Eased by the animator (at k_speedRate, set in the constructor), which retimes every slot
        // still playing, the fading ones too; writing the speed at once retimes only the primary
        // slot, so a clip fading out kept its old speed while the slots' ages ran at the new one.
        m_animator.SetPlaybackSpeed(target, true);
    }

    // The heading turns toward where the capsule will be at the end of the prediction, faster
    // than the animator's own warping would (which aims at the goal's end at 45 degrees a second):
    // across the path the model can only close a gap by walking a little sideways of its clip.
    if (locomotion && speed > k_minSpeed && a_dt > 0.0f && m_animator.CanPerformTrajectoryErrorAngularWarping())
    {
        const engine::Vec3 aim = gap + m_generator.ExtractMotion(m_generator.TimeHorizon()).Position.Horizontal();
        const engine::Vec3 forward = m_model.Forward().Horizontal();
        const float error = engine::SignedAngle(forward, aim, engine::Vec3::Up());
        // Like the animator's warping: larger errors are turns the animation itself must make.
        if (aim.SqrLength() > 0.0f && std::fabs(error) > k_minTurnError && std::fabs(error) < k_maxTurnError)
        {
            const float step = engine::Clamp(error, -k_turnRate * a_dt, k_turnRate * a_dt);
            m_model.SetRotation(engine::Quat::AngleAxis(step, engine::Vec3::Up()) * m_model.Rotation());
        }
    }
    m_lastCapsule = capsule;
    m_lastModel = model;
}

}  // namespace orvodemo
