/*
 * Turns calls on one agent into operations on the crowd held by the NavWorld, with m_crowdIndex as
 * the key to the agent's slot there. Enabling attaches the agent; SetDestination and Warp then
 * send requests in. Velocity, position and planning state are read straight from the crowd, while
 * corners and remaining distance are members that NavWorld refreshes after a step, so they lag
 * behind a new request until then. Without a world or a slot, the velocity getters give zero and
 * the position comes from the node.
 */
#include "engine/navigation/NavMeshAgent.h"

#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/navigation/NavWorld.h"
#include "engine/navigation/detail/NavMeshImpl.h"
#include "engine/navigation/detail/NavWorldImpl.h"
#include "engine/scene/Node.h"

namespace engine
{

void NavMeshAgent::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_speed", &NavMeshAgent::m_speed);
    a_fields.Add("m_angularSpeed", &NavMeshAgent::m_angularSpeed);
    a_fields.Add("m_acceleration", &NavMeshAgent::m_acceleration);
    a_fields.Add("m_stoppingDistance", &NavMeshAgent::m_stoppingDistance);
    a_fields.Add("m_radius", &NavMeshAgent::m_radius);
    a_fields.Add("m_height", &NavMeshAgent::m_height);
    a_fields.Add("m_baseOffset", &NavMeshAgent::m_baseOffset);
    a_fields.Add("m_areaMask", &NavMeshAgent::m_areaMask);
    a_fields.Add("m_updatePosition", &NavMeshAgent::m_updatePosition);
    a_fields.Add("m_updateRotation", &NavMeshAgent::m_updateRotation);
    a_fields.Add("m_isStopped", &NavMeshAgent::m_isStopped);
    a_fields.Add("m_autoBraking", &NavMeshAgent::m_autoBraking);
    a_fields.Add("m_followNode", &NavMeshAgent::m_followNode);
}

NavWorld* NavMeshAgent::World() const
{
    return NavWorld::Of(GetWorld());
}

void NavMeshAgent::OnEnable()
{
    if (NavWorld* world = World())
    {
        world->Attach(*this);
    }
}

void NavMeshAgent::OnDisable()
{
    if (NavWorld* world = World())
    {
        world->Detach(*this);
    }
    // Cleared even when there is no NavWorld to detach from, so a disabled agent does not go on
    // reporting the corners of its last step.
    m_corners.clear();
    m_remaining = 0.0f;
}

// Snaps the target to the mesh, then asks the crowd for a path to the snapped point. The members
// change only after the crowd has accepted the request, which is what keeps the old path on
// failure.
bool NavMeshAgent::SetDestination(const Vec3& a_target)
{
    NavWorld* world = World();
    if (world == nullptr || m_crowdIndex < 0 || !std::isfinite(a_target.x) || !std::isfinite(a_target.y) ||
        !std::isfinite(a_target.z))
    {
        Log::Error(Str("NavMeshAgent: ", GetNode().Name(),
                       ": SetDestination needs an enabled agent placed on a navigation mesh and a finite target"));
        return false;
    }
    dtCrowd& crowd = *world->m_impl->crowd;
    const dtQueryFilter* filter = crowd.getFilter(crowd.getAgent(m_crowdIndex)->params.queryFilterType);
    // Detour takes half sizes, so the box reaches this far both ways from the target. A 2 m agent
    // searches 2 m up and down; a 0.5 m one still searches 1 m.
    const float extents[3] = {NavWorld::k_placementReach, std::max(m_height, 1.0f), NavWorld::k_placementReach};
    dtPolyRef ref = 0;
    float nearest[3];
    world->m_mesh->GetImpl().query->findNearestPoly(&a_target.x, extents, filter, &ref, nearest);
    // An empty search box is not a failed status in Detour: it shows as a zero ref, so the ref is
    // what gets tested.
    if (ref == 0 || !crowd.requestMoveTarget(m_crowdIndex, ref, nearest))
    {
        Log::Error(Str("NavMeshAgent: ", GetNode().Name(), ": nothing walkable near the destination (", a_target.x,
                       ", ", a_target.y, ", ", a_target.z, ")"));
        return false;
    }
    m_destination = Vec3(nearest[0], nearest[1], nearest[2]);
    m_hasPath = true;
    m_arrived = false;
    return true;
}

