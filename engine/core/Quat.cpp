/*
 * Builds, converts, compares and blends rotations stored as quaternions. Angles enter and leave in
 * degrees and become radians only around the trigonometric calls. Euler composes AngleAxis turns,
 * LookRotation goes through a matrix basis, and RotateTowards combines Angle with SlerpUnclamped.
 * Since q and -q are the same rotation, the comparing and blending code handles the sign so that
 * it takes the shorter arc.
 */
#include "engine/core/Quat.h"

namespace engine
{
namespace
{
// Quaternion of the rotation whose matrix has the columns a_right, a_up, a_forward.
Quat FromBasis(const Vec3& a_r, const Vec3& a_u, const Vec3& a_f)
{
    const float m00 = a_r.x, m01 = a_u.x, m02 = a_f.x;
    const float m10 = a_r.y, m11 = a_u.y, m12 = a_f.y;
    const float m20 = a_r.z, m21 = a_u.z, m22 = a_f.z;
    // The trace equals 4w² - 1, so a positive one means w is large enough to divide by. Otherwise
    // the largest diagonal entry picks x, y or z as divisor, and s is four times the chosen
    // component. A half turn about +y has the diagonal -1, 1, -1: the trace is -1, the y branch
    // gets s = 4, and the result is (0, 1, 0, 0).
    const float trace = m00 + m11 + m22;
    Quat q;
    if (trace > 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    }
    else if (m00 > m11 && m00 > m22)
    {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    }
    else if (m11 > m22)
    {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    }
    else
    {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}
}  // namespace

Quat Quat::AngleAxis(float a_degrees, const Vec3& a_axis)
{
    const Vec3 axis = a_axis.Normalized();
    if (axis.SqrLength() == 0.0f)
    {
        return Identity();
    }
    // A unit quaternion holds the sine and cosine of half the angle: 90 degrees about +y gives
    // about (0, 0.707, 0, 0.707).
    const float half = a_degrees * k_deg2Rad * 0.5f;
    const float s = std::sin(half);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

Quat Quat::Euler(float a_x, float a_y, float a_z)
{
    // The rightmost factor acts first. EulerAngles inverts exactly this order, so the two must
    // change together.
    return AngleAxis(a_y, Vec3::Up()) * AngleAxis(a_x, Vec3::Right()) * AngleAxis(a_z, Vec3::Forward());
}

Quat Quat::LookRotation(const Vec3& a_forward, const Vec3& a_up)
{
    const Vec3 f = a_forward.Normalized();
    if (f.SqrLength() == 0.0f)
    {
        return Identity();
    }
    Vec3 r = Cross(a_up, f).Normalized();
    if (r.SqrLength() == 0.0f)
    {
        // Forward parallel to up: any right vector perpendicular to forward will do.
        r = Cross(std::fabs(f.y) < 0.9f ? Vec3::Up() : Vec3::Forward(), f).Normalized();
    }
    // f and r are perpendicular unit vectors, so their cross product already has unit length.
    const Vec3 u = Cross(f, r);
    return FromBasis(r, u, f);
}

Quat Quat::FromToRotation(const Vec3& a_from, const Vec3& a_to)
{
    const Vec3 a = a_from.Normalized();
    const Vec3 b = a_to.Normalized();
    if (a.SqrLength() == 0.0f || b.SqrLength() == 0.0f)
    {
        return Identity();
    }
    const float d = Dot(a, b);
    // For nearly opposite vectors both the cross product and 1 + d approach zero and give no
    // usable axis. Any axis perpendicular to a serves for the half turn; when a lies along x, the
    // first cross product vanishes and up is used.
    if (d < -0.999999f)
    {
        Vec3 axis = Cross(Vec3::Right(), a);
        if (axis.SqrLength() < 1e-6f)
        {
            axis = Cross(Vec3::Up(), a);
        }
        return AngleAxis(180.0f, axis);
    }
    const Vec3 c = Cross(a, b);
    // The cross product has length sin(angle) and w is 1 + cos(angle), which is the half-angle
    // quaternion scaled by 2 cos(angle / 2). Normalising removes that factor without any
    // trigonometry.
    return Quat{c.x, c.y, c.z, 1.0f + d}.Normalized();
}

Quat Quat::Normalized() const
{
    const float len = std::sqrt(Dot(*this, *this));
    if (len < 1e-12f)
    {
        return Identity();
    }
    return {x / len, y / len, z / len, w / len};
}

Vec3 Quat::EulerAngles() const
{
    const float m12 = 2.0f * (y * z - w * x);
    // m12 is minus the sine of the pitch. Rounding can push it just past 1, where asin would
    // return NaN, hence the clamp.
    const float pitch = std::asin(Clamp(-m12, -1.0f, 1.0f));
    float yaw = 0.0f;
    float roll = 0.0f;
    // Near a pitch of 90 degrees up or down, the atan2 arguments used here for yaw and roll all
    // approach zero, so the other branch takes yaw from different matrix entries and leaves roll
    // at 0.
    if (std::fabs(m12) < 0.99999f)
    {
        yaw = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y));
        roll = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z));
    }
    else
    {
        // Gimbal lock: fold the roll into the yaw.
        yaw = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z));
    }
    return {WrapAngle360(pitch * k_rad2Deg), WrapAngle360(yaw * k_rad2Deg), WrapAngle360(roll * k_rad2Deg)};
}

