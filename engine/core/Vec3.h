#pragma once
// 3-component float vector. World space is right-handed with y up, +z forward and +x right;
// positions are metres and velocities metres per second unless a name says otherwise.

#include <cmath>

#include "engine/core/Mathf.h"

namespace engine
{

struct Vec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float a_x, float a_y, float a_z) : x(a_x), y(a_y), z(a_z) {}

    static constexpr Vec3 Zero() { return {0.0f, 0.0f, 0.0f}; }
    static constexpr Vec3 One() { return {1.0f, 1.0f, 1.0f}; }
    static constexpr Vec3 Up() { return {0.0f, 1.0f, 0.0f}; }
    static constexpr Vec3 Down() { return {0.0f, -1.0f, 0.0f}; }
    static constexpr Vec3 Forward() { return {0.0f, 0.0f, 1.0f}; }
    static constexpr Vec3 Back() { return {0.0f, 0.0f, -1.0f}; }
    static constexpr Vec3 Right() { return {1.0f, 0.0f, 0.0f}; }
    static constexpr Vec3 Left() { return {-1.0f, 0.0f, 0.0f}; }

    constexpr Vec3 operator+(const Vec3& a_o) const { return {x + a_o.x, y + a_o.y, z + a_o.z}; }
    constexpr Vec3 operator-(const Vec3& a_o) const { return {x - a_o.x, y - a_o.y, z - a_o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float a_s) const { return {x * a_s, y * a_s, z * a_s}; }
    constexpr Vec3 operator/(float a_s) const { return {x / a_s, y / a_s, z / a_s}; }
    constexpr Vec3& operator+=(const Vec3& a_o) { return *this = *this + a_o; }
    constexpr Vec3& operator-=(const Vec3& a_o) { return *this = *this - a_o; }
    constexpr Vec3& operator*=(float a_s) { return *this = *this * a_s; }
    constexpr Vec3& operator/=(float a_s) { return *this = *this / a_s; }
    constexpr bool operator==(const Vec3&) const = default;
    constexpr float operator[](int a_i) const { return a_i == 0 ? x : (a_i == 1 ? y : z); }

    constexpr float SqrLength() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(SqrLength()); }
    // Unit vector, or zero for a (near-)zero vector: callers rely on zero staying zero.
    Vec3 Normalized() const
    {
        const float len = Length();
        return len > 1e-5f ? *this / len : Zero();
    }
    // The vector on the ground plane (y dropped).
    constexpr Vec3 Horizontal() const { return {x, 0.0f, z}; }
};

constexpr Vec3 operator*(float a_s, const Vec3& a_v) { return a_v * a_s; }
constexpr float Dot(const Vec3& a_a, const Vec3& a_b) { return a_a.x * a_b.x + a_a.y * a_b.y + a_a.z * a_b.z; }
constexpr Vec3 Cross(const Vec3& a_a, const Vec3& a_b)
{
    return {a_a.y * a_b.z - a_a.z * a_b.y, a_a.z * a_b.x - a_a.x * a_b.z, a_a.x * a_b.y - a_a.y * a_b.x};
}
// Component-wise product.
constexpr Vec3 Scale(const Vec3& a_a, const Vec3& a_b) { return {a_a.x * a_b.x, a_a.y * a_b.y, a_a.z * a_b.z}; }
inline float Distance(const Vec3& a_a, const Vec3& a_b) { return (a_a - a_b).Length(); }
constexpr Vec3 LerpUnclamped(const Vec3& a_a, const Vec3& a_b, float a_t) { return a_a + (a_b - a_a) * a_t; }
constexpr Vec3 Lerp(const Vec3& a_a, const Vec3& a_b, float a_t) { return LerpUnclamped(a_a, a_b, Clamp01(a_t)); }
constexpr Vec3 Min(const Vec3& a_a, const Vec3& a_b)
{
    return {std::min(a_a.x, a_b.x), std::min(a_a.y, a_b.y), std::min(a_a.z, a_b.z)};
}
constexpr Vec3 Max(const Vec3& a_a, const Vec3& a_b)
{
    return {std::max(a_a.x, a_b.x), std::max(a_a.y, a_b.y), std::max(a_a.z, a_b.z)};
}

// Unsigned angle in degrees, [0, 180]; 0 when either vector is zero.
inline float Angle(const Vec3& a_from, const Vec3& a_to)
{
    const float denom = std::sqrt(a_from.SqrLength() * a_to.SqrLength());
    if (denom < 1e-15f)
    {
        return 0.0f;
    }
    return std::acos(Clamp(Dot(a_from, a_to) / denom, -1.0f, 1.0f)) * k_rad2Deg;
}

// Angle in degrees from a_from to a_to, signed by the turn about a_axis (positive = clockwise
// seen from the axis' tip looking down, i.e. +90 turns +z into +x about +y).
inline float SignedAngle(const Vec3& a_from, const Vec3& a_to, const Vec3& a_axis)
{
    const float unsignedAngle = Angle(a_from, a_to);
    const float s = Dot(a_axis, Cross(a_from, a_to));
    return s < 0.0f ? -unsignedAngle : unsignedAngle;
}

inline Vec3 Project(const Vec3& a_v, const Vec3& a_onNormal)
{
    const float sq = a_onNormal.SqrLength();
    return sq < 1e-15f ? Vec3::Zero() : a_onNormal * (Dot(a_v, a_onNormal) / sq);
}
inline Vec3 ProjectOnPlane(const Vec3& a_v, const Vec3& a_planeNormal) { return a_v - Project(a_v, a_planeNormal); }
inline Vec3 ClampMagnitude(const Vec3& a_v, float a_max)
{
    const float sq = a_v.SqrLength();
    return sq > a_max * a_max ? a_v * (a_max / std::sqrt(sq)) : a_v;
}
inline Vec3 MoveTowards(const Vec3& a_current, const Vec3& a_target, float a_maxDistance)
{
    const Vec3 delta = a_target - a_current;
    const float dist = delta.Length();
    if (dist <= a_maxDistance || dist < 1e-9f)
    {
        return a_target;
    }
    return a_current + delta * (a_maxDistance / dist);
}
inline Vec3 SmoothDamp(const Vec3& a_current, const Vec3& a_target, Vec3& a_velocity, float a_smoothTime,
                       float a_deltaTime)
{
    return {SmoothDamp(a_current.x, a_target.x, a_velocity.x, a_smoothTime, a_deltaTime),
            SmoothDamp(a_current.y, a_target.y, a_velocity.y, a_smoothTime, a_deltaTime),
            SmoothDamp(a_current.z, a_target.z, a_velocity.z, a_smoothTime, a_deltaTime)};
}

// Heading of a direction on the ground plane, degrees in [0, 360): atan2(x, z).
inline float YawOf(const Vec3& a_direction)
{
    return WrapAngle360(std::atan2(a_direction.x, a_direction.z) * k_rad2Deg);
}
// The ground-plane unit direction that a yaw faces: (sin, 0, cos).
inline Vec3 DirectionFromYaw(float a_yawDegrees)
{
    const float r = a_yawDegrees * k_deg2Rad;
    return {std::sin(r), 0.0f, std::cos(r)};
}

}  // namespace engine
