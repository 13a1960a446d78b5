/*
 * Integrates the path's speed into a gait phase on a fine time grid, then walks that grid once per
 * foot and turns level crossings of the phase into stances. The phase table must be filled before
 * the walk, since touchdowns and lifts are both read from it. PhaseAt later reads the same table,
 * which keeps the body motion in step with the feet. Stances are appended in time order, as
 * FootPlan::Sample needs.
 */
#include "tools/baker/procedural/GaitPlanner.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Mathf.h"
#include "engine/core/Quat.h"

namespace OrvoBake
{

float GaitSettings::Cadence(float a_speed)
{
    return 0.8f + 0.22f * std::min(a_speed, 5.0f);
}

// Above one half the two feet's stances overlap, below it there is a flight phase. At 1 m/s the
// duty is 0.59, so both feet are down for 0.09 of a cycle at each change; at 3.5 m/s it is 0.365,
// leaving 0.135 in the air.
float GaitSettings::Duty(float a_speed)
{
    return engine::Clamp(0.68f - 0.09f * a_speed, 0.32f, 0.66f);
}

float GaitSettings::LiftHeight(float a_speed)
{
    return engine::Clamp(0.07f + 0.03f * a_speed, 0.06f, 0.2f);
}

GaitPlanner::GaitPlanner(const RootPath& a_path, const GaitSettings& a_settings)
{
    m_from = a_path.From();
    const int n = static_cast<int>(std::round((a_path.To() - m_from) / m_step)) + 1;
    m_phase.resize(static_cast<std::size_t>(n));
    auto cadenceAt = [&](float a_t)
    {
        const float s = a_path.Sample(a_t).speed;
        return s < a_settings.standSpeed ? 0.0f : GaitSettings::Cadence(s) * a_settings.cadenceScale;
    };
    // Integrate the phase outwards from the anchor (trapezoid rule on the grid).
    const int anchor =
        std::clamp(static_cast<int>(std::round((a_settings.anchorTime - m_from) / m_step)), 0, n - 1);
    m_phase[static_cast<std::size_t>(anchor)] = a_settings.phaseAtAnchor;
    for (int i = anchor + 1; i < n; ++i)
    {
        const float t0 = m_from + m_step * static_cast<float>(i - 1);
        m_phase[static_cast<std::size_t>(i)] = m_phase[static_cast<std::size_t>(i - 1)] +
                                               0.5f * m_step * (cadenceAt(t0) + cadenceAt(t0 + m_step));
    }
    for (int i = anchor - 1; i >= 0; --i)
    {
        const float t0 = m_from + m_step * static_cast<float>(i);
        m_phase[static_cast<std::size_t>(i)] = m_phase[static_cast<std::size_t>(i + 1)] -
                                               0.5f * m_step * (cadenceAt(t0) + cadenceAt(t0 + m_step));
    }

    const float pathStart = a_path.From();
    const float pathEnd = a_path.To();
    auto plant = [&](int a_side, float a_start, float a_end, float a_speedAtTouch)
    {
        // The first and last stances can reach 10 s past the path, so their ends are clamped
        // before averaging. On a path from -2 to 3 s, a stance from -12 to -1.6 s is centred at
        // -1.8 s, not at -6.8 s.
        const float mid =
            0.5f * (std::clamp(a_start, pathStart, pathEnd) + std::clamp(a_end, pathStart, pathEnd));
        const RootSample r = a_path.Sample(mid);
        const float side = a_side == 0 ? -1.0f : 1.0f;
        Stance s;
        s.start = a_start;
        s.end = a_end;
        s.yaw = r.yaw + side * a_settings.toeOut;
        engine::Vec3 p =
            r.position + engine::Quat::FromYaw(r.yaw) * engine::Vec3(side * a_settings.halfWidth, 0.0f, 0.0f);
        p.y = a_settings.groundHeight ? a_settings.groundHeight(p) : 0.0f;
        p.y += a_settings.ankleHeight;
        s.ankle = p;
        s.liftHeight = GaitSettings::LiftHeight(a_speedAtTouch) * a_settings.liftScale;
        m_plan.stances[a_side].push_back(s);
    };

    for (int side = 0; side < 2; ++side)
    {
        const float offset = side == 0 ? 0.0f : 0.5f;
        auto psi = [&](int a_i) { return m_phase[static_cast<std::size_t>(a_i)] + offset; };
        const float psi0 = psi(0);
        const float n0 = std::floor(psi0);
        float duty = GaitSettings::Duty(a_path.Sample(m_from).speed);
        bool inStance = psi0 - n0 < duty;
        // A foot already down at the path's start has no touchdown on the grid, so its stance
        // begins well before it.
        float stanceStart = m_from - 10.0f;
        float liftPhase = n0 + duty;
        float nextTouch = n0 + 1.0f;
        float touchSpeed = a_path.Sample(m_from).speed;
        for (int i = 1; i < n; ++i)
        {
            const float a = psi(i - 1);
            const float b = psi(i);
            const float t0 = m_from + m_step * static_cast<float>(i - 1);
            // Interpolates the crossing inside the grid step, so contact times are finer than
            // 1/480 s.
            auto crossing = [&](float a_level)
            { return t0 + m_step * (b > a ? (a_level - a) / (b - a) : 0.0f); };
            if (inStance && a < liftPhase && b >= liftPhase)
            {
                plant(side, stanceStart, crossing(liftPhase), touchSpeed);
                inStance = false;
                nextTouch = std::floor(liftPhase) + 1.0f;
            }
            if (!inStance && a < nextTouch && b >= nextTouch)
            {
                stanceStart = crossing(nextTouch);
                touchSpeed = a_path.Sample(stanceStart).speed;
                duty = GaitSettings::Duty(touchSpeed);
                liftPhase = nextTouch + duty;
                inStance = true;
            }
        }
        // A foot still down at the end is held past it; a foot in mid-swing adds nothing, and
        // FootPlan::Sample then keeps it at its last plant.
        if (inStance)
        {
            plant(side, stanceStart, pathEnd + 10.0f, touchSpeed);
        }
    }
}

float GaitPlanner::PhaseAt(float a_time) const
{
    const float x = std::clamp((a_time - m_from) / m_step, 0.0f, static_cast<float>(m_phase.size() - 1));
    // Stopping at the second to last index keeps i + 1 in range; at the last sample the fraction
    // is then 1. Times outside the path give the end phases.
    const auto i = std::min(static_cast<std::size_t>(x), m_phase.size() - 2);
    return engine::LerpUnclamped(m_phase[i], m_phase[i + 1], x - static_cast<float>(i));
}

}  // namespace OrvoBake