float Angle(const Quat& a_a, const Quat& a_b)
{
    // The dot product is the cosine of half the angle between the rotations, so the result is
    // doubled. The absolute value treats q and -q as equal.
    const float d = std::fabs(Dot(a_a, a_b));
    return d >= 1.0f ? 0.0f : 2.0f * std::acos(d) * k_rad2Deg;
}

Quat Lerp(const Quat& a_a, const Quat& a_b, float a_t)
{
    const float t = Clamp01(a_t);
    // Negating b when the dot product is negative keeps the blend on the shorter arc.
    const float sign = Dot(a_a, a_b) < 0.0f ? -1.0f : 1.0f;
    const Quat q{a_a.x + (sign * a_b.x - a_a.x) * t, a_a.y + (sign * a_b.y - a_a.y) * t,
                 a_a.z + (sign * a_b.z - a_a.z) * t, a_a.w + (sign * a_b.w - a_a.w) * t};
    return q.Normalized();
}

Quat SlerpUnclamped(const Quat& a_a, const Quat& a_b, float a_t)
{
    float d = Dot(a_a, a_b);
    Quat b = a_b;
    if (d < 0.0f)
    {
        d = -d;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    // 0.9995 corresponds to rotations about 3.6 degrees apart.
    if (d > 0.9995f)
    {
        // Nearly parallel: the linear form is exact enough and avoids dividing by sin(0).
        const Quat q{a_a.x + (b.x - a_a.x) * a_t, a_a.y + (b.y - a_a.y) * a_t, a_a.z + (b.z - a_a.z) * a_t,
                     a_a.w + (b.w - a_a.w) * a_t};
        return q.Normalized();
    }
    const float theta = std::acos(d);
    const float s = std::sin(theta);
    // The weights are 1 and 0 at a_t = 0, and 0 and 1 at a_t = 1; values outside that range
    // continue along the same arc.
    const float wa = std::sin((1.0f - a_t) * theta) / s;
    const float wb = std::sin(a_t * theta) / s;
    return Quat{a_a.x * wa + b.x * wb, a_a.y * wa + b.y * wb, a_a.z * wa + b.z * wb, a_a.w * wa + b.w * wb}
        .Normalized();
}

Quat Slerp(const Quat& a_a, const Quat& a_b, float a_t) { return SlerpUnclamped(a_a, a_b, Clamp01(a_t)); }

Quat RotateTowards(const Quat& a_from, const Quat& a_to, float a_maxDegrees)
{
    const float angle = Angle(a_from, a_to);
    if (angle <= 0.0f)
    {
        return a_to;
    }
    // With 90 degrees to go and a limit of 30, the fraction is 1/3. Capping it at 1 prevents
    // turning past a_to.
    return SlerpUnclamped(a_from, a_to, std::min(1.0f, a_maxDegrees / angle));
}

void ToAngleAxis(const Quat& a_q, float& a_degrees, Vec3& a_axis)
{
    Quat q = a_q.Normalized();
    // Flipping the sign keeps the angle within 180 degrees: 270 about +y is reported as 90 about
    // -y.
    if (q.w < 0.0f)
    {
        q = {-q.x, -q.y, -q.z, -q.w};
    }
    // This is the sine of half the angle; the max keeps rounding from putting a negative value
    // under the root. Near zero the axis is undefined, so +x stands in below.
    const float s = std::sqrt(std::max(0.0f, 1.0f - q.w * q.w));
    a_degrees = 2.0f * std::acos(Clamp(q.w, -1.0f, 1.0f)) * k_rad2Deg;
    a_axis = s < 1e-6f ? Vec3::Right() : Vec3{q.x / s, q.y / s, q.z / s};
}

}  // namespace engine
