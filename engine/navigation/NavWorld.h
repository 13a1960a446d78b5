#pragma once
// The navigation of one World: its mesh, its agents and its carving obstacles.
//
// Lifetime: create one NavWorld per World after the World (and after its PhysicsWorld, whose
// colliders are the level) and destroy it before them. It adopts the agents and obstacles that
// exist, fills the World's Navigation slot with Step(frame delta) and frees every Detour object
// on destruction; the components stay and simply stop taking part. NavWorld::Of finds it.
//
// One navigation step, in the frame's navigation slot (after the per-frame updates and timed
// sequences, before the animation pass):
//   1. carving obstacles that moved, appeared or went away have their tiles rebuilt;
//   2. agents not yet on the mesh are placed; agents whose node was moved by code are re-placed
//      there; agents that follow their node are slid to it; settings are handed to the crowd;
//   3. the crowd moves every agent (paths, steering, avoidance, collisions between agents),
//      and overlapping agents are pushed apart along the surface;
//   4. each agent's corners and remaining distance are refreshed and its node moved and turned.
// The step runs on the main thread in the order agents were enabled, so results do not depend
// on the job system or its worker count.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Vec3.h"
#include "engine/navigation/NavMesh.h"

namespace engine
{

class World;
class NavMeshAgent;
class NavMeshObstacle;

class NavWorld
{
public:
    static constexpr int k_defaultMaxAgents = 128;
    // Agents are placed on the mesh within this many metres of their node (horizontally).
    static constexpr float k_placementReach = 2.0f;

    explicit NavWorld(World& a_world, int a_maxAgents = k_defaultMaxAgents);
    ~NavWorld();
    NavWorld(const NavWorld&) = delete;
    NavWorld& operator=(const NavWorld&) = delete;

    static NavWorld* Of(const World& a_world);
    World& GetWorld() const { return m_world; }

    // Builds the mesh from the level's colliders as they are now (NavMeshSource::Collect with
    // a_settings.m_layerMask) and uses it. False (one error) when it cannot be built; the old
    // mesh is kept then.
    bool BuildNavMesh(const NavMeshBuildSettings& a_settings);
    // Uses a mesh built or loaded elsewhere (null: none). Agents are placed on it anew at the next
    // step and keep their destinations.
    void SetNavMesh(std::shared_ptr<NavMesh> a_mesh);
    const std::shared_ptr<NavMesh>& Mesh() const { return m_mesh; }
    // Rebuilds the tiles meeting [a_min, a_max] from the level as it is now (for level geometry
    // moved by code). Returns the number of tiles rebuilt.
    int RebuildRegion(const Vec3& a_min, const Vec3& a_max);

    // The mesh queries (NavMesh.h); false without a mesh.
    bool SamplePosition(const Vec3& a_position, float a_maxDistance, std::uint32_t a_areaMask,
                        NavMeshHit& a_hit) const;
    bool Raycast(const Vec3& a_from, const Vec3& a_to, std::uint32_t a_areaMask, NavMeshHit& a_hit) const;
    bool CalculatePath(const Vec3& a_from, const Vec3& a_to, std::uint32_t a_areaMask, NavMeshPath& a_path) const;

    // Path cost per metre on an area (default 1; at least 1). Applies to agents' paths.
    void SetAreaCost(int a_area, float a_cost);
    float AreaCost(int a_area) const;

    // One navigation step of a_deltaTime seconds (see above); the Navigation slot calls it.
    void Step(float a_deltaTime);

    int AgentCount() const { return static_cast<int>(m_agents.size()); }
    // Tiles rebuilt by carving so far.
    int CarveRebuilds() const { return m_carveRebuilds; }

    struct Impl;

private:
    friend class NavMeshAgent;
    friend class NavMeshObstacle;

    void Attach(NavMeshAgent& a_agent);
    void Detach(NavMeshAgent& a_agent);
    void Attach(NavMeshObstacle& a_obstacle);
    void Detach(NavMeshObstacle& a_obstacle);

    void ResetCrowd();
    void UpdateCarving();
    bool Place(NavMeshAgent& a_agent, const Vec3& a_position, bool a_keepVelocity);
    void Follow(NavMeshAgent& a_agent, const Vec3& a_position);
    void PushSettings(NavMeshAgent& a_agent);
    void RefreshPath(NavMeshAgent& a_agent);
    void MoveNode(NavMeshAgent& a_agent, float a_deltaTime);
    void SeparateAgents();
    int FilterFor(std::uint32_t a_areaMask);

    World& m_world;
    int m_maxAgents;
    std::uint32_t m_system = 0;
    std::shared_ptr<NavMesh> m_mesh;
    std::vector<NavMeshAgent*> m_agents;        // in the order they were enabled
    std::vector<NavMeshObstacle*> m_obstacles;  // likewise
    // Regions of obstacles that went away, still carved until the next step.
    std::vector<std::pair<Vec3, Vec3>> m_uncarve;
    std::vector<std::uint32_t> m_filterMasks;   // crowd filter index -> area mask
    float m_areaCosts[k_navAreaCount];
    int m_carveRebuilds = 0;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
