#pragma once
// A minimal follow camera: orbits its node around a target at a fixed distance, turned by the
// "Mouse X" (yaw) and "Mouse Y" (pitch) look axes it polls from FollowCameraInput every frame
// after the animation pass, and looks at the target.
//
// Each frame with a target: yaw += m_xSpeed * "Mouse X"; pitch = clamp(pitch - m_ySpeed *
// "Mouse Y", m_minPitch, m_maxPitch) (pushing up looks up); the node goes to target position +
// Euler(pitch, yaw, 0) * (0, 0, -m_distance) plus m_targetOffset, facing the target.
//
// Authored fields: m_target (node, none), m_targetOffset (Vec3, (0, 1.5, 0) m), m_distance (m,
// 4), m_xSpeed, m_ySpeed (degrees per axis unit, 3 and 2), m_minPitch, m_maxPitch (degrees,
// -30, 70). Main thread only.

#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{

class FollowCamera : public Component
{
public:
    static void DescribeFields(FieldList& a_fields);

    void OnAfterAnimation() override;

    float Yaw() const { return m_yaw; }
    float Pitch() const { return m_pitch; }

    Handle<Node> m_target;
    Vec3 m_targetOffset{0.0f, 1.5f, 0.0f};
    float m_distance = 4.0f;
    float m_xSpeed = 3.0f;
    float m_ySpeed = 2.0f;
    float m_minPitch = -30.0f;
    float m_maxPitch = 70.0f;

private:
    float m_yaw = 0.0f;
    float m_pitch = 0.0f;
};

}  // namespace engine
