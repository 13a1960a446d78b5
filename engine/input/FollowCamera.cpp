/*
 * Places the camera from two angles kept between frames: look input changes the angles, then the
 * position is rebuilt from the target, so no positional drift builds up.
 */
#include "engine/input/FollowCamera.h"

#include <cmath>

#include "engine/core/Mathf.h"
#include "engine/input/FollowCameraInput.h"
#include "engine/scene/Node.h"

namespace engine
{

void FollowCamera::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_target", &FollowCamera::m_target);
    a_fields.Add("m_targetOffset", &FollowCamera::m_targetOffset);
    a_fields.Add("m_distance", &FollowCamera::m_distance);
    a_fields.Add("m_xSpeed", &FollowCamera::m_xSpeed);
    a_fields.Add("m_ySpeed", &FollowCamera::m_ySpeed);
    a_fields.Add("m_minPitch", &FollowCamera::m_minPitch);
    a_fields.Add("m_maxPitch", &FollowCamera::m_maxPitch);
}

void FollowCamera::OnAfterAnimation()
{
    // Without a target neither the angles nor the node change, so the orbit resumes where it
    // stopped.
    const Node* target = m_target.Get();
    if (target == nullptr)
    {
        return;
    }
    const float x = FollowCameraInput::GetAxis(GetWorld(), "Mouse X");
    const float y = FollowCameraInput::GetAxis(GetWorld(), "Mouse Y");
    // A provider's NaN would stay in the angles for good.
    if (std::isfinite(x) && std::isfinite(y))
    {
        m_yaw = WrapAngle360(m_yaw + m_xSpeed * x);
        // At pitch 69 with speed 2, an input of -1 gives 71, held at the default limit of 70.
        m_pitch = Clamp(m_pitch - m_ySpeed * y, m_minPitch, m_maxPitch);
    }
    const Vec3 focus = target->Position() + m_targetOffset;
    Node& node = GetNode();
    // Position comes before LookAt, because the facing depends on where the node stands.
    node.SetPosition(focus + Quat::Euler(m_pitch, m_yaw, 0.0f) * Vec3{0.0f, 0.0f, -m_distance});
    node.LookAt(focus);
}

}  // namespace engine
