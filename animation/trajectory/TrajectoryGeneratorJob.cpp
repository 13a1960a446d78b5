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
    // A horizon at or before now leaves nothing to predict, not even sample 0.
    if (n == 0)
    {
        return;
    }
    NewTrajectoryPositions[0] = engine::Vec3::Zero();
    TrajectoryRotations[0] = 0.0f;
    const double last = static_cast<double>(n - 1);
    for (int i = 1; i < n; ++i)
    {
        const double h = static_cast<double>(i) / last;
        const float m = static_cast<float>(1.0 - std::exp(-h * static_cast<double>(MoveRate)));
        const engine::Vec3 step = TrajectoryPositions[i] - TrajectoryPositions[i - 1];
        NewTrajectoryPositions[i] =
            NewTrajectoryPositions[i - 1] + step + (DesiredLinearDisplacement - step) * m;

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
