/*
 * Turns a predicted trajectory into moves of a controller wrapper. Set-up resolves three
 * components and raises m_setUp only when all of them are found; until then the update does
 * nothing. Each update takes the share of the prediction that fits the elapsed time, passes move
 * and yaw through the decoupler's blending, and replaces the vertical part with gravity while the
 * controller is off the ground.
 */
#include "animation/rootmotion/ExampleDecoupleMovementControl.h"

#include "animation/rootmotion/OrvoAnimationDecoupler.h"
#include "animation/trajectory/OrvoTrajectoryGenerator.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/scene/Node.h"

namespace OrvoExamples
{

void ExampleDecoupleMovementControl::OnStart()
{
    engine::Node& node = GetNode();
    m_trajectoryGenerator.Reset(node.GetComponentInChildren<Orvo::OrvoTrajectoryGenerator>());
    m_animDecoupler.Reset(node.GetComponent<Orvo::OrvoAnimationDecoupler>());
    m_charController.Reset(node.GetComponent<OrvoGameplay::GenericControllerWrapper>());
    const char* missing = !m_trajectoryGenerator.IsValid() ? k_noGeneratorError
                          : !m_animDecoupler.IsValid()     ? k_noDecouplerError
                          : !m_charController.IsValid()    ? k_noControllerError
                                                           : nullptr;
    if (missing != nullptr)
    {
        engine::Log::Error(missing);
        SetEnabled(false);
        return;
    }
    m_setUp = true;
}

void ExampleDecoupleMovementControl::UpdateMovementLogic(float a_deltaTime)
{
    Orvo::OrvoTrajectoryGenerator* generator = m_trajectoryGenerator.Get();
    Orvo::OrvoAnimationDecoupler* decoupler = m_animDecoupler.Get();
    OrvoGameplay::GenericControllerWrapper* controller = m_charController.Get();
    if (!m_setUp || !IsEnabled() || generator == nullptr || decoupler == nullptr || controller == nullptr)
    {
        return;
    }
    const Orvo::OrvoTrajectoryGeneratorBase::MotionSample ahead = generator->ExtractMotion(k_lookAhead);
    // Multiplying by the inverse of the node's rotation leaves the turn still to make: with the
    // node at yaw 90 and a predicted facing of 60, that is -30 degrees.
    const engine::Quat facing = GetNode().Rotation().Inverse() * engine::Quat::FromYaw(ahead.FacingAngle);
    // Signed, so that a turn to the left scales to a small negative step.
    const float yaw = engine::WrapAngle180(facing.EulerAngles().y);
    // A step of 0.02 s takes 0.02 / 0.3, about 0.067, of the prediction, so 1.5 m ahead becomes a
    // move of 0.1 m now.
    const float share = a_deltaTime / k_lookAhead;
    const auto [move, rot] =
        decoupler->CalculateRootMotionBlending(ahead.Position * share, yaw * share, generator->HasMovementInput());
    (void)rot;  // the controller keeps its rotation; the model turns by its animation
    // The gravity call also advances the decoupler's falling speed, so a second call in the same
    // step would count gravity twice.
    const float vertical = controller->IsGrounded() ? move.y : decoupler->CalculateGravityMoveDelta(a_deltaTime);
    controller->Move({move.x, vertical, move.z});
}

}  // namespace OrvoExamples
