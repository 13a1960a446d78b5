#pragma once
// The viewer's free camera: it orbits a target point at a distance, yaw about world up and pitch
// above the ground, and can follow a moving target. Angles in degrees, distances in metres.

#include "apps/viewer/Mat4.h"
#include "engine/core/Vec3.h"

namespace orvoviewer
{

class OrbitCamera
{
public:
    // Yaw 0 looks north (+z); pitch is kept within [5, 89] degrees, distance within [1, 200] m.
    void Orbit(float a_yawDegrees, float a_pitchDegrees);
    // Multiplies the distance (a wheel notch is about 10 %).
    void Zoom(float a_factor);
    // Moves the target across the ground in view directions: a_right and a_forward in metres.
    void Pan(float a_right, float a_forward);
    // Eases the target towards a_point: a_share of the way (1 jumps there).
    void Follow(const engine::Vec3& a_point, float a_share);

    void SetTarget(const engine::Vec3& a_target) { m_target = a_target; }
    void SetDistance(float a_distance);
    const engine::Vec3& Target() const { return m_target; }
    float Yaw() const { return m_yaw; }
    float Pitch() const { return m_pitch; }
    engine::Vec3 Eye() const;
    Mat4 View() const { return Mat4::LookAt(Eye(), m_target, engine::Vec3::Up()); }
    // The ground directions the camera looks along and to its right (unit, y = 0).
    engine::Vec3 GroundForward() const;
    engine::Vec3 GroundRight() const;

private:
    engine::Vec3 m_target{0.0f, 1.0f, 0.0f};
    float m_yaw = -40.0f;  // from the south-east: the demo level's walls stand west and north
    float m_pitch = 28.0f;
    float m_distance = 8.0f;
};

}  // namespace orvoviewer
