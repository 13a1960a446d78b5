#pragma once
// The trajectory generator of a character steered by a player.
//
// Each update it turns a two-axis movement input (the "Horizontal" and "Vertical" input axes, or
// InputVector as set by gameplay code with m_customInput) into a desired velocity and facing,
// and schedules a TrajectoryGeneratorJob that moves every predicted sample from its value of the
// previous update toward that motion (far samples fastest). The past record, the goal assembly,
// pausing and the job batching come from OrvoTrajectoryGeneratorBase.
//
// Input: x = right, z = forward, each axis in [-1, 1]; longer than 1 is normalised. The axes
// come from the world's engine::Input; a world without one reads no input. An optional
// OrvoInputProfile remaps the magnitude into its bands and then also tells the animator the
// speed ratio (LongErrorWarpScale = 1 / band scale). With a camera the input turns with the
// camera's horizontal forward.
//
// It updates in the physics step when the animator's engine animation component animates there,
// otherwise each frame. Thread: main thread; the job owns the prediction buffers between its
// scheduling and the next read or schedule.

#include <memory>
#include <span>
#include <string_view>

#include "animation/trajectory/ETrajectoryMoveMode.h"
#include "animation/trajectory/OrvoInputProfile.h"
#include "animation/trajectory/OrvoTrajectoryGeneratorBase.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"
#include "engine/jobs/NativeBuffer.h"
#include "engine/scene/Handle.h"

namespace engine
{
class Node;
}

namespace Orvo
{

class OrvoTrajectoryGenerator : public OrvoTrajectoryGeneratorBase
{
public:
    static constexpr std::string_view k_horizontalAxis = "Horizontal";
    static constexpr std::string_view k_verticalAxis = "Vertical";

    static void DescribeFields(engine::FieldList& a_fields);
    // Registers "OrvoTrajectoryGenerator" for scene files and the input-profile asset loader.
    static void RegisterType();

    // ---- properties ----------------------------------------------------------------------------
    const engine::Vec3& StrafeDirection() const { return m_strafeDirection; }
    void SetStrafeDirection(const engine::Vec3& a_direction) { m_strafeDirection = a_direction; }
    // After an update: the input as used (normalised and rescaled by the profile). Writing it
    // sets the gameplay input that m_customInput reads.
    const engine::Vec3& InputVector() const { return m_inputVector; }
    void SetInputVector(const engine::Vec3& a_input);
    engine::Vec2 InputVector2D() const { return {m_inputVector.x, m_inputVector.z}; }
    void SetInputVector2D(const engine::Vec2& a_input) { SetInput(a_input); }
    // The input turned into world axes: by the camera's horizontal forward when a camera is set,
    // else the input itself. Kept from the last update with input.
    const engine::Vec3& LinearInputVector() const { return m_linearInputVector; }
    float MaxSpeed() const { return m_maxSpeed; }
    void SetMaxSpeed(float a_value) { m_maxSpeed = a_value; }
    float PositionBias() const { return m_posBias; }
    void SetPositionBias(float a_value) { m_posBias = a_value; }
    float DirectionBias() const { return m_dirBias; }
    void SetDirectionBias(float a_value) { m_dirBias = a_value; }
    ETrajectoryMoveMode TrajectoryMode() const { return m_trajectoryMode; }
    void SetTrajectoryMode(ETrajectoryMoveMode a_mode) { m_trajectoryMode = a_mode; }
    bool Strafing() const { return m_trajectoryMode == ETrajectoryMoveMode::Strafe; }
    void SetStrafing(bool a_on)
    {
        m_trajectoryMode = a_on ? ETrajectoryMoveMode::Strafe : ETrajectoryMoveMode::Normal;
    }
    bool Climbing() const { return m_trajectoryMode == ETrajectoryMoveMode::Climb; }
    void SetClimbing(bool a_on)
    {
        m_trajectoryMode = a_on ? ETrajectoryMoveMode::Climb : ETrajectoryMoveMode::Normal;
    }
    const std::shared_ptr<OrvoInputProfile>& InputProfile() const { return m_orvoInputProfile; }
    void SetInputProfile(std::shared_ptr<OrvoInputProfile> a_profile)
    {
        m_orvoInputProfile = std::move(a_profile);
    }
    engine::Node* RelativeCameraTransform() const { return m_camTransform.Get(); }
    void SetRelativeCameraTransform(engine::Node* a_camera)
    {
        m_camTransform = engine::Handle<engine::Node>(a_camera);
    }

    // InputVector = (x, 0, y); meant for m_customInput.
    void SetInput(const engine::Vec2& a_input);
    // The input in the character's own axes: without a camera InputVector; with one, InputVector
    // turned by the camera's horizontal forward and then taken into the character's frame.
    engine::Vec3 GetRelativeInputVector() const;

    bool HasMovementInput() override { return m_hasInputThisFrame; }

    // Results of the last update, for inspection and tests.
    const engine::Vec3& DesiredVelocity() const { return m_desiredVelocity; }
    float LastDesiredOrientation() const { return m_lastDesiredOrientation; }
    float PosBiasMultiplier() const { return m_posBiasMultiplier; }
    float DirBiasMultiplier() const { return m_dirBiasMultiplier; }
    // The predicted samples (completes the prediction job first).
    std::span<const engine::Vec3> PredictedPositions();
    std::span<const float> PredictedFacingAngles();

    // Authored.
    float m_maxSpeed = 4.0f;  // metres per second at full input
    float m_posBias = 15.0f;  // movement responsiveness of the prediction
    float m_dirBias = 10.0f;  // turning responsiveness of the prediction
    ETrajectoryMoveMode m_trajectoryMode = ETrajectoryMoveMode::Normal;
    bool m_customInput = false;
    bool m_resetDirectionOnOnInput = true;
    engine::Handle<engine::Node> m_camTransform;
    std::shared_ptr<OrvoInputProfile> m_orvoInputProfile;

protected:
    void OnStart() override;
    void OnUpdate() override;
    void OnPhysicsStep() override;

    void Setup(std::span<const float> a_predictionTimes) override;
    void InitializeNativeData() override;
    void DisposeNativeData() override;
    void UpdatePrediction() override;

private:
    void ComputeDesiredVelocity();
    float ComputeDesiredOrientation(const engine::Vec3& a_displacement);
    float ReadAxis(std::string_view a_name) const;
    // The camera's forward on the ground plane; zero without a camera or when it looks straight
    // up or down.
    engine::Vec3 CameraHorizontalForward() const;

    bool m_hasInputThisFrame = false;
    engine::NativeBuffer<engine::Vec3> m_newTrajPositions;
    float m_posBiasMultiplier = 1.0f;
    float m_dirBiasMultiplier = 1.0f;
    float m_lastDesiredOrientation = 0.0f;
    engine::Vec3 m_strafeDirection = engine::Vec3::Forward();
    engine::Vec3 m_inputVector;
    // The gameplay input as set: the custom-input path starts from it each update, so the
    // profile's rescaling of InputVector is not compounded from one update to the next.
    engine::Vec3 m_customInputVector;
    engine::Vec3 m_linearInputVector;
    engine::Vec3 m_desiredVelocity;
    bool m_reportedNoAnimator = false;
};

}  // namespace Orvo
