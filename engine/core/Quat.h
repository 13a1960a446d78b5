#pragma once
// Unit quaternion rotation (x, y, z, w). Composition a * b applies b first, then a.

#include <cmath>

#include "engine/core/Mathf.h"
#include "engine/core/Vec3.h"

namespace engine
{

struct Quat
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quat() = default;
    constexpr Quat(float a_x, float a_y, float a_z, float a_w) : x(a_x), y(a_y), z(a_z), w(a_w) {}

    static constexpr Quat Identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

    // Rotation by a_degrees about a_axis (normalised here; a zero axis gives identity).
    static Quat AngleAxis(float a_degrees, const Vec3& a_axis);
    // Rotation about world up: yaw 90 turns +z into +x.
    static Quat FromYaw(float a_degrees) { return AngleAxis(a_degrees, Vec3::Up()); }
    // Euler angles in degrees, applied z, then x, then y (roll, pitch, yaw).
    static Quat Euler(float a_x, float a_y, float a_z);
    static Quat Euler(const Vec3& a_degrees) { return Euler(a_degrees.x, a_degrees.y, a_degrees.z); }
    // Rotation whose forward (+z) is a_forward and whose up is as close to a_up as possible.
    // Identity for a zero forward.
    static Quat LookRotation(const Vec3& a_forward, const Vec3& a_up = Vec3::Up());
    // Shortest rotation turning a_from into a_to (identity when either is zero).
    static Quat FromToRotation(const Vec3& a_from, const Vec3& a_to);

    constexpr Quat operator*(const Quat& a_o) const
    {
        return {w * a_o.x + x * a_o.w + y * a_o.z - z * a_o.y, w * a_o.y - x * a_o.z + y * a_o.w + z * a_o.x,
                w * a_o.z + x * a_o.y - y * a_o.x + z * a_o.w, w * a_o.w - x * a_o.x - y * a_o.y - z * a_o.z};
    }
    // Rotates a vector.
    constexpr Vec3 operator*(const Vec3& a_v) const
    {
        const Vec3 u{x, y, z};
        const Vec3 t = Cross(u, a_v) * 2.0f;
        return a_v + t * w + Cross(u, t);
    }
    constexpr bool operator==(const Quat&) const = default;

    constexpr Quat Conjugate() const { return {-x, -y, -z, w}; }
    // The inverse of a unit quaternion.
    constexpr Quat Inverse() const { return Conjugate(); }
    Quat Normalized() const;

    Vec3 Forward() const { return *this * Vec3::Forward(); }
    Vec3 Up() const { return *this * Vec3::Up(); }
    Vec3 Right() const { return *this * Vec3::Right(); }
    // Heading of the rotated forward on the ground plane, degrees in [0, 360).
    float Yaw() const { return YawOf(Forward()); }
    // Euler angles in degrees, each in [0, 360), matching Euler().
    Vec3 EulerAngles() const;
};

constexpr float Dot(const Quat& a_a, const Quat& a_b)
{
    return a_a.x * a_b.x + a_a.y * a_b.y + a_a.z * a_b.z + a_a.w * a_b.w;
}
// Angle in degrees between two rotations, [0, 180].
float Angle(const Quat& a_a, const Quat& a_b);
// Normalised linear interpolation along the shorter arc (t clamped to [0, 1]).
Quat Lerp(const Quat& a_a, const Quat& a_b, float a_t);
// Spherical interpolation along the shorter arc (t clamped to [0, 1]).
Quat Slerp(const Quat& a_a, const Quat& a_b, float a_t);
Quat SlerpUnclamped(const Quat& a_a, const Quat& a_b, float a_t);
// Turns a_from towards a_to by at most a_maxDegrees.
Quat RotateTowards(const Quat& a_from, const Quat& a_to, float a_maxDegrees);
// Angle (degrees) and unit axis of a rotation; axis +x for identity.
void ToAngleAxis(const Quat& a_q, float& a_degrees, Vec3& a_axis);

}  // namespace engine
