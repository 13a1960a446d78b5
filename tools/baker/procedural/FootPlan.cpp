/*
 * Turns a foot's list of stances into a pose at a given time: fixed at the plant inside a stance,
 * and on a blended arc between two of them. Sample scans the list from the front and returns at
 * the first interval that holds the time, so it relies on time order. Before the first stance and
 * after the last, the foot rests on that stance.
 */
#include "tools/baker/procedural/FootPlan.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Mathf.h"

namespace OrvoBake
{
namespace
{
float Smootherstep(float a_u)
{
    const float u = engine::Clamp01(a_u);
    return u * u * u * (u * (u * 6.0f - 15.0f) + 10.0f);
}

engine::Quat FlatFoot(float a_yaw)
{
    return engine::Quat::FromYaw(a_yaw);
}
}  // namespace

FootPose FootPlan::Sample(EFoot a_foot, float a_time) const
{
    const std::vector<Stance>& list = stances[static_cast<int>(a_foot)];
    FootPose pose;
    if (list.empty())
    {
        return pose;
    }
    if (a_time <= list.front().start)
    {
        // Before the first plant: held there (plans are built wider than the clip).
        pose.ankle = list.front().ankle;
        pose.rotation = FlatFoot(list.front().yaw);
        pose.planted = true;
        return pose;
    }
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        const Stance& s = list[i];
        if (a_time >= s.start && a_time <= s.end)
        {
            pose.ankle = s.ankle;
            pose.rotation = FlatFoot(s.yaw);
            pose.planted = true;
            return pose;
        }
        if (i + 1 < list.size() && a_time > s.end && a_time < list[i + 1].start)
        {
            const Stance& next = list[i + 1];
            const float u = (a_time - s.end) / (next.start - s.end);
            float e = Smootherstep(u);
            if (next.steadySwing)
            {
                // Ease in and out over the first and last 15 %, travel evenly in between.
                const float edge = engine::Clamp01(std::min(u, 1.0f - u) / 0.15f);
                const float w = edge * edge * (3.0f - 2.0f * edge);
                // At u = 0.25 the weight is 1 and the foot has covered 25 % of the way, where the
                // eased curve alone gives about 10 %.
                e += w * (u - e);
            }
            // Peaks at 1 for u = 0.5 and has zero slope at both ends, so the lift adds no vertical
            // speed at either plant.
            const float bump = 16.0f * u * u * (1.0f - u) * (1.0f - u);
            pose.ankle =
                engine::LerpUnclamped(s.ankle, next.ankle, e) + engine::Vec3::Up() * (next.liftHeight * bump);
            const float yaw = s.yaw + engine::DeltaAngle(s.yaw, next.yaw) * e;
            // Toe down after push-off, toe up before the heel strikes; none for a shuffle on the spot.
            const float travel = engine::Clamp01((next.ankle - s.ankle).Horizontal().Length() / 0.4f);
            const float arc = std::sin(engine::k_pi * u);
            // The sine makes the foot flat at both plants. Full travel gives about 12.4 degrees
            // toe down at u = 0.25, crosses zero at two thirds and gives about 2.5 degrees toe up
            // at 0.75.
            const float pitch = travel * (28.0f * arc * (1.0f - u) - 14.0f * arc * u);
            pose.rotation =
                engine::Quat::FromYaw(yaw) * engine::Quat::AngleAxis(pitch, engine::Vec3::Right());
            pose.swingPhase = u;
            return pose;
        }
    }
    pose.ankle = list.back().ankle;
    pose.rotation = FlatFoot(list.back().yaw);
    pose.planted = true;
    return pose;
}

}  // namespace OrvoBake
