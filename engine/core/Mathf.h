#pragma once
// Scalar helpers and the game's angle conventions. Angles are degrees unless a name says Rad.
// Yaw is the rotation about world up (+y); 0 faces +z and +90 faces +x.

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine
{

inline constexpr float k_pi = 3.14159265358979323846f;
inline constexpr float k_deg2Rad = k_pi / 180.0f;
inline constexpr float k_rad2Deg = 180.0f / k_pi;
// The smallest positive float is the denormal minimum; the build never flushes denormals, so
// comparisons against it behave as written.
inline constexpr float k_floatEpsilon = std::numeric_limits<float>::denorm_min();
inline constexpr float k_floatMax = std::numeric_limits<float>::max();
inline constexpr float k_infinity = std::numeric_limits<float>::infinity();

constexpr float Clamp(float a_value, float a_min, float a_max) { return std::min(std::max(a_value, a_min), a_max); }
constexpr float Clamp01(float a_value) { return Clamp(a_value, 0.0f, 1.0f); }
constexpr int Clamp(int a_value, int a_min, int a_max) { return std::min(std::max(a_value, a_min), a_max); }
constexpr float Lerp(float a_from, float a_to, float a_t) { return a_from + (a_to - a_from) * Clamp01(a_t); }
constexpr float LerpUnclamped(float a_from, float a_to, float a_t) { return a_from + (a_to - a_from) * a_t; }
// 0 when the range is empty.
constexpr float InverseLerp(float a_from, float a_to, float a_value)
{
    return a_from != a_to ? Clamp01((a_value - a_from) / (a_to - a_from)) : 0.0f;
}
// +1 for zero and positive values, as the gameplay code expects.
constexpr float Sign(float a_value) { return a_value >= 0.0f ? 1.0f : -1.0f; }

// a_value wrapped into [0, a_length).
inline float Repeat(float a_value, float a_length)
{
    if (!(a_length > 0.0f))
    {
        return 0.0f;
    }
    const float r = a_value - std::floor(a_value / a_length) * a_length;
    return r >= a_length ? 0.0f : r;
}

// An angle wrapped into [0, 360).
inline float WrapAngle360(float a_degrees) { return Repeat(a_degrees, 360.0f); }

// An angle wrapped into (-180, 180].
inline float WrapAngle180(float a_degrees)
{
    const float r = WrapAngle360(a_degrees);
    return r > 180.0f ? r - 360.0f : r;
}

// Signed shortest difference a_to - a_from, in (-180, 180].
inline float DeltaAngle(float a_from, float a_to) { return WrapAngle180(a_to - a_from); }

// Interpolates along the shortest arc; the result is not wrapped.
inline float LerpAngle(float a_from, float a_to, float a_t) { return a_from + DeltaAngle(a_from, a_to) * Clamp01(a_t); }

// The same in radians (shortest arc, result unwrapped).
inline float LerpAngleRad(float a_from, float a_to, float a_t)
{
    return LerpAngle(a_from * k_rad2Deg, a_to * k_rad2Deg, a_t) * k_deg2Rad;
}

inline float MoveTowards(float a_current, float a_target, float a_maxDelta)
{
    if (std::fabs(a_target - a_current) <= a_maxDelta)
    {
        return a_target;
    }
    return a_current + Sign(a_target - a_current) * a_maxDelta;
}

inline float MoveTowardsAngle(float a_current, float a_target, float a_maxDelta)
{
    const float delta = DeltaAngle(a_current, a_target);
    if (-a_maxDelta < delta && delta < a_maxDelta)
    {
        return a_target;
    }
    return MoveTowards(a_current, a_current + delta, a_maxDelta);
}

// Critically damped spring towards a_target reaching it in about a_smoothTime seconds;
// a_velocity carries the spring's state between calls.
inline float SmoothDamp(float a_current, float a_target, float& a_velocity, float a_smoothTime, float a_deltaTime,
                        float a_maxSpeed = k_infinity)
{
    const float smoothTime = std::max(0.0001f, a_smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * a_deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float maxChange = a_maxSpeed * smoothTime;
    const float change = Clamp(a_current - a_target, -maxChange, maxChange);
    const float target = a_current - change;
    const float temp = (a_velocity + omega * change) * a_deltaTime;
    a_velocity = (a_velocity - omega * temp) * decay;
    float result = target + (change + temp) * decay;
    // Never overshoot the original target.
    if ((a_target - a_current > 0.0f) == (result > a_target))
    {
        result = a_target;
        a_velocity = a_deltaTime > 0.0f ? (result - a_target) / a_deltaTime : 0.0f;
    }
    return result;
}

inline bool Approximately(float a_a, float a_b)
{
    return std::fabs(a_b - a_a) < std::max(1e-6f * std::max(std::fabs(a_a), std::fabs(a_b)), 1e-30f);
}

}  // namespace engine
