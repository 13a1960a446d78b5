/*
 * Compares each car's front position and red lamp with the values stored by the previous call, and
 * counts a crossing when the front goes from behind the stop line to just past it. Approach
 * reduces a car to one signed distance and one lamp state, which AfterFrame keeps per car for the
 * next call. Entries are added or updated but not removed, so totals never fall when an object
 * leaves the world.
 */
#include "scenarios/crossing/CrossingMonitor.h"

#include <algorithm>

#include "engine/city/MovePath.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "traffic/SemaphoreMovementSide.h"

namespace crossing
{
namespace
{
// The front's signed distance past the approach stop line (metres), and whether the car's
// signal shows red now; false when the car has no approach.
bool Approach(const engine::CarDriver& a_car, float& a_signed, bool& a_redLit)
{
    const engine::MovePath* path = a_car.m_path.Get();
    if (path == nullptr || a_car.m_signals.empty() || a_car.m_stopLines.empty())
    {
        return false;
    }
    // A signal of another type, or a side without a car head, counts as having no approach.
    const auto* side = dynamic_cast<const SemaphoreMovementSide*>(a_car.m_signals[0].Get());
    if (side == nullptr || side->carSemaphores.empty() || !side->carSemaphores[0])
    {
        return false;
    }
    const engine::Vec3 line = path->PointAt(a_car.m_stopLines[0]);
    const engine::Vec3 direction = path->DirectionAt(a_car.m_stopLines[0]);
    const engine::Vec3 front =
        a_car.GetNode().Position() + a_car.GetNode().Forward() * (0.5f * a_car.m_length);
    // Negative while the front is short of the line: with the line at z = 8 and travel towards -z,
    // a front at z = 9 gives -1.
    a_signed = engine::Dot(front - line, direction);
    const auto& red = side->carSemaphores[0]->redMat;
    a_redLit = red && red->IsKeywordEnabled("_EMISSION");
    return true;
}
}  // namespace

void CrossingMonitor::AfterFrame()
{
    for (engine::CarDriver* car : m_world.FindAll<engine::CarDriver>())
    {
        float signedDistance = 0.0f;
        bool redLit = false;
        if (!Approach(*car, signedDistance, redLit))
        {
            continue;
        }
        auto known =
            std::find_if(m_cars.begin(), m_cars.end(), [car](const Car& a_c) { return a_c.car == car; });
        if (known == m_cars.end())
        {
            // The first sight of a car only sets its baseline and counts nothing, even if the
            // front is already past the line.
            m_cars.push_back({engine::Handle<engine::CarDriver>(car), signedDistance, redLit});
            continue;
        }
        // Going round the lane jumps the front back behind the line; only forward passes count.
        if (known->signedDistance <= 0.0f && signedDistance > 0.0f && signedDistance < 10.0f)
        {
            ++m_carCrossings;
            // Reads the lamp stored by the last call, so the assignments below must stay after
            // this test.
            if (known->redLit)
            {
                ++m_redCrossings;
            }
        }
        known->signedDistance = signedDistance;
        known->redLit = redLit;
    }
    for (engine::Walker* walker : m_world.FindAll<engine::Walker>(true))
    {
        auto known = std::find_if(m_pedestrians.begin(), m_pedestrians.end(),
                                  [walker](const Pedestrian& a_p) { return a_p.walker == walker; });
        if (known == m_pedestrians.end())
        {
            m_pedestrians.push_back({engine::Handle<engine::Walker>(walker), walker->Crossings()});
        }
        else
        {
            known->crossings = walker->Crossings();
        }
    }
    for (NPCStats* stats : m_world.FindAll<NPCStats>(true))
    {
        if (stats->hit &&
            std::find(m_hits.begin(), m_hits.end(), engine::Handle<NPCStats>(stats)) == m_hits.end())
        {
            m_hits.emplace_back(stats);
        }
    }
}

int CrossingMonitor::PedestrianCrossings() const
{
    int total = 0;
    for (const Pedestrian& pedestrian : m_pedestrians)
    {
        total += pedestrian.crossings;
    }
    return total;
}

}  // namespace crossing
