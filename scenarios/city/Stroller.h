#pragma once
// A background pedestrian of the city: a motion-matched character (the motion-matching animator
// on a shared database, root motion through a capsule controller) steered by the path-following
// trajectory generator over a navigation agent, strolling between random points of a region of
// the navigation mesh and pausing at each.
//
// Each frame, once its agent is on the mesh and it has come to rest (no path left, or the
// generator has no movement input), after its pause it picks the next point: of up to
// k_candidates random points of the region (seeded per stroller) that the mesh reaches by a
// complete path at least k_minLeg long, the first whose path starts within k_maxStartTurn of
// the facing, or else the one that starts closest to it (the built-in clips have no turn on the
// spot). Pauses last 0.5 to 3 s.
//
// Spawn builds one on a new node. The database and skeleton are shared (not owned). Main
// thread only; the agent, its destinations and the random numbers never depend on the job
// system, so the strollers' walks are the same for any worker count.

#include <cstdint>
#include <memory>

#include "engine/core/Random.h"
#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"

namespace engine
{
class Node;
class Skeleton;
class World;
}  // namespace engine

namespace Orvo
{
class OrvoAnimData;
class OrvoAnimator;
class OrvoTrajectoryGenerator_AI;
}  // namespace Orvo

namespace engine
{
class NavMeshAgent;
}

namespace city
{

class Stroller : public engine::Component
{
public:
    static constexpr int k_candidates = 40;
    static constexpr float k_minLeg = 4.0f;         // metres
    static constexpr float k_maxStartTurn = 60.0f;  // degrees
    static constexpr float k_walkSpeed = 1.4f;      // the built-in database's walk, m/s

    struct Region
    {
        float minX = 0.0f;
        float minZ = 0.0f;
        float maxX = 0.0f;
        float maxZ = 0.0f;
    };

    // A stroller named a_name at a_start facing a_yaw degrees, on layer a_layer.
    static Stroller& Spawn(engine::World& a_world, const std::string& a_name, const engine::Vec3& a_start,
                           float a_yaw, int a_layer, std::shared_ptr<Orvo::OrvoAnimData> a_data,
                           std::shared_ptr<const engine::Skeleton> a_skeleton, const Region& a_region,
                           std::uint64_t a_seed);

    void OnUpdate() override;

    Orvo::OrvoAnimator& Animator() const { return *m_animator; }
    engine::NavMeshAgent& Agent() const { return *m_agent; }
    // Legs started so far, and legs that found no point to walk to.
    int Legs() const { return m_legs; }
    int FailedLegs() const { return m_failedLegs; }
    const engine::Vec3& Target() const { return m_target; }
    bool Walking() const { return m_walking; }

private:
    bool PickTarget();

    Orvo::OrvoAnimator* m_animator = nullptr;
    Orvo::OrvoTrajectoryGenerator_AI* m_generator = nullptr;
    engine::NavMeshAgent* m_agent = nullptr;
    Region m_region;
    engine::Random m_random;
    engine::Vec3 m_target;
    float m_pause = 0.0f;  // seconds of rest left before the next leg
    bool m_walking = false;
    int m_legs = 0;
    int m_failedLegs = 0;
};

}  // namespace city
