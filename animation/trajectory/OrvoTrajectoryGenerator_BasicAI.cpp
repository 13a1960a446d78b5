/*
 * Predicts a character's trajectory by steering it straight at its navigation agent's next
 * steering target. Each update turns the agent's state into a desired velocity, then into a
 * displacement per sample and a target yaw, and hands both to the base's filtering job, which
 * fills the prediction buffers. The update runs from OnUpdate or OnPhysicsStep, whichever matches
 * the animator, while the speed feedback to the agent runs separately after the animation pass.
 * Whoever reads the predicted samples must complete the job first, as the two accessors do.
 */
#include "animation/trajectory/OrvoTrajectoryGenerator_BasicAI.h"

#include <algorithm>
#include <cmath>

#include "animation/trajectory/NavAgentSpeedFeedback.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/core/Time.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Node.h"

namespace Orvo
{
namespace
{
constexpr float k_rad2Deg = 57.29578f;
constexpr float k_minSteerSqr = 0.001f;
// Squared metres per sample: the limit is 1 cm, which at 20 samples per second means 0.2 m/s.
constexpr float k_minDisplacementSqr = 0.0001f;
}  // namespace

void OrvoTrajectoryGenerator_BasicAI::DescribeFields(engine::FieldList& a_fields)
{
    OrvoTrajectoryGeneratorBase::DescribeFields(a_fields);
    a_fields.Add("m_maxSpeed", &OrvoTrajectoryGenerator_BasicAI::m_maxSpeed);
    a_fields.Add("m_moveResponsiveness", &OrvoTrajectoryGenerator_BasicAI::m_moveResponsiveness);
    a_fields.Add("m_turnResponsiveness", &OrvoTrajectoryGenerator_BasicAI::m_turnResponsiveness);
    a_fields.Add("m_stoppingDist", &OrvoTrajectoryGenerator_BasicAI::m_stoppingDist);
    a_fields.Add("m_trajectoryMode", &OrvoTrajectoryGenerator_BasicAI::m_trajectoryMode);
    a_fields.Add("m_applyRootSpeedToNavAgent", &OrvoTrajectoryGenerator_BasicAI::m_applyRootSpeedToNavAgent);
    a_fields.Add("m_faceDirectionOnIdle", &OrvoTrajectoryGenerator_BasicAI::m_faceDirectionOnIdle);
}

void OrvoTrajectoryGenerator_BasicAI::RegisterType()
{
    engine::ComponentRegistry::Register<OrvoTrajectoryGenerator_BasicAI>("OrvoTrajectoryGenerator_BasicAI");
}

void OrvoTrajectoryGenerator_BasicAI::OnStart()
{
    m_strafeDirection = engine::Vec3::Forward();
    m_navAgent = GetNode().GetComponentInChildren<engine::NavMeshAgent>(true);
    if (m_navAgent == nullptr)
    {
        engine::Log::Error(engine::Str("OrvoTrajectoryGenerator_BasicAI: ", GetNode().Name(),
                                       " has no NavMeshAgent on its object or its children; disabled."));
        SetEnabled(false);
    }
}

void OrvoTrajectoryGenerator_BasicAI::OnUpdate()
{
    // OnPhysicsStep makes the opposite test, so the past record is extended from only one of the
    // two callbacks.
    if (!UpdatesInPhysicsStep())
    {
        UpdatePastTrajectory();
    }
}

void OrvoTrajectoryGenerator_BasicAI::OnPhysicsStep()
{
    if (UpdatesInPhysicsStep())
    {
        UpdatePastTrajectory();
    }
}

void OrvoTrajectoryGenerator_BasicAI::OnAfterAnimation()
{
    engine::NavMeshAgent* agent = m_navAgent.Get();
    if (agent != nullptr && m_applyRootSpeedToNavAgent && p_animator != nullptr)
    {
        Orvo::ApplyRootSpeedToNavAgent(*agent, *p_animator, GetTime().DeltaTime());
    }
}

void OrvoTrajectoryGenerator_BasicAI::Setup(std::span<const float> /*a_predictionTimes*/)
{
}

void OrvoTrajectoryGenerator_BasicAI::InitializeNativeData()
{
    // The base completes the last job before it replaces its buffers; this one shares that job.
    OrvoTrajectoryGeneratorBase::InitializeNativeData();
    m_newTrajPositions.Dispose();
    m_newTrajPositions.Allocate(p_trajectoryIterations);
}

void OrvoTrajectoryGenerator_BasicAI::DisposeNativeData()
{
    OrvoTrajectoryGeneratorBase::DisposeNativeData();
    m_newTrajPositions.Dispose();
}

void OrvoTrajectoryGenerator_BasicAI::CalculateDesiredLinearVelocity()
{
    // Cleared first, so each early return below leaves the character idle with no desired
    // velocity.
    m_hasInputThisFrame = false;
    m_inputVector = engine::Vec3::Zero();
    m_desiredVelocity = engine::Vec3::Zero();
    const engine::NavMeshAgent* agent = m_navAgent.Get();
    if (agent == nullptr)
    {
        return;
    }
    const engine::Vec3 position = GetNode().Position();
    // Measured in a straight line to the destination, not along the path, so a winding path can
    // count as arrived while some of it remains.
    const float toDestination = engine::Distance(agent->Destination(), position);
    if (toDestination < m_stoppingDist)
    {
        return;
    }
    const engine::Vec3 steer = agent->SteeringTarget() - position;
    m_inputVector = steer;
    // A target closer than about 3 cm gives no reliable direction: m_inputVector then keeps the
    // raw short offset, and velocity and input stay cleared.
    if (steer.SqrLength() > k_minSteerSqr)
    {
        m_inputVector = steer.Normalized();
        m_hasInputThisFrame = true;
        // The remaining distance also caps the speed, which slows the approach: with m_maxSpeed at
        // 4, a character 2.5 m away asks for 2.5 m/s.
        m_desiredVelocity = m_inputVector * std::min(toDestination, m_maxSpeed);
    }
}

void OrvoTrajectoryGenerator_BasicAI::UpdatePrediction()
{
    CalculateDesiredLinearVelocity();
    // Metres per sample, as the job expects: 4 m/s at 20 samples per second gives 0.2 m.
    const engine::Vec3 displacement = m_desiredVelocity / p_sampleRate;
    float orientation = 0.0f;
    // Any mode but Normal faces the strafe direction even while moving; Normal does so only when
    // idle with m_faceDirectionOnIdle set.
    if (m_trajectoryMode != ETrajectoryMoveMode::Normal || (!m_hasInputThisFrame && m_faceDirectionOnIdle))
    {
        orientation = engine::SignedAngle(engine::Vec3::Forward(), m_strafeDirection, engine::Vec3::Up());
    }
    else if (displacement.SqrLength() > k_minDisplacementSqr)
    {
        orientation = std::atan2(displacement.x, displacement.z) * k_rad2Deg;
    }
    else
    {
        // Too slow to have a heading, so the character's present yaw is the target and it is not
        // asked to turn.
        orientation = GetNode().Yaw();
    }
    const float deltaTime = GetTime().DeltaTime();

    // The job works in m_newTrajPositions until it completes, so that buffer must not be freed or
    // resized before then.
    SchedulePredictionJob(m_newTrajPositions.View(), displacement, orientation, m_moveResponsiveness * deltaTime,
                          m_turnResponsiveness * deltaTime);
}

std::span<const engine::Vec3> OrvoTrajectoryGenerator_BasicAI::PredictedPositions()
{
    // The job may still be writing the samples, so it is completed before the view is handed out.
    p_trajectoryGenerateJobHandle.Complete();
    return {p_trajPositions.data(), static_cast<std::size_t>(p_trajPositions.Length())};
}

std::span<const float> OrvoTrajectoryGenerator_BasicAI::PredictedFacingAngles()
{
    p_trajectoryGenerateJobHandle.Complete();
    return {p_trajFacingAngles.data(), static_cast<std::size_t>(p_trajFacingAngles.Length())};
}

}  // namespace Orvo
