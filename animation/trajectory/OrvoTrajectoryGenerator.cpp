/*
 * Steers the predicted trajectory from player or gameplay input. An update enters through the
 * frame or the physics callback, whichever UpdatesInPhysicsStep selects, and the base's
 * UpdatePastTrajectory calls back UpdatePrediction. That derives a velocity from the input, then a
 * facing from the motion, the camera or the strafe direction, and schedules the job that eases the
 * existing samples toward both. The scratch buffer is used by the same job as the base's buffers,
 * so its lifetime follows theirs, and readers of the samples complete the job first.
 */
#include "animation/trajectory/OrvoTrajectoryGenerator.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/core/Quat.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Node.h"

namespace Orvo
{
namespace
{
constexpr float k_rad2Deg = 57.29578f;
// A squared length: inputs shorter than about 0.032 count as none.
constexpr float k_minInputSqr = 0.001f;
// Squared metres per sample: 0.01 m between samples, which at 10 samples per second is 0.1 m/s.
// Slower motion gives no facing.
constexpr float k_minDisplacementSqr = 0.0001f;

}  // namespace

void OrvoTrajectoryGenerator::DescribeFields(engine::FieldList& a_fields)
{
    OrvoTrajectoryGeneratorBase::DescribeFields(a_fields);
    a_fields.Add("m_maxSpeed", &OrvoTrajectoryGenerator::m_maxSpeed);
    a_fields.Add("m_posBias", &OrvoTrajectoryGenerator::m_posBias);
    a_fields.Add("m_dirBias", &OrvoTrajectoryGenerator::m_dirBias);
    a_fields.Add("m_trajectoryMode", &OrvoTrajectoryGenerator::m_trajectoryMode);
    a_fields.Add("m_customInput", &OrvoTrajectoryGenerator::m_customInput);
    a_fields.Add("m_resetDirectionOnOnInput", &OrvoTrajectoryGenerator::m_resetDirectionOnOnInput);
    a_fields.Add("m_camTransform", &OrvoTrajectoryGenerator::m_camTransform);
    a_fields.Add("m_orvoInputProfile", &OrvoTrajectoryGenerator::m_orvoInputProfile);
}

void OrvoTrajectoryGenerator::RegisterType()
{
    OrvoInputProfile::RegisterAssetLoader();
    engine::ComponentRegistry::Register<OrvoTrajectoryGenerator>("OrvoTrajectoryGenerator");
}

void OrvoTrajectoryGenerator::SetInputVector(const engine::Vec3& a_input)
{
    // Both copies are written: the custom one is the source for later updates, the other makes
    // InputVector return the new value at once, until an update replaces it with the processed
    // input.
    m_inputVector = a_input;
    m_customInputVector = a_input;
}

void OrvoTrajectoryGenerator::SetInput(const engine::Vec2& a_input)
{
    SetInputVector(engine::Vec3(a_input.x, 0.0f, a_input.y));
}

void OrvoTrajectoryGenerator::OnStart()
{
    m_strafeDirection = engine::Vec3::Forward();
    // With m_resetDirectionOnOnInput off, a character that has not moved yet holds this yaw.
    m_lastDesiredOrientation = GetNode().Yaw();
}

void OrvoTrajectoryGenerator::OnUpdate()
{
    if (!UpdatesInPhysicsStep())
    {
        UpdatePastTrajectory();
    }
}

void OrvoTrajectoryGenerator::OnPhysicsStep()
{
    if (UpdatesInPhysicsStep())
    {
        UpdatePastTrajectory();
    }
}

void OrvoTrajectoryGenerator::Setup(std::span<const float> /*a_predictionTimes*/)
{
}

void OrvoTrajectoryGenerator::InitializeNativeData()
{
    // The base completes the last job before it replaces its buffers; this one shares that job.
    OrvoTrajectoryGeneratorBase::InitializeNativeData();
    m_newTrajPositions.Dispose();
    m_newTrajPositions.Allocate(p_trajectoryIterations);
}

void OrvoTrajectoryGenerator::DisposeNativeData()
{
    // The base goes first because it completes the job, which may still be using the scratch
    // buffer.
    OrvoTrajectoryGeneratorBase::DisposeNativeData();
    m_newTrajPositions.Dispose();
}

engine::Vec3 OrvoTrajectoryGenerator::CameraHorizontalForward() const
{
    const engine::Node* camera = m_camTransform.Get();
    // Normalised so that the float residue of a camera looking straight down (a forward of about
    // 1e-8 on the ground) counts as no direction rather than as a random one.
    return camera != nullptr ? engine::ProjectOnPlane(camera->Forward(), engine::Vec3::Up()).Normalized()
                             : engine::Vec3::Zero();
}

float OrvoTrajectoryGenerator::ReadAxis(std::string_view a_name) const
{
    engine::Input* input = engine::Input::Of(GetWorld());
    return input != nullptr ? input->GetAxis(a_name) : 0.0f;
}

void OrvoTrajectoryGenerator::ComputeDesiredVelocity()
{
    engine::Vec3 input = m_customInput
                             ? m_customInputVector
                             : engine::Vec3(ReadAxis(k_horizontalAxis), 0.0f, ReadAxis(k_verticalAxis));
    // Keeps diagonals from being faster: (1, 0, 1) has length 1.41 and becomes about (0.71, 0,
    // 0.71). Shorter inputs keep their magnitude for the profile to band.
    if (input.SqrLength() > 1.0f)
    {
        input = input.Normalized();
    }

    float posMultiplier = 1.0f;
    float dirMultiplier = 1.0f;
    if (m_orvoInputProfile != nullptr)
    {
        // The remap follows the normalisation, so a matched input ends with length viableInput,
        // even above 1. For length 0.4 and viableInput 0.5 the scale is 1.25, and the animator is
        // given 1 / 1.25 = 0.8.
        const InputScale band = m_orvoInputProfile->GetInputScale(input);
        input *= band.scale;
        posMultiplier = band.posBiasMultiplier;
        dirMultiplier = band.dirBiasMultiplier;
        // A band authored with viableInput 0 has no speed to match: the ratio would be infinite.
        if (band.scale > 0.0f && p_orvoAnimator != nullptr)
        {
            p_orvoAnimator->SetLongErrorWarpScale(1.0f / band.scale);
        }
        else if (p_orvoAnimator == nullptr && !m_reportedNoAnimator)
        {
            m_reportedNoAnimator = true;
            engine::Log::Warning(
                engine::Str("OrvoTrajectoryGenerator: ", GetNode().Name(),
                            " has an input profile but no OrvoAnimator to pass its speed ratio to."));
        }
    }
    m_posBiasMultiplier = posMultiplier;
    m_dirBiasMultiplier = dirMultiplier;
    // Stored before the camera turn; GetRelativeInputVector applies that turn itself.
    m_inputVector = input;

    if (input.SqrLength() > k_minInputSqr)
    {
        m_hasInputThisFrame = true;
        if (m_camTransform.Get() != nullptr)
        {
            // A camera looking straight down or up has no horizontal forward: the rotation is
            // then the identity and the input stays world-relative for this update.
            const engine::Quat turn =
                engine::Quat::FromToRotation(engine::Vec3::Forward(), CameraHorizontalForward());
            m_linearInputVector = turn * input;
        }
        else
        {
            m_linearInputVector = input;
        }
        m_desiredVelocity = m_linearInputVector * m_maxSpeed;
    }
    else
    {
        m_hasInputThisFrame = false;
        m_desiredVelocity = engine::Vec3::Zero();
    }
}

// Returns a world yaw in degrees and remembers it, so that it can be held when no other rule
// applies: standing still outside Strafe and Climb with m_resetDirectionOnOnInput off.
float OrvoTrajectoryGenerator::ComputeDesiredOrientation(const engine::Vec3& a_displacement)
{
    float orientation = m_lastDesiredOrientation;
    if (m_trajectoryMode == ETrajectoryMoveMode::Strafe || m_trajectoryMode == ETrajectoryMoveMode::Climb)
    {
        const engine::Vec3 strafe =
            m_camTransform.Get() != nullptr ? CameraHorizontalForward() : m_strafeDirection;
        // A zero strafe direction has no angle to it: SignedAngle gives 0, i.e. world forward.
        orientation = engine::SignedAngle(engine::Vec3::Forward(), strafe, engine::Vec3::Up());
    }
    else if (a_displacement.SqrLength() > k_minDisplacementSqr)
    {
        // With x as the first argument, +z gives 0 degrees and +x gives 90.
        orientation = std::atan2(a_displacement.x, a_displacement.z) * k_rad2Deg;
    }
    else if (m_resetDirectionOnOnInput)
    {
        orientation = GetNode().Yaw();
    }
    m_lastDesiredOrientation = orientation;
    return orientation;
}

void OrvoTrajectoryGenerator::UpdatePrediction()
{
    // Must run first: it sets m_desiredVelocity and the bias multipliers used below.
    ComputeDesiredVelocity();
    // The distance from one sample to the next: 4 m/s at 10 samples per second gives 0.4 m.
    const engine::Vec3 displacement = m_desiredVelocity / p_sampleRate;
    const float orientation = ComputeDesiredOrientation(displacement);
    const float deltaTime = GetTime().DeltaTime();

    // Delta time turns the biases into per-update rates: 15 at 60 updates per second gives 0.25.
    SchedulePredictionJob(m_newTrajPositions.View(), displacement, orientation,
                          m_posBias * m_posBiasMultiplier * deltaTime, m_dirBias * m_dirBiasMultiplier * deltaTime);
}

engine::Vec3 OrvoTrajectoryGenerator::GetRelativeInputVector() const
{
    const engine::Node* camera = m_camTransform.Get();
    if (camera == nullptr)
    {
        return m_inputVector;
    }
    const engine::Quat turn =
        engine::Quat::FromToRotation(engine::Vec3::Forward(), CameraHorizontalForward());
    return GetNode().InverseTransformDirection(turn * m_inputVector);
}

std::span<const engine::Vec3> OrvoTrajectoryGenerator::PredictedPositions()
{
    // The returned span views the live buffer: read it before the next update schedules a job that
    // writes there, or new goal requirements replace the buffer.
    p_trajectoryGenerateJobHandle.Complete();
    return std::span<const engine::Vec3>(p_trajPositions.data(),
                                         static_cast<std::size_t>(p_trajPositions.Length()));
}

std::span<const float> OrvoTrajectoryGenerator::PredictedFacingAngles()
{
    p_trajectoryGenerateJobHandle.Complete();
    return std::span<const float>(p_trajFacingAngles.data(),
                                  static_cast<std::size_t>(p_trajFacingAngles.Length()));
}

}  // namespace Orvo
