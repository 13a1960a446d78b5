/*
 * Keeps a target, yaw, pitch and distance and derives the rest from them: Eye and the ground
 * directions are computed afresh on each call, so no cached value has to be refreshed after a
 * change.
 */
#include "apps/viewer/OrbitCamera.h"

#include <algorithm>
#include <cmath>

namespace orvoviewer
{

namespace
{
constexpr float k_degrees = 3.14159265f / 180.0f;
}

void OrbitCamera::Orbit(float a_yawDegrees, float a_pitchDegrees)
{
    // fmod keeps the sign, so yaw stays between -360 and 360.
    m_yaw = std::fmod(m_yaw + a_yawDegrees, 360.0f);
    // Below 5 degrees the grid degenerates into a line; at 90 the look-at basis is undefined.
    m_pitch = std::clamp(m_pitch + a_pitchDegrees, 5.0f, 89.0f);
}

void OrbitCamera::Zoom(float a_factor)
{
    SetDistance(m_distance * a_factor);
}

void OrbitCamera::SetDistance(float a_distance)
{
    m_distance = std::clamp(a_distance, 1.0f, 200.0f);
}

void OrbitCamera::Pan(float a_right, float a_forward)
{
    m_target += GroundRight() * a_right + GroundForward() * a_forward;
}

void OrbitCamera::Follow(const engine::Vec3& a_point, float a_share)
{
    m_target = engine::Lerp(m_target, a_point, a_share);
}

engine::Vec3 OrbitCamera::GroundForward() const
{
    return {std::sin(m_yaw * k_degrees), 0.0f, std::cos(m_yaw * k_degrees)};
}

engine::Vec3 OrbitCamera::GroundRight() const
{
    const engine::Vec3 f = GroundForward();
    // A quarter turn about world up: forward (0, 0, 1) gives right (1, 0, 0).
    return {f.z, 0.0f, -f.x};
}

engine::Vec3 OrbitCamera::Eye() const
{
    const float c = std::cos(m_pitch * k_degrees);
    const float s = std::sin(m_pitch * k_degrees);
    // At yaw 0, pitch 30 and distance 8, the eye is 6.93 m behind the target and 4 m above.
    return m_target - GroundForward() * (c * m_distance) + engine::Vec3(0.0f, s * m_distance, 0.0f);
}

}  // namespace orvoviewer
