#pragma once
// The trajectory generator of a character steered along a navigation agent's path.
//
// Each frame after the animation pass it first feeds the animation's actual speed back to the
// agent (m_applyRootSpeedToNavAgent, NavAgentSpeedFeedback.h), then runs the base's update: the
// predicted trajectory is laid along the corners of the agent's current path, sample i at
// (i + 1) / N of m_maxSpeed metres along it, each sample moving from its previous value toward
// that point (far samples fastest). Facings turn toward the direction of travel (or the heading
// of StrafeLookVector while strafing). When less than m_stoppingDist of the path remains the
// samples shrink toward the character and HasMovementInput is false.
//
// The agent is the first NavMeshAgent on the generator's node or its children, found before the
// first frame; without one the generator logs an error and disables itself. The agent usually
// runs with m_updatePosition off, the character being moved by its root motion. The prediction
// runs on the main thread (no job). Main thread only.

#include <array>
#include <span>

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

class OrvoTrajectoryGenerator_AI : public OrvoTrajectoryGeneratorBase
{
public:
    static constexpr int k_maxCorners = 10;

    static void DescribeFields(engine::FieldList& a_fields);
    // Registers "OrvoTrajectoryGenerator_AI" for scene files.
    static void RegisterType();

    bool FaceDirectiononIdle() const { return m_faceDirectionOnIdle; }
    void SetFaceDirectiononIdle(bool a_on) { m_faceDirectionOnIdle = a_on; }
    float MaxSpeed() const { return m_maxSpeed; }
    void SetMaxSpeed(float a_value) { m_maxSpeed = a_value; }
    bool Strafing() const { return m_strafe; }
    void SetStrafing(bool a_on) { m_strafe = a_on; }
    float StoppingDistance() const { return m_stoppingDist; }
    void SetStoppingDistance(float a_value) { m_stoppingDist = a_value; }
    const engine::Vec3& StrafeLookVector() const { return m_strafeLookVector; }
    void SetStrafeLookVector(const engine::Vec3& a_vector) { m_strafeLookVector = a_vector; }

    bool HasMovementInput() override { return m_hasInputThisFrame; }
    engine::NavMeshAgent* NavAgent() const { return m_navAgent.Get(); }
    std::span<const engine::Vec3> PredictedPositions();
    std::span<const float> PredictedFacingAngles();

    // Authored.
    float m_maxSpeed = 4.0f;  // metres covered along the path over the whole prediction
    float m_moveRate = 15.0f;
    float m_turnRate = 10.0f;
    float m_stoppingDist = 1.0f;
    bool m_strafe = false;
    bool m_applyRootSpeedToNavAgent = true;
    // Kept for authoring; an idle character's facings are not turned (they keep their values).
    bool m_faceDirectionOnIdle = false;

protected:
    void OnStart() override;
    void OnAfterAnimation() override;

    void Setup(std::span<const float> a_predictionTimes) override;
    void InitializeNativeData() override;
    void DisposeNativeData() override;
    void UpdatePrediction() override;

private:
    bool m_hasInputThisFrame = false;
    engine::NativeBuffer<engine::Vec3> m_newTrajectoryPositions;
    engine::Handle<engine::NavMeshAgent> m_navAgent;
    std::array<engine::Vec3, k_maxCorners> m_path{};
    engine::Vec3 m_strafeLookVector = engine::Vec3::Forward();
};

}  // namespace Orvo
