#pragma once
// Sends the navigation agent on its node to a random reachable point every m_timeToChangeTarget
// seconds, and moves a marker node there.
//
// On creation it takes the agent and sends it to the marker's local position. Each frame the
// timer advances by the frame's delta time; once it passes m_timeToChangeTarget (with agent and
// marker present) a new point is picked with RandomNavmeshLocation(m_patrolRadius), the marker
// moves there, the agent is sent there and the timer restarts.
//
// Random numbers come from a_random given at construction, else the engine's global generator,
// so a seeded run repeats. Units: metres, seconds; world space. Main thread only.

#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{
class NavMeshAgent;
class Random;
}  // namespace engine

namespace OrvoGameplay
{

class AIDestinationSetter : public engine::Component
{
public:
    AIDestinationSetter() = default;
    explicit AIDestinationSetter(engine::Random* a_random) : m_random(a_random) {}

    static void DescribeFields(engine::FieldList& a_fields);

    // A point on the walkable area (area mask 1) nearest to a random point inside the sphere of
    // a_radius around the world origin, within a_radius of it; the world origin when none is.
    engine::Vec3 RandomNavmeshLocation(float a_radius);

    engine::NavMeshAgent* Agent() const { return m_navAgent.Get(); }
    float MoveTimer() const { return m_moveTimer; }

    // Authored.
    engine::Handle<engine::Node> m_destinationTransform;
    float m_timeToChangeTarget = 5.0f;  // seconds
    float m_patrolRadius = 30.0f;       // metres

protected:
    void OnCreate() override;
    void OnUpdate() override;

private:
    engine::Random& Random() const;

    engine::Handle<engine::NavMeshAgent> m_navAgent;
    float m_moveTimer = 0.0f;
    engine::Random* m_random = nullptr;
};

}  // namespace OrvoGameplay
