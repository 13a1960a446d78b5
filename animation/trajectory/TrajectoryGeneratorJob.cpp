#include "animation/trajectory/TrajectoryGeneratorJob.h"

#include <cmath>

namespace Orvo
{
namespace
{
constexpr float k_twoPi = 6.2831855f;
constexpr float k_deg2Rad = 0.017453292f;
constexpr float k_rad2Deg = 57.29578f;
}  // namespace

float TrajectoryGeneratorJob::LerpAngle(float a_angleA, float a_angleB, float a_t2)
{
    const float d = std::fmod(a_angleB - a_angleA, k_twoPi);
    const float shortest = std::fmod(2.0f * d, k_twoPi) - d;
    return a_angleA + shortest * a_t2;
}

void TrajectoryGeneratorJob::Execute()
{
    const int n = TrajectoryPositions.Length();
    // A horizon at or before now leaves nothing to predict.
    if (n == 0)
    {
        return;
    }
    // Sample i stands for (i + 1) / sample rate seconds ahead, as the goal assembly reads it, so
    // the walk starts from the character itself (a zero offset) one step before sample 0. Were
    // sample 0 the character itself, every goal point would lag by one sample: at 0.15 s the goal
    // would ask for a third less speed than the input does.
    const double count = static_cast<double>(n);
    engine::Vec3 previousNew = engine::Vec3::Zero();
    engine::Vec3 previousOld = engine::Vec3::Zero();
    for (int i = 0; i < n; ++i)
    {
        const double h = static_cast<double>(i + 1) / count;
        const float m = static_cast<float>(1.0 - std::exp(-h * static_cast<double>(MoveRate)));
        // The step this sample took in the previous run.
        const engine::Vec3 step = TrajectoryPositions[i] - previousOld;
        previousOld = TrajectoryPositions[i];
        previousNew = previousNew + step + (DesiredLinearDisplacement - step) * m;
        NewTrajectoryPositions[i] = previousNew;

        const float t = static_cast<float>(1.0 - std::exp(-h * static_cast<double>(TurnRate)));
        TrajectoryRotations[i] =
            LerpAngle(TrajectoryRotations[i] * k_deg2Rad, DesiredOrientation * k_deg2Rad, t) * k_rad2Deg;
    }
    for (int i = 0; i < n; ++i)
    {
        TrajectoryPositions[i] = NewTrajectoryPositions[i];
    }
}

}  // namespace Orvo
