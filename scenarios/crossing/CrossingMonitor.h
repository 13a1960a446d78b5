#pragma once
// Watches a running crossing from outside the movers: after every frame it finds the cars
// whose front passed their approach stop line during the frame and checks the red lamp of the
// car signal that governs them as it stood during that frame's physics steps (lamps change
// only after them, in the frame's update and sequence phases, so that is the state seen at the
// end of the previous frame). It also adds up the pedestrians' street crossings and the hits.
//
// A car's approach is its first crossing side (LaneMover::m_signals[0], a
// SemaphoreMovementSide) with its first stop line; its signal is that side's first car head.

#include <vector>

#include "engine/city/CarDriver.h"
#include "engine/city/Walker.h"
#include "engine/scene/Handle.h"
#include "traffic/NPCStats.h"

namespace engine
{
class World;
}

namespace crossing
{

class CrossingMonitor
{
public:
    explicit CrossingMonitor(engine::World& a_world) : m_world(a_world) {}

    // Call after every World::Step (and once before the first one).
    void AfterFrame();

    int CarCrossings() const { return m_carCrossings; }
    int RedCrossings() const { return m_redCrossings; }
    int PedestrianCrossings() const;
    int Hits() const { return static_cast<int>(m_hits.size()); }

private:
    struct Car
    {
        engine::Handle<engine::CarDriver> car;
        float signedDistance = 0.0f;
        bool redLit = false;
    };
    struct Pedestrian
    {
        engine::Handle<engine::Walker> walker;
        int crossings = 0;
    };

    engine::World& m_world;
    std::vector<Car> m_cars;
    std::vector<Pedestrian> m_pedestrians;
    std::vector<engine::Handle<NPCStats>> m_hits;
    int m_carCrossings = 0;
    int m_redCrossings = 0;
};

}  // namespace crossing
