/*
 * Fills the prediction buffers with a straight-line motion worked out afresh each update, so no
 * sample depends on its previous value. The frame or the physics callback, whichever the
 * animator's update mode selects, enters the base's UpdatePastTrajectory, which calls back
 * UpdatePrediction here to schedule the job.
 */
#include "animation/trajectory/OrvoConstantVelocityTrajectoryGenerator.h"

#include "engine/jobs/BufferView.h"
#include "engine/jobs/JobSystem.h"

namespace Orvo
{
namespace
{

// Sample j lies (j + 1) / rate seconds ahead.
struct ConstantVelocityJob
{
    engine::BufferView<engine::Vec3> positions;
    engine::BufferView<float> facings;
    engine::Vec3 velocity;
    float facing;
    float sampleRate;

    void Execute()
    {
        for (int j = 0; j < positions.Length(); ++j)
        {
            // Positions are offsets from the character: at 2 m/s and 10 samples per second, sample
            // 0 is 0.2 m away and sample 4 is 1 m away.
            positions[j] = velocity * (static_cast<float>(j + 1) / sampleRate);
            facings[j] = facing;
        }
    }
};

}  // namespace

void OrvoConstantVelocityTrajectoryGenerator::DescribeFields(engine::FieldList& a_fields)
{
    OrvoTrajectoryGeneratorBase::DescribeFields(a_fields);
    a_fields.Add("m_velocity", &OrvoConstantVelocityTrajectoryGenerator::m_velocity);
}

void OrvoConstantVelocityTrajectoryGenerator::Setup(std::span<const float> /*a_predictionTimes*/)
{
}

void OrvoConstantVelocityTrajectoryGenerator::UpdatePrediction()
{
    // A velocity near zero has no usable yaw, so the current facing is held.
    const float facing = HasMovementInput() ? engine::YawOf(m_velocity) : p_curFacingAngle;
    const ConstantVelocityJob job{p_trajPositions.View(), p_trajFacingAngles.View(), m_velocity, facing,
                                  p_sampleRate};
    p_trajectoryGenerateJobHandle = engine::JobSystem::Current().Schedule(job);
}

void OrvoConstantVelocityTrajectoryGenerator::OnUpdate()
{
    if (!UpdatesInPhysicsStep())
    {
        UpdatePastTrajectory();
    }
}

void OrvoConstantVelocityTrajectoryGenerator::OnPhysicsStep()
{
    if (UpdatesInPhysicsStep())
    {
        UpdatePastTrajectory();
    }
}

}  // namespace Orvo
