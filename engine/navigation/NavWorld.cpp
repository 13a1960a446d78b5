/*
 * Runs a Detour crowd for the agents of one World and keeps its navigation mesh in step with
 * carving obstacles. Each Step first rebuilds changed tiles, then brings agents into line with
 * their nodes and settings, updates the crowd, pushes overlapping agents apart, and finally writes
 * paths and positions back to components and nodes. An agent's m_crowdIndex links it to its crowd
 * slot, and -1 means it has yet to be placed. Replacing the mesh discards the crowd, its filters
 * and all those indices together, since they are valid only with each other.
 */
#include "engine/navigation/NavWorld.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/core/Quat.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshObstacle.h"
#include "engine/navigation/detail/NavMeshImpl.h"
#include "engine/navigation/detail/NavWorldImpl.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace engine
{

namespace
{

// One NavWorld per World, found by address. Being a function-local static, the map is constructed
// on first use, whatever the initialisation order of other files.
std::map<const World*, NavWorld*>& Registry()
{
    static std::map<const World*, NavWorld*> s_registry;
    return s_registry;
}

// The largest agent radius the crowd plans for: it sizes the crowd's proximity grid.
constexpr float k_maxAgentRadius = 2.0f;
// Shared limit for the straight-path buffer (260 * 3 = 780 floats) and the capacity reserved for
// each agent's m_corners.
constexpr int k_maxPathCorners = 260;
// Slot of the crowd's avoidance settings that ResetCrowd fills and PushSettings selects for each
// agent; the two must agree.
constexpr int k_avoidanceQuality = 3;
// A node this close to where the agent left it has not been moved by code.
constexpr float k_nodeMovedSqr = 1e-8f;
// Re-placing along the surface keeps the path; a move that ends farther than this from the
// requested point (through a wall, off the mesh) starts over from the nearest polygon.
constexpr float k_surfaceMoveTolerance = 0.01f;
// How far a following agent may be left from its node's place on the mesh before it is re-placed.
constexpr float k_followTolerance = 0.25f;
// Velocity below which the node is not turned (metres per second).
constexpr float k_turnSpeedMin = 0.1f;

Vec3 ToVec(const float* a_v)
{
    return {a_v[0], a_v[1], a_v[2]};
}

}  // namespace

// The crowd comes from Detour's allocator, so it has to go back through dtFreeCrowd, which accepts
// null.
NavWorld::Impl::~Impl()
{
    dtFreeCrowd(crowd);
}

NavWorld::NavWorld(World& a_world, int a_maxAgents)
    : m_world(a_world), m_maxAgents(std::max(1, a_maxAgents)), m_impl(std::make_unique<Impl>())
{
    std::fill(std::begin(m_areaCosts), std::end(m_areaCosts), 1.0f);
    m_impl->straight.resize(static_cast<std::size_t>(k_maxPathCorners) * 3);
    auto& registry = Registry();
    if (registry.count(&a_world) != 0)
    {
        Log::Error("NavWorld: this World already has a NavWorld; the second one does nothing");
        return;
    }
    // From here on Of() finds this object. A rejected second NavWorld has returned above, with
    // neither a registry entry nor a system.
    registry[&a_world] = this;
    m_system = a_world.AddSystem(EFrameSlot::Navigation,
                                 [this](World& a_w) { Step(a_w.GetTime().DeltaTime()); });
    // Components enabled before this object existed found no NavWorld to attach to, so they are
    // picked up here. Attach ignores duplicates.
    for (NavMeshAgent* agent : a_world.FindAll<NavMeshAgent>())
    {
        if (agent->IsEnabled())
        {
            Attach(*agent);
        }
    }
    for (NavMeshObstacle* obstacle : a_world.FindAll<NavMeshObstacle>())
    {
        if (obstacle->IsEnabled())
        {
            Attach(*obstacle);
        }
    }
}

NavWorld::~NavWorld()
{
    auto& registry = Registry();
    const auto it = registry.find(&m_world);
    // A NavWorld that was rejected in the constructor must leave the registered one's entry and
    // system alone.
    if (it == registry.end() || it->second != this)
    {
        return;
    }
    // The system's lambda captures this, so it must be gone before the object is.
    m_world.RemoveSystem(m_system);
    for (NavMeshAgent* agent : m_agents)
    {
        // The crowd is about to be freed. With -1, a later NavWorld of the same World places the
        // agent afresh instead of using a stale slot.
        agent->m_crowdIndex = -1;
    }
    registry.erase(it);
}

NavWorld* NavWorld::Of(const World& a_world)
{
    auto& registry = Registry();
    const auto it = registry.find(&a_world);
    return it == registry.end() ? nullptr : it->second;
}

bool NavWorld::BuildNavMesh(const NavMeshBuildSettings& a_settings)
{
    std::shared_ptr<NavMesh> mesh = NavMesh::Build(NavMeshSource::Collect(m_world, a_settings.m_layerMask), a_settings);
    // A failed build leaves the previous mesh and crowd in use.
    if (mesh == nullptr)
    {
        return false;
    }
    SetNavMesh(std::move(mesh));
    // The obstacles are part of the new mesh where they stand now.
    for (NavMeshObstacle* obstacle : m_obstacles)
    {
        // Collect has just cut these volumes, so recording them as carved stops the next
        // UpdateCarving from rebuilding the same tiles.
        const NavCarveVolume volume = obstacle->Volume();
        obstacle->m_carved = obstacle->m_carve;
        obstacle->m_carvedPosition = obstacle->GetNode().Position();
        obstacle->m_carvedRotation = obstacle->GetNode().Rotation();
        obstacle->m_carvedMin = volume.BoundsMin();
        obstacle->m_carvedMax = volume.BoundsMax();
    }
    // Holes left by detached obstacles belonged to the old mesh; the new one was built without
    // them.
    m_uncarve.clear();
    return true;
}

void NavWorld::SetNavMesh(std::shared_ptr<NavMesh> a_mesh)
{
    m_mesh = std::move(a_mesh);
    // The crowd holds a pointer to the mesh it was set up with, so a new mesh needs a new crowd. A
    // null mesh is allowed: it leaves no crowd, and Step then does nothing.
    ResetCrowd();
}

void NavWorld::ResetCrowd()
{
    dtFreeCrowd(m_impl->crowd);
    m_impl->crowd = nullptr;
    // The masks mirror the filters inside the freed crowd, so they go with it; FilterFor fills
    // both again as agents are placed.
    m_filterMasks.clear();
    for (NavMeshAgent* agent : m_agents)
    {
        // Sends each agent through Place in the next Step, which also requests its destination
        // again if it still has a path.
        agent->m_crowdIndex = -1;
    }
    if (m_mesh == nullptr)
    {
        return;
    }
    dtCrowd* crowd = dtAllocCrowd();
    if (crowd == nullptr || !crowd->init(m_maxAgents, k_maxAgentRadius, m_mesh->GetImpl().mesh))
    {
        dtFreeCrowd(crowd);
        Log::Error("NavWorld: the crowd could not be set up");
        return;
    }
    // Starts from the crowd's default settings in slot 0, so that fields not set here keep usable
    // values, and stores the result in a slot of its own.
    dtObstacleAvoidanceParams params = *crowd->getObstacleAvoidanceParams(0);
    params.velBias = 0.5f;
    params.adaptiveDivs = 7;
    params.adaptiveRings = 3;
    params.adaptiveDepth = 3;
    crowd->setObstacleAvoidanceParams(k_avoidanceQuality, &params);
    m_impl->crowd = crowd;
}

// Maps an area mask to a crowd filter. A mask's position in m_filterMasks is also its filter
// number, so agents with equal masks share one: three agents with masks A, B, A get 0, 1, 0. Needs
// a crowd. Entries are reused but not released one by one, so changing masks often uses up the
// slots.
int NavWorld::FilterFor(std::uint32_t a_areaMask)
{
    const std::uint32_t mask = a_areaMask & k_navAllAreas;
    const auto found = std::find(m_filterMasks.begin(), m_filterMasks.end(), mask);
    if (found != m_filterMasks.end())
    {
        return static_cast<int>(found - m_filterMasks.begin());
    }
    if (m_filterMasks.size() >= static_cast<std::size_t>(DT_CROWD_MAX_QUERY_FILTER_TYPE))
    {
        Log::Error(Str("NavWorld: more than ", DT_CROWD_MAX_QUERY_FILTER_TYPE,
                       " different agent area masks; the agent uses the first one"));
        return 0;
    }
    m_filterMasks.push_back(mask);
    const int index = static_cast<int>(m_filterMasks.size()) - 1;
    dtQueryFilter* filter = m_impl->crowd->getEditableFilter(index);
    filter->setIncludeFlags(static_cast<unsigned short>(mask));
    filter->setExcludeFlags(0);
    for (int area = 0; area < k_navAreaCount; ++area)
    {
        // A new filter takes over costs set earlier, including those set while there was no crowd.
        filter->setAreaCost(area, m_areaCosts[area]);
    }
    return index;
}

void NavWorld::SetAreaCost(int a_area, float a_cost)
{
    if (a_area < 0 || a_area >= k_navAreaCount || !std::isfinite(a_cost))
    {
        Log::Error(Str("NavWorld: area ", a_area, " or cost ", a_cost, " out of range"));
        return;
    }
    // Below 1 the path search's distance estimate would overestimate and miss shorter paths.
    m_areaCosts[a_area] = std::max(a_cost, 1.0f);
    // Filters already handed out keep their own copy of the costs, so each is updated too. Without
    // a crowd, storing the cost is enough.
    if (m_impl->crowd != nullptr)
    {
        for (std::size_t i = 0; i < m_filterMasks.size(); ++i)
        {
            m_impl->crowd->getEditableFilter(static_cast<int>(i))->setAreaCost(a_area, m_areaCosts[a_area]);
        }
    }
}

float NavWorld::AreaCost(int a_area) const
{
    return a_area >= 0 && a_area < k_navAreaCount ? m_areaCosts[a_area] : 1.0f;
}

int NavWorld::RebuildRegion(const Vec3& a_min, const Vec3& a_max)
{
    if (m_mesh == nullptr)
    {
        return 0;
    }
    // Collects the level again with the mesh's own layer mask, so the rebuilt tiles see the same
    // layers as the original build, and the carving obstacles where they are now.
    return m_mesh->RebuildTiles(NavMeshSource::Collect(m_world, m_mesh->Settings().m_layerMask), a_min, a_max);
}

bool NavWorld::SamplePosition(const Vec3& a_position, float a_maxDistance, std::uint32_t a_areaMask,
                              NavMeshHit& a_hit) const
{
    // Cleared first, so a failed query or a missing mesh doesn't leave an earlier result in a_hit.
    a_hit = NavMeshHit();
    return m_mesh != nullptr && m_mesh->SamplePosition(a_position, a_maxDistance, a_areaMask, a_hit);
}

bool NavWorld::Raycast(const Vec3& a_from, const Vec3& a_to, std::uint32_t a_areaMask, NavMeshHit& a_hit) const
{
    a_hit = NavMeshHit();
    return m_mesh != nullptr && m_mesh->Raycast(a_from, a_to, a_areaMask, a_hit);
}

bool NavWorld::CalculatePath(const Vec3& a_from, const Vec3& a_to, std::uint32_t a_areaMask,
                             NavMeshPath& a_path) const
{
    a_path = NavMeshPath();
    return m_mesh != nullptr && m_mesh->CalculatePath(a_from, a_to, a_areaMask, a_path);
}

// Only lists the agent; the crowd slot is assigned by the next Step. Reserving all 260 corners
// here spares RefreshPath from allocating, as it stores the agent's position plus at most 259
// further corners.
void NavWorld::Attach(NavMeshAgent& a_agent)
{
    if (std::find(m_agents.begin(), m_agents.end(), &a_agent) == m_agents.end())
    {
        m_agents.push_back(&a_agent);
        a_agent.m_corners.reserve(k_maxPathCorners);
    }
}

void NavWorld::Detach(NavMeshAgent& a_agent)
{
    if (a_agent.m_crowdIndex >= 0 && m_impl->crowd != nullptr)
    {
        m_impl->crowd->removeAgent(a_agent.m_crowdIndex);
    }
    // Cleared even without a crowd, so an agent attached again is placed anew rather than steering
    // a slot that may have gone to another agent.
    a_agent.m_crowdIndex = -1;
    m_agents.erase(std::remove(m_agents.begin(), m_agents.end(), &a_agent), m_agents.end());
}

void NavWorld::Attach(NavMeshObstacle& a_obstacle)
{
    if (std::find(m_obstacles.begin(), m_obstacles.end(), &a_obstacle) == m_obstacles.end())
    {
        m_obstacles.push_back(&a_obstacle);
    }
}

void NavWorld::Detach(NavMeshObstacle& a_obstacle)
{
    if (a_obstacle.m_carved)
    {
        // The hole is where the obstacle was last carved, which may not be where it stands now, so
        // the stored bounds are queued. The next UpdateCarving fills it in.
        m_uncarve.emplace_back(a_obstacle.m_carvedMin, a_obstacle.m_carvedMax);
        a_obstacle.m_carved = false;
    }
    m_obstacles.erase(std::remove(m_obstacles.begin(), m_obstacles.end(), &a_obstacle), m_obstacles.end());
}

void NavWorld::UpdateCarving()
{
    std::vector<std::pair<Vec3, Vec3>> regions = std::move(m_uncarve);
    // A moved-from vector has an unspecified state; clearing makes it surely empty for the next
    // detachments.
    m_uncarve.clear();
    for (NavMeshObstacle* obstacle : m_obstacles)
    {
        const Node& node = obstacle->GetNode();
        if (!obstacle->m_carve)
        {
            if (obstacle->m_carved)
            {
                // Carving was switched off while the obstacle stayed enabled: its old hole is
                // rebuilt once, and clearing m_carved prevents a repeat.
                regions.emplace_back(obstacle->m_carvedMin, obstacle->m_carvedMax);
                obstacle->m_carved = false;
            }
            continue;
        }
        // Measured from the last carved pose, not from the previous step, so slow drift adds up.
        // At 0.04 m per step and a threshold of 0.1, the third step (0.12) rebuilds.
        const bool moved =
            !obstacle->m_carved ||
            Distance(node.Position(), obstacle->m_carvedPosition) > obstacle->m_carvingMoveThreshold ||
            Angle(node.Rotation(), obstacle->m_carvedRotation) > 1.0f;
        if (!moved)
        {
            continue;
        }
        const NavCarveVolume volume = obstacle->Volume();
        Vec3 low = volume.BoundsMin();
        Vec3 high = volume.BoundsMax();
        if (obstacle->m_carved)
        {
            // One region covers the old hole, to fill it, and the new one, to cut it. Moving from
            // x 0..1 to x 3..4 rebuilds 0..4, while only 3..4 is stored as carved below.
            low = Min(low, obstacle->m_carvedMin);
            high = Max(high, obstacle->m_carvedMax);
        }
        regions.emplace_back(low, high);
        obstacle->m_carved = true;
        obstacle->m_carvedPosition = node.Position();
        obstacle->m_carvedRotation = node.Rotation();
        obstacle->m_carvedMin = volume.BoundsMin();
        obstacle->m_carvedMax = volume.BoundsMax();
    }
    if (regions.empty() || m_mesh == nullptr)
    {
        return;
    }
    // Collected once for all regions, since walking the World is repeated work and every region
    // needs the same current state.
    const NavMeshSource source = NavMeshSource::Collect(m_world, m_mesh->Settings().m_layerMask);
    for (const auto& [low, high] : regions)
    {
        m_carveRebuilds += m_mesh->RebuildTiles(source, low, high);
    }
}

// Puts an agent on the mesh at the polygon nearest to a_position, adding it to the crowd if it has
// no slot yet. Returns false, leaving the agent as it was, if no polygon is in reach or the crowd
// is full. Needs both mesh and crowd.
bool NavWorld::Place(NavMeshAgent& a_agent, const Vec3& a_position, bool a_keepVelocity)
{
    dtCrowd& crowd = *m_impl->crowd;
    dtNavMeshQuery& query = *m_mesh->GetImpl().query;
    const int filterIndex = FilterFor(a_agent.m_areaMask);
    const dtQueryFilter* filter = crowd.getFilter(filterIndex);
    const float extents[3] = {k_placementReach, std::max(a_agent.m_height, 1.0f), k_placementReach};
    dtPolyRef ref = 0;
    float nearest[3];
    // Detour reports success even if the search box holds no polygon, so the reference has to be
    // checked as well.
    if (dtStatusFailed(query.findNearestPoly(&a_position.x, extents, filter, &ref, nearest)) || ref == 0)
    {
        return false;
    }
    if (a_agent.m_crowdIndex < 0)
    {
        // Only what adding needs; Step calls PushSettings straight after, which sets speed,
        // avoidance and the rest before the crowd updates.
        dtCrowdAgentParams params{};
        params.radius = a_agent.m_radius;
        params.height = a_agent.m_height;
        params.queryFilterType = static_cast<unsigned char>(filterIndex);
        const int index = crowd.addAgent(nearest, &params);
        if (index < 0)
        {
            Log::Error(Str("NavMeshAgent: ", a_agent.GetNode().Name(), ": the crowd is full (", m_maxAgents,
                           " agents)"));
            return false;
        }
        a_agent.m_crowdIndex = index;
    }
    else
    {
        dtCrowdAgent* agent = crowd.getEditableAgent(a_agent.m_crowdIndex);
        const float wanted[3] = {a_position.x, a_position.y, a_position.z};
        // A short move along the surface keeps the path; anything else starts from the nearest
        // polygon and plans again.
        bool alongSurface = false;
        if (agent->state == DT_CROWDAGENT_STATE_WALKING && agent->corridor.getPathCount() > 0)
        {
            agent->corridor.movePosition(wanted, &query, filter);
            const float* reached = agent->corridor.getPos();
            // The slide stops at mesh edges. Ending within 1 cm of the nearest point means nothing
            // was in the way and the corridor is still good.
            alongSurface = dtVdist2D(reached, nearest) <= k_surfaceMoveTolerance;
        }
        if (!alongSurface)
        {
            agent->corridor.reset(ref, nearest);
        }
        dtVcopy(agent->npos, agent->corridor.getPos());
        // Boundary, neighbours and the topology timer describe the old place; the crowd gathers
        // them again for the new one.
        agent->boundary.reset();
        agent->topologyOptTime = 0.0f;
        agent->state = DT_CROWDAGENT_STATE_WALKING;
        agent->nneis = 0;
        if (!a_keepVelocity)
        {
            dtVset(agent->vel, 0.0f, 0.0f, 0.0f);
            dtVset(agent->nvel, 0.0f, 0.0f, 0.0f);
            dtVset(agent->dvel, 0.0f, 0.0f, 0.0f);
        }
        if (alongSurface)
        {
            // The corridor still leads to the target, so asking for it again would only throw the
            // path away and plan anew.
            return true;
        }
    }
    if (a_agent.m_hasPath)
    {
        float targetNearest[3];
        dtPolyRef targetRef = 0;
        // A new or reset agent has a corridor of one polygon and no way to its destination, so the
        // destination is requested again. If no polygon lies near it, the path is dropped.
        query.findNearestPoly(&a_agent.m_destination.x, extents, filter, &targetRef, targetNearest);
        if (targetRef != 0)
        {
            crowd.requestMoveTarget(a_agent.m_crowdIndex, targetRef, targetNearest);
        }
        else
        {
            a_agent.m_hasPath = false;
        }
    }
    return true;
}

// Drags an agent's crowd position after a node that something else moves, as used when
// m_followNode is set and m_updatePosition is not. Needs a valid m_crowdIndex.
void NavWorld::Follow(NavMeshAgent& a_agent, const Vec3& a_position)
{
    dtCrowdAgent* agent = m_impl->crowd->getEditableAgent(a_agent.m_crowdIndex);
    if (agent->state != DT_CROWDAGENT_STATE_WALKING || agent->corridor.getPathCount() == 0)
    {
        return;
    }
    // The crowd's own per-step move: along the corridor, clipped by the mesh's edges. Unlike a
    // re-placement it keeps the local boundary, the neighbours and the topology timer, which the
    // crowd would otherwise rebuild for every agent on every step.
    dtNavMeshQuery& query = *m_mesh->GetImpl().query;
    const dtQueryFilter* filter = m_impl->crowd->getFilter(agent->params.queryFilterType);
    const float wanted[3] = {a_position.x, a_position.y, a_position.z};
    agent->corridor.movePosition(wanted, &query, filter);
    dtVcopy(agent->npos, agent->corridor.getPos());
    if (dtVdist2D(agent->npos, wanted) <= k_followTolerance)
    {
        return;
    }
    // Clipped short of the node. Where the node stands off the mesh (inside an obstacle, say),
    // the edge the slide reached is where the agent belongs. A node on the mesh (or within an
    // agent radius of it, as a capsule against a wall stands) that the slide cannot reach went
    // round an obstacle the other way than the corridor, or was pushed there: sliding would
    // leave the agent behind for good, so it is re-placed at the node and plans from there.
    const float extents[3] = {k_placementReach, std::max(a_agent.m_height, 1.0f), k_placementReach};
    dtPolyRef ref = 0;
    float nearest[3];
    // With a radius of 0.5, a node 0.3 m off the mesh whose agent hangs 1.2 m from the nearest
    // point is re-placed; a node 0.8 m off the mesh leaves the agent at the edge it slid to.
    if (dtStatusSucceed(query.findNearestPoly(wanted, extents, filter, &ref, nearest)) && ref != 0 &&
        dtVdist2D(nearest, wanted) <= a_agent.m_radius && dtVdist2D(agent->npos, nearest) > k_followTolerance)
    {
        Place(a_agent, a_position, true);
    }
}

void NavWorld::PushSettings(NavMeshAgent& a_agent)
{
    dtCrowd& crowd = *m_impl->crowd;
    // Starts from the current parameters, so fields not set below keep their values.
    dtCrowdAgentParams params = crowd.getAgent(a_agent.m_crowdIndex)->params;
    // The upper limit is the radius the crowd's proximity grid was sized for in ResetCrowd.
    params.radius = std::clamp(a_agent.m_radius, 0.01f, k_maxAgentRadius);
    params.height = std::max(a_agent.m_height, 0.01f);
    params.maxAcceleration = std::max(a_agent.m_acceleration, 0.0f);
    const bool halt = a_agent.m_isStopped || a_agent.m_arrived || !a_agent.m_hasPath;
    float speed = halt ? 0.0f : std::max(a_agent.m_speed, 0.0f);
    // m_remaining dates from the last RefreshPath and says nothing about a path still being
    // planned, so braking waits for the plan.
    if (a_agent.m_autoBraking && !halt && !a_agent.PathPending())
    {
        // Slow down in time to come to rest at the stopping distance.
        const float left = std::max(a_agent.m_remaining - a_agent.m_stoppingDistance, 0.0f);
        // From v * v = 2 * a * d: with acceleration 8 and 1 m left the limit is 4 m/s, and with
        // 0.25 m left it is 2 m/s.
        speed = std::min(speed, std::sqrt(2.0f * params.maxAcceleration * left));
    }
    params.maxSpeed = speed;
    params.collisionQueryRange = params.radius * 12.0f;
    params.pathOptimizationRange = params.radius * 30.0f;
    params.separationWeight = 2.0f;
    params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                         DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    params.obstacleAvoidanceType = static_cast<unsigned char>(k_avoidanceQuality);
    // Looked up on every step, so a changed m_areaMask takes effect without placing the agent
    // again.
    params.queryFilterType = static_cast<unsigned char>(FilterFor(a_agent.m_areaMask));
    params.userData = &a_agent;
    crowd.updateAgentParameters(a_agent.m_crowdIndex, &params);
}

// Copies the crowd's view of the path back to the agent: corners, remaining length and arrival.
// PushSettings reads the last two in the next Step, so it must run after the crowd and the
// separation have moved the agent.
void NavWorld::RefreshPath(NavMeshAgent& a_agent)
{
    const dtCrowdAgent* agent = m_impl->crowd->getAgent(a_agent.m_crowdIndex);
    a_agent.m_corners.clear();
    a_agent.m_corners.push_back(ToVec(agent->npos));
    a_agent.m_remaining = 0.0f;
    if (agent->targetState == DT_CROWDAGENT_TARGET_FAILED)
    {
        a_agent.m_hasPath = false;
    }
    // Without a target only the agent's own position stays in m_corners, and the remaining length
    // is 0.
    if (!a_agent.m_hasPath || agent->targetState == DT_CROWDAGENT_TARGET_NONE)
    {
        a_agent.m_arrived = false;
        return;
    }
    const dtPathCorridor& corridor = agent->corridor;
    int count = 0;
    m_impl->crowd->getNavMeshQuery()->findStraightPath(agent->npos, corridor.getTarget(), corridor.getPath(),
                                                       corridor.getPathCount(), m_impl->straight.data(), nullptr,
                                                       nullptr, &count, k_maxPathCorners);
    float remaining = 0.0f;
    // Starts at 1 because point 0 is the start, already stored from npos. Corners (0, 0, 0), (3,
    // 0, 0), (3, 0, 4) give 3 + 4 = 7 m remaining.
    for (int i = 1; i < count; ++i)
    {
        a_agent.m_corners.push_back(ToVec(&m_impl->straight[static_cast<std::size_t>(i) * 3]));
        remaining += Distance(a_agent.m_corners[a_agent.m_corners.size() - 2], a_agent.m_corners.back());
    }
    a_agent.m_remaining = remaining;
    a_agent.m_arrived = !a_agent.PathPending() && remaining <= a_agent.m_stoppingDistance;
}

void NavWorld::MoveNode(NavMeshAgent& a_agent, float a_deltaTime)
{
    Node& node = a_agent.GetNode();
    const dtCrowdAgent* agent = m_impl->crowd->getAgent(a_agent.m_crowdIndex);
    if (a_agent.m_updatePosition)
    {
        node.SetPosition(ToVec(agent->npos) + Vec3(0.0f, a_agent.m_baseOffset, 0.0f));
        // Read back from the node, so Step compares against what the node really reports; a
        // difference there counts as a move made by other code.
        a_agent.m_lastNodePosition = node.Position();
    }
    const Vec3 velocity = ToVec(agent->vel).Horizontal();
    // At near-zero speed the direction of the velocity is mostly noise and would make the node
    // twitch.
    if (a_agent.m_updateRotation && velocity.SqrLength() > k_turnSpeedMin * k_turnSpeedMin)
    {
        const float yaw = MoveTowardsAngle(node.Yaw(), YawOf(velocity), a_agent.m_angularSpeed * a_deltaTime);
        node.SetRotation(Quat::FromYaw(yaw));
    }
}

void NavWorld::SeparateAgents()
{
    // The crowd resolves collisions against at most six neighbours and averages the pushes, so
    // a dense crowd squeezes agents through each other. A few rounds of pairwise pushes, each
    // followed by a move along the surface (which stops at walls), keep them apart.
    dtCrowd& crowd = *m_impl->crowd;
    dtNavMeshQuery& query = *m_mesh->GetImpl().query;
    constexpr int k_rounds = 4;
    for (int round = 0; round < k_rounds; ++round)
    {
        // A push in one pair can create an overlap in another, hence the rounds; the first round
        // without a push ends the loop early.
        bool pushed = false;
        for (std::size_t i = 0; i < m_agents.size(); ++i)
        {
            if (m_agents[i]->m_crowdIndex < 0)
            {
                continue;
            }
            dtCrowdAgent* a = crowd.getEditableAgent(m_agents[i]->m_crowdIndex);
            for (std::size_t j = i + 1; j < m_agents.size(); ++j)
            {
                if (m_agents[j]->m_crowdIndex < 0)
                {
                    continue;
                }
                dtCrowdAgent* b = crowd.getEditableAgent(m_agents[j]->m_crowdIndex);
                const float reach = a->params.radius + b->params.radius;
                float dx = a->npos[0] - b->npos[0];
                float dz = a->npos[2] - b->npos[2];
                const float d2 = dx * dx + dz * dz;
                // Overlap is judged in the horizontal plane. The height test keeps agents on
                // different floors from pushing each other.
                if (d2 >= reach * reach || std::fabs(a->npos[1] - b->npos[1]) > a->params.height)
                {
                    continue;
                }
                float d = std::sqrt(d2);
                if (d < 1e-4f)
                {
                    // On top of each other: apart along a direction fixed by their order.
                    dx = std::cos(static_cast<float>(i));
                    dz = std::sin(static_cast<float>(i));
                    d = 1.0f;
                }
                // Each agent takes half the overlap. Radii of 0.5 at a distance of 0.8 give 0.2 *
                // 0.5 / 0.8 = 0.125, which times dx = 0.8 moves each by 0.1. For coincident agents
                // d is 1 and the direction has unit length, so each moves 0.5.
                const float push = (reach - std::sqrt(d2)) * 0.5f / d;
                a->disp[0] = a->npos[0] + dx * push;
                a->disp[2] = a->npos[2] + dz * push;
                a->disp[1] = a->npos[1];
                b->disp[0] = b->npos[0] - dx * push;
                b->disp[2] = b->npos[2] - dz * push;
                b->disp[1] = b->npos[1];
                for (dtCrowdAgent* agent : {a, b})
                {
                    // Moving through the corridor keeps both the position on the mesh and the path
                    // attached to it; writing npos alone would let them drift apart. Here disp
                    // only carries the wanted point.
                    agent->corridor.movePosition(agent->disp, &query, crowd.getFilter(agent->params.queryFilterType));
                    dtVcopy(agent->npos, agent->corridor.getPos());
                }
                pushed = true;
            }
        }
        if (!pushed)
        {
            break;
        }
    }
}

// The order matters: carving comes first so that agents are placed on current tiles, and settings
// are pushed before the update that uses them. Results are read last, once separation has settled
// the positions.
void NavWorld::Step(float a_deltaTime)
{
    if (m_mesh == nullptr || m_impl->crowd == nullptr)
    {
        return;
    }
    UpdateCarving();
    for (NavMeshAgent* agent : m_agents)
    {
        // The crowd works with points on the surface, so the base offset that MoveNode adds is
        // taken off here.
        const Vec3 feet = agent->GetNode().Position() - Vec3(0.0f, agent->m_baseOffset, 0.0f);
        if (agent->m_crowdIndex < 0)
        {
            if (!Place(*agent, feet, false))
            {
                if (!agent->m_warnedOffMesh)
                {
                    agent->m_warnedOffMesh = true;
                    Log::Warning(Str("NavMeshAgent: ", agent->GetNode().Name(),
                                     " is not close enough to the navigation mesh to be placed"));
                }
                // Skips PushSettings, which needs a crowd slot. Placement is tried again in every
                // Step, while the warning flag limits the message.
                continue;
            }
            agent->m_lastNodePosition = agent->GetNode().Position();
        }
        else if (agent->m_updatePosition &&
                 (agent->GetNode().Position() - agent->m_lastNodePosition).SqrLength() > k_nodeMovedSqr)
        {
            // Other code moved the node by more than 0.1 mm (1e-8 is a squared distance). The
            // agent goes there with its velocity, instead of MoveNode pulling the node back.
            Place(*agent, feet, true);
            agent->m_lastNodePosition = agent->GetNode().Position();
        }
        else if (agent->m_followNode && !agent->m_updatePosition)
        {
            Follow(*agent, feet);
        }
        PushSettings(*agent);
    }
    // With no time passed nothing moves, but the placements above and the path refresh below still
    // happen.
    if (a_deltaTime > 0.0f)
    {
        m_impl->crowd->update(a_deltaTime, nullptr);
        SeparateAgents();
    }
    for (NavMeshAgent* agent : m_agents)
    {
        if (agent->m_crowdIndex >= 0)
        {
            RefreshPath(*agent);
            MoveNode(*agent, a_deltaTime);
        }
    }
}

}  // namespace engine
