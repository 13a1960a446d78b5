// OrvoAnimator: contact warping of the root while an event plays. After each animation pass the
// root-motion delivery asks for an extra world offset and yaw that close the gap between where
// the animation would put the root at the next contact (m_currentEventRootWorld) and where it
// should be (m_desiredEventRootWorld).

#include <cmath>

#include "animation/core/OrvoAnimator.h"
#include "animation/rootmotion/IOrvoRootMotion.h"
#include "engine/core/Mathf.h"
#include "engine/scene/Node.h"

namespace Orvo
{
namespace
{
constexpr float k_tableRate = 60.0f;

bool Warps(EEventWarpType a_type)
{
    return a_type == EEventWarpType::Linear || a_type == EEventWarpType::Dynamic;
}

float YawOf(const engine::Quat& a_rotation)
{
    return a_rotation.EulerAngles().y;
}
}  // namespace

void OrvoAnimator::FetchEventLookupData(EventFrameData& a_lookupData) const
{
    a_lookupData = EventFrameData();
    const std::vector<EventFrameData>& table = m_curEvent.WarpingLookupTable;
    if (table.empty())
    {
        return;
    }
    const float x = (m_timeSinceMotionChosen + m_eventStartTimeOffset) * k_tableRate;
    const int last = static_cast<int>(table.size()) - 1;
    const int i = std::isfinite(x) ? engine::Clamp(static_cast<int>(std::floor(std::max(x, -1.0f))), 0, last) : last;
    const EventFrameData& entry = table[static_cast<std::size_t>(i)];
    a_lookupData = i < last ? EventFrameData(entry, table[static_cast<std::size_t>(i) + 1], x - static_cast<float>(i))
                            : entry;
}

void OrvoAnimator::UpdateEventWarping(engine::Vec3& a_warp, engine::Quat& a_warpRot)
{
    a_warp = engine::Vec3::Zero();
    a_warpRot = engine::Quat::Identity();
    EventFrameData lookup;
    FetchEventLookupData(lookup);
    // The table is sampled at the clock this pass has reached while the root still stands where
    // the last pass left it: the prediction is taken from the root as this pass will leave it,
    // or it would lag one pass of motion behind and the warp would push that far past the target.
    const engine::Node& root = RootNode();
    const engine::Vec3 rootAfter = root.Position() + m_rootMotionPass.DeltaPosition;
    const engine::Quat rotationAfter = m_rootMotionPass.RootRotation;
    // Remaining warp times are clip seconds; the warp is spread over real time. With the clip
    // stopped no time passes: no warping while time remains, the rest at once when none does.
    const auto realTime = [this](float a_clipTime)
    {
        if (m_playbackSpeed > engine::k_floatEpsilon)
        {
            return a_clipTime / m_playbackSpeed;
        }
        return a_clipTime > 0.0f ? engine::k_infinity : 0.0f;
    };

    if (lookup.WarpRotThisFrame && Warps(m_rotWarpType))
    {
        m_currentEventRootWorld.RotationY = YawOf(rotationAfter) + lookup.relativeContactRootRotY;
        const float r = realTime(lookup.RemainingRotWarpTime);
        if (std::isfinite(r))
        {
            a_warpRot = m_rotWarpType == EEventWarpType::Dynamic ? ComputeSimpleDynamicEventRotationWarping(r)
                                                                 : ComputeLinearEventRotationWarping(r);
        }
    }
    if (Warps(m_warpType))
    {
        m_currentEventRootWorld.Position = rootAfter + rotationAfter * lookup.relativeContactRoot;
    }
    if (lookup.WarpPosThisFrame && Warps(m_warpType))
    {
        const float r = realTime(lookup.RemainingWarpTime);
        if (std::isfinite(r))
        {
            a_warp = m_warpType == EEventWarpType::Dynamic ? ComputeSimpleDynamicEventWarping(r)
                                                           : ComputeLinearEventWarping(r);
        }
    }
}

engine::Vec3 OrvoAnimator::ComputeLinearEventWarping(float a_remainingWarpTime)
{
    const engine::Vec3 error = m_desiredEventRootWorld.Position - m_currentEventRootWorld.Position;
    engine::Vec3 step = error;
    if (a_remainingWarpTime > engine::k_floatEpsilon)
    {
        step = error / a_remainingWarpTime * p_currentDeltaTime;
        if (step.SqrLength() > error.SqrLength())
        {
            step = error;
        }
    }
    m_currentEventRootWorld.Position += step;
    return step;
}

engine::Quat OrvoAnimator::ComputeLinearEventRotationWarping(float a_remainingWarpTime)
{
    float& current = m_currentEventRootWorld.RotationY;
    const float desired = m_desiredEventRootWorld.RotationY;
    const float d = engine::DeltaAngle(current, desired);
    float step = 0.0f;
    if (a_remainingWarpTime > engine::k_floatEpsilon)
    {
        m_linearWarpRotRate = d / a_remainingWarpTime;
        step = m_linearWarpRotRate * p_currentDeltaTime;
        current += std::fabs(step) > std::fabs(desired - current) ? desired - current : step;
    }
    else
    {
        step = m_linearWarpRotRate * p_currentDeltaTime;
        current += d;
    }
    return engine::Quat::FromYaw(step);
}

engine::Vec3 OrvoAnimator::ComputeSimpleDynamicEventWarping(float a_remainingWarpTime)
{
    engine::Vec3& current = m_currentEventRootWorld.Position;
    const engine::Vec3& desired = m_desiredEventRootWorld.Position;
    engine::Vec3 step = desired - current;
    if (a_remainingWarpTime > engine::k_floatEpsilon)
    {
        const engine::Vec3 p = RootNode().Position();
        const engine::Vec3 delta = m_rootMotionPass.DeltaPosition;
        // Per axis: this pass's animated motion scaled by how much farther the desired point is
        // than the animated one, less the motion itself; where the animation barely moves on an
        // axis, the error is spread evenly instead.
        const auto axis = [&](float engine::Vec3::*a_axis)
        {
            const float animated = current.*a_axis - p.*a_axis;
            const float wanted = desired.*a_axis - p.*a_axis;
            return std::fabs(animated) > 0.01f ? wanted * (delta.*a_axis) / animated - delta.*a_axis
                                               : wanted / a_remainingWarpTime * p_currentDeltaTime;
        };
        const engine::Vec3 s{axis(&engine::Vec3::x), axis(&engine::Vec3::y), axis(&engine::Vec3::z)};
        const engine::Vec3 n = (desired - current).Normalized();
        step = {std::fabs(s.x) * n.x, std::fabs(s.y) * n.y, std::fabs(s.z) * n.z};
    }
    current += step;
    return step;
}

engine::Quat OrvoAnimator::ComputeSimpleDynamicEventRotationWarping(float a_remainingWarpTime)
{
    const float current = m_currentEventRootWorld.RotationY;
    const float desired = m_desiredEventRootWorld.RotationY;
    float step = desired - current;
    if (a_remainingWarpTime > engine::k_floatEpsilon)
    {
        const float y0 = YawOf(RootNode().Rotation());
        const float animTurn = engine::DeltaAngle(y0, YawOf(m_rootMotionPass.RootRotation));
        const float toDesired = engine::DeltaAngle(y0, desired);
        const float toCurrent = engine::DeltaAngle(y0, current);
        // The animation's own turn is in the pass already: only the scaled turn beyond it is
        // added, as for the position.
        step = std::fabs(toCurrent) > 0.0001f ? toDesired * animTurn / toCurrent - animTurn
                                              : toDesired / a_remainingWarpTime * p_currentDeltaTime;
        if (std::fabs(engine::DeltaAngle(current + step, desired)) > std::fabs(engine::DeltaAngle(current, desired)))
        {
            step = -step;  // never away from the target
        }
    }
    return engine::Quat::FromYaw(step);
}

void OrvoAnimator::SnapToContact()
{
    // The contact is detected in the pass that crosses it, while the root still stands where the
    // last pass left it; the warping's prediction of the contact (m_currentEventRootWorld) is
    // taken from there. Moving the root by the prediction's remaining error puts it on the
    // desired point at the contact itself; putting the root on the point would carry it this
    // pass's motion past it.
    engine::Node& root = RootNode();
    IOrvoRootMotion* applicator = m_rootMotion.Get();
    if (m_warpType == EEventWarpType::Dynamic)
    {
        const engine::Vec3 position =
            root.Position() + m_desiredEventRootWorld.Position - m_currentEventRootWorld.Position;
        applicator != nullptr ? applicator->SetPosition(position) : root.SetPosition(position);
        m_currentEventRootWorld.Position = m_desiredEventRootWorld.Position;
    }
    if (m_rotWarpType == EEventWarpType::Dynamic)
    {
        const float yaw = YawOf(root.Rotation()) +
                          engine::DeltaAngle(m_currentEventRootWorld.RotationY, m_desiredEventRootWorld.RotationY);
        applicator != nullptr ? applicator->SetRotation(engine::Quat::FromYaw(yaw))
                              : root.SetRotation(engine::Quat::FromYaw(yaw));
        m_currentEventRootWorld.RotationY = m_desiredEventRootWorld.RotationY;
    }
}

void OrvoAnimator::ModifyDesiredEventContact(EventContact a_desiredContact)
{
    const std::size_t i = static_cast<std::size_t>(m_curEventContactIndex);
    if (!IsEventPlaying() || m_curEventContacts == nullptr || i >= m_curEventContacts->size() ||
        i >= m_curEvent.RootContactOffset.size())
    {
        return;
    }
    const EventContact& o = m_curEvent.RootContactOffset[i];
    (*m_curEventContacts)[i] = a_desiredContact;
    m_desiredEventRootWorld.RotationY = a_desiredContact.RotationY + o.RotationY;
    m_desiredEventRootWorld.Position =
        a_desiredContact.Position + engine::Quat::FromYaw(a_desiredContact.RotationY) * o.Position;
}

void OrvoAnimator::ModifyDesiredEventContactPosition(engine::Vec3 a_desiredPosition)
{
    const std::size_t i = static_cast<std::size_t>(m_curEventContactIndex);
    if (!IsEventPlaying() || m_curEventContacts == nullptr || i >= m_curEventContacts->size() ||
        i >= m_curEvent.RootContactOffset.size())
    {
        return;
    }
    EventContact& c = (*m_curEventContacts)[i];
    c.Position = a_desiredPosition;
    m_desiredEventRootWorld.Position =
        a_desiredPosition + engine::Quat::FromYaw(c.RotationY) * m_curEvent.RootContactOffset[i].Position;
}

void OrvoAnimator::ModifyDesiredEventContactRotation(float a_desiredRotationY)
{
    const std::size_t i = static_cast<std::size_t>(m_curEventContactIndex);
    if (!IsEventPlaying() || m_curEventContacts == nullptr || i >= m_curEventContacts->size() ||
        i >= m_curEvent.RootContactOffset.size())
    {
        return;
    }
    (*m_curEventContacts)[i].RotationY = a_desiredRotationY;
    m_desiredEventRootWorld.RotationY = m_curEvent.RootContactOffset[i].RotationY + a_desiredRotationY;
}

}  // namespace Orvo
