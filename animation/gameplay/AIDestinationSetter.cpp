/*
 * Keeps a navigation agent wandering. Creation gives it a first destination from the marker, then
 * a per-frame timer picks new points, and marker and agent receive the same one. With no agent or
 * marker nothing is sent, though the timer keeps counting.
 */
#include "animation/gameplay/AIDestinationSetter.h"

#include "engine/core/Random.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshPath.h"
#include "engine/navigation/NavWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace OrvoGameplay
{
namespace
{
constexpr std::uint32_t k_walkableMask = 1u;
}

void AIDestinationSetter::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("m_destinationTransform", &AIDestinationSetter::m_destinationTransform);
    a_fields.Add("m_timeToChangeTarget", &AIDestinationSetter::m_timeToChangeTarget);
    a_fields.Add("m_patrolRadius", &AIDestinationSetter::m_patrolRadius);
}

engine::Random& AIDestinationSetter::Random() const
{
    // An injected generator takes precedence over the global one.
    return m_random != nullptr ? *m_random : engine::Random::Global();
}

void AIDestinationSetter::OnCreate()
{
    m_navAgent.Reset(GetNode().GetComponent<engine::NavMeshAgent>());
    engine::NavMeshAgent* agent = m_navAgent.Get();
    const engine::Node* marker = m_destinationTransform.Get();
    if (agent != nullptr && marker != nullptr)
    {
        agent->SetDestination(marker->LocalPosition());
    }
}

void AIDestinationSetter::OnUpdate()
{
    m_moveTimer += GetTime().DeltaTime();
    engine::NavMeshAgent* agent = m_navAgent.Get();
    engine::Node* marker = m_destinationTransform.Get();
    // While agent or marker is missing the timer runs on, so a new point is picked on the first
    // frame that has both.
    if (m_moveTimer > m_timeToChangeTarget && agent != nullptr && marker != nullptr)
    {
        const engine::Vec3 target = RandomNavmeshLocation(m_patrolRadius);
        marker->SetPosition(target);
        agent->SetDestination(target);
        // Restarts from zero and drops the overshoot: with a 5 s interval and 0.3 s frames, a
        // change comes every 5.1 s.
        m_moveTimer = 0.0f;
    }
}

engine::Vec3 AIDestinationSetter::RandomNavmeshLocation(float a_radius)
{
    const engine::Vec3 around = Random().InsideUnitSphere() * a_radius;
    const engine::NavWorld* nav = engine::NavWorld::Of(GetWorld());
    engine::NavMeshHit hit;
    // Without a navigation world, or with no walkable point in range, the origin below becomes the
    // destination.
    if (nav != nullptr && nav->SamplePosition(around, a_radius, k_walkableMask, hit))
    {
        return hit.position;
    }
    return engine::Vec3::Zero();
}

}  // namespace OrvoGameplay
