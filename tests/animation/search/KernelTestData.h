/*
 * Draws repeatable random poses and trajectories, packs them into the kernels' record types and
 * computes reference costs in double. A test draws plain values from a seeded generator, passes
 * the packed form to a kernel and the plain form to the matching reference function, then compares
 * the two. The generator is the only shared state: each draw advances it, so the order of calls
 * decides the values. A compile-time loop helper runs a test body for each joint or point count.
 */
#pragma once
// Seeded random poses and trajectories for the kernel tests, kept as plain joint and point
// values so a test can compute the expected cost straight from the formula, independently of
// the packed layouts.

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "animation/search/kernels/RecordLayout.h"

namespace Orvo::Test
{

// The standard fixes the output sequence of mt19937, so a seed gives the same draws on each
// platform. Adding or reordering draws changes the values that come after them.
class TestRandom
{
public:
    explicit TestRandom(std::uint32_t a_seed) : m_engine(a_seed) {}

    // Uniform in [a_low, a_high), from 24 random bits so results do not depend on the library.
    float Uniform(float a_low, float a_high)
    {
        // Dropping 8 of the 32 bits leaves 24, which a float holds exactly. Scaling by 2^-24 is
        // exact too, so unit is at most 16777215 / 16777216 and never reaches 1.
        const float unit = static_cast<float>(m_engine() >> 8) * (1.0f / 16777216.0f);
        return a_low + (a_high - a_low) * unit;
    }
    // Spread over orders of magnitude, so candidate costs are far apart relative to each other.
    float Scale() { return std::exp(Uniform(-3.0f, 3.0f)); }
    std::uint32_t Bits() { return static_cast<std::uint32_t>(m_engine()); }
    // a_count must be above zero, as it is the divisor; results run from 0 to a_count - 1.
    int Index(int a_count) { return static_cast<int>(m_engine() % static_cast<std::uint32_t>(a_count)); }

private:
    std::mt19937 m_engine;
};

struct Vec3f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Positions and velocities are parallel, indexed by joint, and must have the same length.
struct PoseValues
{
    std::vector<Vec3f> m_positions;
    std::vector<Vec3f> m_velocities;
    Vec3f m_body;
};

struct TrajectoryPointValues
{
    Vec3f m_position;
    float m_facing = 0.0f;
};

inline Vec3f RandomVec(TestRandom& a_random, float a_scale)
{
    // Braced initialisers are evaluated left to right, so x, y and z take their draws in a fixed
    // order; plain function arguments would not guarantee that.
    return {a_random.Uniform(-a_scale, a_scale), a_random.Uniform(-a_scale, a_scale),
            a_random.Uniform(-a_scale, a_scale)};
}

inline PoseValues RandomPose(TestRandom& a_random, int a_joints, float a_scale)
{
    PoseValues pose;
    for (int j = 0; j < a_joints; ++j)
    {
        pose.m_positions.push_back(RandomVec(a_random, a_scale));
        pose.m_velocities.push_back(RandomVec(a_random, a_scale));
    }
    pose.m_body = RandomVec(a_random, a_scale);
    return pose;
}

inline std::vector<TrajectoryPointValues> RandomTrajectory(TestRandom& a_random, int a_points, float a_scale)
{
    std::vector<TrajectoryPointValues> points(static_cast<std::size_t>(a_points));
    for (auto& point : points)
    {
        point.m_position = RandomVec(a_random, a_scale);
        // Angles are left unfolded over two turns each way, so two of them can differ by nearly
        // four turns and the folding gets real work.
        point.m_facing = a_random.Uniform(-720.0f, 720.0f);
    }
    return points;
}

// Reads as many joints as the record type holds, without a bounds check, so a_pose needs at least
// that many entries in both vectors.
template <class TRecord>
TRecord PackPose(const PoseValues& a_pose)
{
    TRecord record{};
    for (int j = 0; j < PoseLayout<TRecord>::k_joints; ++j)
    {
        const Vec3f& p = a_pose.m_positions[static_cast<std::size_t>(j)];
        const Vec3f& v = a_pose.m_velocities[static_cast<std::size_t>(j)];
        SetJointPosition(record, j, p.x, p.y, p.z);
        SetJointVelocity(record, j, v.x, v.y, v.z);
    }
    SetBodyVelocity(record, a_pose.m_body.x, a_pose.m_body.y, a_pose.m_body.z);
    return record;
}

// Here the number of points drives the loop, so it must not exceed the record's rows; rows beyond
// it stay zero.
template <class TRecord>
TRecord PackTrajectory(const std::vector<TrajectoryPointValues>& a_points)
{
    TRecord record{};
    for (std::size_t i = 0; i < a_points.size(); ++i)
    {
        const TrajectoryPointValues& point = a_points[i];
        SetTrajectoryPoint(record, static_cast<int>(i), point.m_position.x, point.m_position.y,
                           point.m_position.z, point.m_facing);
    }
    return record;
}

inline double SquaredDistance(const Vec3f& a_l, const Vec3f& a_r)
{
    // Widening before the subtraction keeps float rounding out of the reference value.
    const double x = static_cast<double>(a_l.x) - a_r.x;
    const double y = static_cast<double>(a_l.y) - a_r.y;
    const double z = static_cast<double>(a_l.z) - a_r.z;
    return x * x + y * y + z * z;
}

struct PoseWeightValues
{
    std::vector<float> m_position;  // a_j
    std::vector<float> m_velocity;  // b_j
    float m_body = 0.0f;            // c
    float m_resultant = 0.0f;
    float m_interval = 0.1f;
};

// The pose cost straight from its formula, in double.
inline double ExpectedPoseCost(const PoseValues& a_candidate, const PoseValues& a_current,
                               const PoseWeightValues& a_w, bool a_velocityCosting)
{
    double cost = 0.0;
    for (std::size_t j = 0; j < a_candidate.m_positions.size(); ++j)
    {
        cost += a_w.m_position[j] * SquaredDistance(a_candidate.m_positions[j], a_current.m_positions[j]);
        cost += a_w.m_velocity[j] * SquaredDistance(a_candidate.m_velocities[j], a_current.m_velocities[j]);
        if (a_velocityCosting)
        {
            const Vec3f& p = a_candidate.m_positions[j];
            const Vec3f& q = a_current.m_positions[j];
            // The velocity that would carry the current joint to the candidate's position within
            // the interval: 0.2 apart over 0.1 gives 2. The interval must not be zero.
            const Vec3f carried{(p.x - q.x) / a_w.m_interval, (p.y - q.y) / a_w.m_interval,
                                (p.z - q.z) / a_w.m_interval};
            cost +=
                a_w.m_velocity[j] * a_w.m_resultant * SquaredDistance(a_candidate.m_velocities[j], carried);
        }
    }
    cost += a_w.m_body * SquaredDistance(a_candidate.m_body, a_current.m_body);
    return cost;
}

inline double ExpectedAngularDistance(double a_candidate, double a_desired)
{
    double d = a_candidate - a_desired;
    // Taking off whole turns leaves d in the range from 0 up to 360, for negative input too: -340
    // has a floor of -1 and becomes 20. Above 180 the other way round is shorter, so 340 becomes
    // -20 and the result is 20.
    d = d - std::floor(d / 360.0) * 360.0;
    if (d > 180.0)
    {
        d -= 360.0;
    }
    return std::fabs(d);
}

inline double ExpectedTrajectoryCost(const std::vector<TrajectoryPointValues>& a_candidate,
                                     const std::vector<TrajectoryPointValues>& a_desired,
                                     float a_positionWeight, float a_facingWeight)
{
    double cost = 0.0;
    for (std::size_t i = 0; i < a_candidate.size(); ++i)
    {
        cost += a_positionWeight * SquaredDistance(a_candidate[i].m_position, a_desired[i].m_position);
        cost += a_facingWeight * ExpectedAngularDistance(a_candidate[i].m_facing, a_desired[i].m_facing);
    }
    return cost;
}

// Calls a_function.template operator()<N>() for N = 1 ... TCount.
template <int TCount, class TFunction>
void ForEachCount(TFunction&& a_function)
{
    // The comma fold calls the function in increasing order; the indices start at 0, hence the +
    // 1. A TCount of 3 gives calls with 1, 2 and 3.
    [&]<int... TIndex>(std::integer_sequence<int, TIndex...>)
    {
        (a_function.template operator()<TIndex + 1>(), ...);
    }
    (std::make_integer_sequence<int, TCount>{});
}

}  // namespace Orvo::Test
