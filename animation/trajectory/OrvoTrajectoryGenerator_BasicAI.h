#pragma once
// The trajectory generator of a character steered toward a navigation agent's steering target.
//
// Each update it takes the direction from the character to the agent's steering target as its
// input and a desired velocity of that direction times min(distance to the destination,
// m_maxSpeed), and predicts with the input-driven generator's job (TrajectoryGeneratorJob.h).
// Within m_stoppingDist of the destination there is no movement input. Each frame after the
// animation pass it feeds the animation's actual speed back to the agent
// (m_applyRootSpeedToNavAgent, NavAgentSpeedFeedback.h).
//
// The agent is the first NavMeshAgent on the generator's node or its children, found before the
// first frame; without one the generator logs an error and disables itself. It updates in the
// physics step when the animator animates there, otherwise each frame. Thread: main thread; the
// job owns the prediction buffers between its scheduling and the next read or schedule.

#include <span>

#include "animation/trajectory/ETrajectoryMoveMode.h"
#include "animation/trajectory/OrvoTrajectoryGeneratorBase.h"
#include "engine/core/Vec3.h"
#include "engine/jobs/NativeBuffer.h"
#include "engine/scene/Handle.h"

namespace engine
{
class NavMeshAgent;
}

namespace Orvo
{

class OrvoTrajectoryGenerator_BasicAI : public OrvoTrajectoryGeneratorBase
{
public:
    static void DescribeFields(engine::FieldList& a_fields);
    // Registers "OrvoTrajectoryGenerator_BasicAI" for scene files.
    static void RegisterType();

    bool FaceDirectiononIdle() const { return m_faceDirectionOnIdle; }
    void SetFaceDirectiononIdle(bool a_on) { m_faceDirectionOnIdle = a_on; }
    const engine::Vec3& StrafeDirection() const { return m_strafeDirection; }
    void SetStrafeDirection(const engine::Vec3& a_direction) { m_strafeDirection = a_direction; }
    // Unit direction toward the steering target, or zero (after an update).
    const engine::Vec3& InputVector() const { return m_inputVector; }
    float StoppingDistance() const { return m_stoppingDist; }
    void SetStoppingDistance(float a_value) { m_stoppingDist = a_value; }
    float MaxSpeed() const { return m_maxSpeed; }
    void SetMaxSpeed(float a_value) { m_maxSpeed = a_value; }
    float MoveResponsiveness() const { return m_moveResponsiveness; }
    void SetMoveResponsiveness(float a_value) { m_moveResponsiveness = a_value; }
    float TurnResponsiveness() const { return m_turnResponsiveness; }
    void SetTurnResponsiveness(float a_value) { m_turnResponsiveness = a_value; }
    ETrajectoryMoveMode TrajectoryMode() const { return m_trajectoryMode; }
    void SetTrajectoryMode(ETrajectoryMoveMode a_mode) { m_trajectoryMode = a_mode; }
    bool ApplyRootSpeedToNavAgent() const { return m_applyRootSpeedToNavAgent; }
    void SetApplyRootSpeedToNavAgent(bool a_on) { m_applyRootSpeedToNavAgent = a_on; }

    bool HasMovementInput() override { return m_hasInputThisFrame; }
    engine::NavMeshAgent* NavAgent() const { return m_navAgent.Get(); }
    // Results of the last update, for inspection and tests.
    const engine::Vec3& DesiredVelocity() const { return m_desiredVelocity; }
    std::span<const engine::Vec3> PredictedPositions();
    std::span<const float> PredictedFacingAngles();

    // Authored.
    float m_maxSpeed = 4.0f;  // metres per second
    float m_moveResponsiveness = 15.0f;
    float m_turnResponsiveness = 10.0f;
    float m_stoppingDist = 1.0f;
    ETrajectoryMoveMode m_trajectoryMode = ETrajectoryMoveMode::Normal;
    bool m_applyRootSpeedToNavAgent = true;
    bool m_faceDirectionOnIdle = false;

protected:
    void OnStart() override;
    void OnUpdate() override;
    void OnPhysicsStep() override;
    void OnAfterAnimation() override;

    void Setup(std::span<const float> a_predictionTimes) override;
    void InitializeNativeData() override;
    void DisposeNativeData() override;
    void UpdatePrediction() override;

private:
    void CalculateDesiredLinearVelocity();

    engine::Handle<engine::NavMeshAgent> m_navAgent;
    bool m_hasInputThisFrame = false;
    engine::NativeBuffer<engine::Vec3> m_newTrajPositions;
    engine::Vec3 m_strafeDirection = engine::Vec3::Forward();
    engine::Vec3 m_inputVector;
    engine::Vec3 m_desiredVelocity;
};

}  // namespace Orvo
