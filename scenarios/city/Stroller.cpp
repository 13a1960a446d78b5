#include "scenarios/city/Stroller.h"

#include <cmath>
#include <string>

#include "animation/core/OrvoAnimator.h"
#include "animation/trajectory/OrvoTrajectoryGenerator_AI.h"
#include "engine/core/Mathf.h"
#include "engine/core/Time.h"
#include "engine/navigation/NavMesh.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "scenarios/agents/NavCharacter.h"

namespace city
{

Stroller& Stroller::Spawn(engine::World& a_world, const std::string& a_name, const engine::Vec3& a_start,
                          float a_yaw, int a_layer, std::shared_ptr<Orvo::OrvoAnimData> a_data,
                          std::shared_ptr<const engine::Skeleton> a_skeleton, const Region& a_region,
                          std::uint64_t a_seed)
{
    engine::Node& node = a_world.CreateNode(a_name);
    node.SetLayer(a_layer);
    node.SetPositionAndRotation(a_start, engine::Quat::Euler(0.0f, a_yaw, 0.0f));
    scenarios::NavCharacterSetup setup;
    setup.data = std::move(a_data);
    setup.skeleton = std::move(a_skeleton);
    setup.walkSpeed = k_walkSpeed;
    // Searching every 0.1 s instead of every 0.012 s: a crowd in the background needs no more,
    // and it keeps 64 of them cheap.
    setup.updateInterval = 0.1f;
    // In a crowd the agents' avoidance turns and slows them; fed back from the animation's
    // speed along the agent's heading, that locked the plaza at the feedback's 0.5 m/s floor
    // (mean 0.4 m/s over 64 strollers). The agent moves with the character anyway, so it needs
    // no more than a fixed walking speed.
    setup.rootSpeedToAgent = false;
    const scenarios::NavCharacter character = scenarios::AddNavCharacter(node, setup);

    auto& stroller = node.AddComponent<Stroller>();
    stroller.m_animator = character.animator;
    stroller.m_generator = character.generator;
    stroller.m_agent = character.agent;
    stroller.m_region = a_region;
    stroller.m_random.Seed(a_seed);
    stroller.m_target = a_start;
    // Staggered first pauses, so the crowd does not set off in step.
    stroller.m_pause = stroller.m_random.Range(0.0f, 2.0f);
    return stroller;
}

void Stroller::OnUpdate()
{
    if (!m_agent->IsOnNavMesh() || !m_animator->IsInitialized())
    {
        return;
    }
    if (m_walking)
    {
        // The generator stops asking for movement inside its stopping distance of the path's end.
        if (m_agent->PathPending() || m_generator->HasMovementInput())
        {
            return;
        }
        m_walking = false;
        m_pause = m_random.Range(0.5f, 3.0f);
    }
    m_pause -= GetTime().DeltaTime();
    if (m_pause > 0.0f)
    {
        return;
    }
    if (PickTarget())
    {
        m_walking = true;
        ++m_legs;
    }
    else
    {
        ++m_failedLegs;
        m_pause = 1.0f;
    }
}

bool Stroller::PickTarget()
{
    const engine::NavWorld* nav = engine::NavWorld::Of(GetWorld());
    if (nav == nullptr)
    {
        return false;
    }
    const engine::Vec3 from = GetNode().Position();
    const float facing = GetNode().Yaw();
    bool found = false;
    float bestTurn = 1e9f;
    engine::Vec3 best;
    engine::NavMeshPath path;
    for (int i = 0; i < k_candidates && bestTurn > k_maxStartTurn; ++i)
    {
        const engine::Vec3 wish{m_random.Range(m_region.minX, m_region.maxX), from.y,
                                m_random.Range(m_region.minZ, m_region.maxZ)};
        engine::NavMeshHit hit;
        if (!nav->SamplePosition(wish, 1.0f, engine::k_navAllAreas, hit) ||
            !nav->CalculatePath(from, hit.position, engine::k_navAllAreas, path) ||
            path.status != engine::ENavMeshPathStatus::Complete || path.corners.size() < 2 ||
            path.Length() < k_minLeg)
        {
            continue;
        }
        const float turn =
            std::fabs(engine::DeltaAngle(facing, engine::YawOf(path.corners[1] - path.corners[0])));
        if (turn < bestTurn)
        {
            bestTurn = turn;
            best = hit.position;
            found = true;
        }
    }
    if (!found || !m_agent->SetDestination(best))
    {
        return false;
    }
    m_target = best;
    return true;
}

}  // namespace city
