/*
 * Integrates speed and turn-rate profiles into evenly spaced root samples, then answers queries by
 * interpolating between them. Integration runs outwards from time 0 in both directions, so a path
 * can include a stretch before the clip begins.
 */
#include "tools/baker/procedural/RootPath.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Mathf.h"

namespace OrvoBake
{

RootPath RootPath::Integrate(float a_from, float a_to, const Profile& a_speed, const Profile& a_turnRate,
                             float a_travelAngle)
{
    RootPath path;
    path.m_travelAngle = a_travelAngle;
    const float h = path.m_step;
    // Rounding up to whole steps keeps time 0 on a sample and covers the requested range. With a
    // step of 0.01, for example, a start of -0.015 gives two steps and m_from = -0.02.
    const int before = static_cast<int>(std::ceil(std::max(0.0f, -a_from) / h));
    const int after = static_cast<int>(std::ceil(std::max(0.0f, a_to) / h));
    path.m_from = -static_cast<float>(before) * h;
    path.m_samples.resize(static_cast<std::size_t>(before + after + 1));
    auto& s = path.m_samples;
    const auto origin = static_cast<std::size_t>(before);
    s[origin] = {engine::Vec3::Zero(), 0.0f, a_speed(0.0f)};
    // Midpoint integration both ways from the origin, so that the origin is exact at time 0.
    for (std::size_t i = origin + 1; i < s.size(); ++i)
    {
        const float t0 = path.m_from + h * static_cast<float>(i - 1);
        const float tm = t0 + 0.5f * h;
        const float yawMid = s[i - 1].yaw + a_turnRate(t0) * 0.5f * h;
        // The travel angle turns only the direction of movement, not the stored yaw: at 180 the
        // character moves backwards while still facing forwards.
        const engine::Vec3 dir = engine::DirectionFromYaw(yawMid + a_travelAngle);
        s[i].position = s[i - 1].position + dir * (a_speed(tm) * h);
        s[i].yaw = s[i - 1].yaw + a_turnRate(tm) * h;
        s[i].speed = a_speed(t0 + h);
    }
    // Mirrors the forward pass with subtracted steps. The test comes before the decrement, so the
    // unsigned index stops at 0, and nothing runs when the origin is the first sample.
    for (std::size_t i = origin; i-- > 0;)
    {
        const float t1 = path.m_from + h * static_cast<float>(i + 1);
        const float tm = t1 - 0.5f * h;
        const float yawMid = s[i + 1].yaw - a_turnRate(t1) * 0.5f * h;
        const engine::Vec3 dir = engine::DirectionFromYaw(yawMid + a_travelAngle);
        s[i].position = s[i + 1].position - dir * (a_speed(tm) * h);
        s[i].yaw = s[i + 1].yaw - a_turnRate(tm) * h;
        s[i].speed = a_speed(t1 - h);
    }
    return path;
}

RootSample RootPath::Sample(float a_time) const
{
    const float x = std::clamp((a_time - m_from) / m_step, 0.0f, static_cast<float>(m_samples.size() - 1));
    // Capping at size - 2 keeps i + 1 valid: at the end of the path u becomes 1 and the last
    // sample is returned. The path needs at least two samples.
    const auto i = std::min(static_cast<std::size_t>(x), m_samples.size() - 2);
    const float u = x - static_cast<float>(i);
    const RootSample& a = m_samples[i];
    const RootSample& b = m_samples[i + 1];
    return {engine::LerpUnclamped(a.position, b.position, u), engine::LerpUnclamped(a.yaw, b.yaw, u),
            engine::LerpUnclamped(a.speed, b.speed, u)};
}

}  // namespace OrvoBake
