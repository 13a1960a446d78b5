#pragma once
// The prediction job of the input-driven trajectory generator: one single job per update.
//
// The previous run's samples are the starting point, so over frames the prediction is a filter:
// each predicted step moves toward the desired step at a rate that grows with its distance into
// the future (near samples keep the current motion, far ones follow the input). Sample i is the
// offset (i + 1) / sample rate seconds ahead: with constant input the samples converge to
// (i + 1) x DesiredLinearDisplacement.
//
// Thread: runs on a worker; it is the only accessor of the three buffers until it is completed.

#include "engine/core/Vec3.h"
#include "engine/jobs/BufferView.h"

namespace Orvo
{

struct TrajectoryGeneratorJob
{
    engine::BufferView<engine::Vec3> TrajectoryPositions;     // offsets in world axes, read and written
    engine::BufferView<float> TrajectoryRotations;            // world facing, degrees, read and written
    engine::BufferView<engine::Vec3> NewTrajectoryPositions;  // scratch, same length
    float CurrentRotation = 0.0f;                             // not used by the job
    engine::Vec3 DesiredLinearDisplacement;                   // metres per sample
    float DesiredOrientation = 0.0f;                          // degrees
    float MoveRate = 0.0f;                                    // position bias x delta time
    float TurnRate = 0.0f;                                    // direction bias x delta time

    void Execute();

    // Shortest-arc interpolation of two angles in radians, t not clamped, result unwrapped.
    static float LerpAngle(float a_angleA, float a_angleB, float a_t2);
};

}  // namespace Orvo