void NavMeshAgent::ResetPath()
{
    NavWorld* world = World();
    if (world != nullptr && m_crowdIndex >= 0)
    {
        world->m_impl->crowd->resetMoveTarget(m_crowdIndex);
    }
    m_hasPath = false;
    m_arrived = false;
    m_remaining = 0.0f;
    // Keeps at most the first corner, the agent's position. The min matters for an empty list,
    // where resize(1) would add a made-up corner at index 0.
    m_corners.resize(std::min<std::size_t>(m_corners.size(), 1));
}

bool NavMeshAgent::PathPending() const
{
    const NavWorld* world = World();
    if (world == nullptr || m_crowdIndex < 0 || !m_hasPath)
    {
        return false;
    }
    const unsigned char state = world->m_impl->crowd->getAgent(m_crowdIndex)->targetState;
    return state == DT_CROWDAGENT_TARGET_REQUESTING || state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

bool NavMeshAgent::IsPathPartial() const
{
    const NavWorld* world = World();
    return world != nullptr && m_crowdIndex >= 0 && m_hasPath && !PathPending() &&
           world->m_impl->crowd->getAgent(m_crowdIndex)->partial;
}

void NavMeshAgent::SetSpeed(float a_speed)
{
    m_speed = std::isfinite(a_speed) ? std::max(a_speed, 0.0f) : m_speed;
}

float NavMeshAgent::RemainingDistance() const
{
    // Infinity keeps a test such as "remaining below 0.5" from passing on the previous path's
    // length while the new one is still being planned.
    return PathPending() ? k_infinity : m_remaining;
}

int NavMeshAgent::CopyCorners(std::span<Vec3> a_corners) const
{
    if (a_corners.empty())
    {
        return 0;
    }
    // The first slot takes the live position, not the stored corner 0, so one corner comes back
    // even when the list is empty. With 3 stored corners, a span of 8 gets 3 and a span of 2 gets
    // 2.
    a_corners[0] = NextPosition();
    const std::size_t count = std::min(a_corners.size(), std::max<std::size_t>(m_corners.size(), 1));
    for (std::size_t i = 1; i < count; ++i)
    {
        a_corners[i] = m_corners[i];
    }
    return static_cast<int>(count);
}

Vec3 NavMeshAgent::SteeringTarget() const
{
    return m_corners.size() > 1 ? m_corners[1] : NextPosition();
}

Vec3 NavMeshAgent::Velocity() const
{
    const NavWorld* world = World();
    if (world == nullptr || m_crowdIndex < 0)
    {
        return Vec3::Zero();
    }
    const float* v = world->m_impl->crowd->getAgent(m_crowdIndex)->vel;
    return {v[0], v[1], v[2]};
}

Vec3 NavMeshAgent::DesiredVelocity() const
{
    const NavWorld* world = World();
    if (world == nullptr || m_crowdIndex < 0)
    {
        return Vec3::Zero();
    }
    // nvel is the velocity after obstacle avoidance; Detour keeps the wish before avoidance
    // separately, in dvel.
    const float* v = world->m_impl->crowd->getAgent(m_crowdIndex)->nvel;
    return {v[0], v[1], v[2]};
}

Vec3 NavMeshAgent::NextPosition() const
{
    const NavWorld* world = World();
    if (world == nullptr || m_crowdIndex < 0)
    {
        // Takes the base offset off again: a node at height 1.5 with an offset of 0.5 gives 1.0.
        return GetNode().Position() - Vec3(0.0f, m_baseOffset, 0.0f);
    }
    const float* p = world->m_impl->crowd->getAgent(m_crowdIndex)->npos;
    return {p[0], p[1], p[2]};
}

bool NavMeshAgent::Warp(const Vec3& a_position)
{
    NavWorld* world = World();
    // The crowd is tested here, not m_crowdIndex, because an agent that has no slot yet may also
    // be warped.
    if (world == nullptr || world->m_impl->crowd == nullptr || !world->Place(*this, a_position, false))
    {
        Log::Error(Str("NavMeshAgent: ", GetNode().Name(), ": cannot warp to (", a_position.x, ", ", a_position.y,
                       ", ", a_position.z, "): nothing walkable near it"));
        return false;
    }
    m_corners.resize(std::min<std::size_t>(m_corners.size(), 1));
    return true;
}

}  // namespace engine
