/*
 * Spawns a grid of navigation-driven characters from one template and turns measurements of them
 * into summary figures. The constructor moves the characters onto the mesh and stores one target
 * and one progress entry for each; AfterFrame pairs the spawner's actors with those entries by
 * index, so the actor order must not change between calls. AfterFrame is meant to run once after
 * every world step, since its sampling counts calls, not time. Figures, Positions and HashState
 * change nothing and can be called between frames.
 */
#include "apps/demo/AICrowd.h"

#include <algorithm>
#include <cmath>

#include "animation/core/OrvoAnimator.h"
#include "animation/gameplay/AIDestinationSetter.h"
#include "animation/gameplay/StressTestSpawner.h"
#include "apps/common/StateHash.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshBuildSettings.h"
#include "engine/navigation/NavMeshPath.h"
#include "engine/navigation/NavWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/Template.h"
#include "engine/scene/World.h"
#include "scenarios/agents/NavCharacter.h"

namespace orvodemo
{
namespace
{
constexpr float k_meshReach = 3.0f;  // metres searched for the mesh around a root
// Progress is sampled once a second; an agent with more than 2 m of path left that moves less than
// 0.5 m a second for 3 s in a row is held up (by a jam, a wall, its own turn).
constexpr int k_progressFrames = 60;
constexpr float k_progressMinLeft = 2.0f;
constexpr float k_heldMaxMove = 0.5f;
constexpr int k_heldWindows = 3;
}  // namespace

AICrowd::AICrowd(engine::World& a_world, engine::NavWorld& a_nav, const Setup& a_setup)
    : m_world(a_world), m_nav(a_nav), m_frameDelta(a_setup.frameDelta)
{
    // The template's builder is kept by the spawner beyond this constructor, so it captures a copy
    // of the setup; the copy also shares ownership of the animation data and the skeleton.
    const Setup setup = a_setup;
    auto character = std::make_shared<engine::Template>(
        "Agent",
        [setup](engine::World& a_w, engine::Node* a_parent) -> engine::Node&
        {
            engine::Node& node = a_w.CreateNode("Agent", a_parent);
            scenarios::NavCharacterSetup walker;
            walker.data = setup.data;
            walker.skeleton = setup.skeleton;
            walker.walkSpeed = setup.walkSpeed;
            walker.updateInterval = setup.updateInterval;
            scenarios::AddNavCharacter(node, walker);
            engine::Node& marker = a_w.CreateNode("Destination", &node);
            auto& setter = node.AddComponent<OrvoGameplay::AIDestinationSetter>();
            setter.m_destinationTransform.Reset(&marker);
            return node;
        });

    // Rows x columns exactly the asked count, as square as its factors allow.
    int columns = std::max(1, static_cast<int>(std::floor(std::sqrt(static_cast<double>(a_setup.agents)))));
    // Steps down to the nearest divisor: 50 agents start at 7 columns and end at 5 columns by 10
    // rows; a prime count such as 13 ends as 1 column of 13.
    while (columns > 1 && a_setup.agents % columns != 0)
    {
        --columns;
    }
    engine::Node& node = a_world.CreateNode("StressTestSpawner");
    m_spawner = &node.AddComponent<OrvoGameplay::StressTestSpawner>();
    m_spawner->m_template = character;
    m_spawner->Cols = columns;
    m_spawner->Rows = a_setup.agents / columns;
    m_spawner->Spacing = a_setup.spacing;
    m_spawner->Spawn();
    // The grid ignores the level: a character whose cell lies in a wall or an obstacle starts on
    // the nearest walkable point instead.
    for (Orvo::OrvoAnimator* animator : m_spawner->Actors())
    {
        engine::Node& agentNode = animator->GetNode();
        engine::NavMeshHit hit;
        if (m_nav.SamplePosition(agentNode.Position(), k_meshReach, engine::k_navAllAreas, hit))
        {
            agentNode.SetPosition(hit.position);
        }
        // Starting from the current destination and the corrected position keeps the set-up itself
        // from counting as a new destination or as distance walked.
        m_lastTargets.push_back(agentNode.GetComponent<engine::NavMeshAgent>()->Destination());
        m_progress.push_back({agentNode.Position(), 0, false});
    }
}

AICrowd::~AICrowd() = default;

void AICrowd::AfterFrame()
{
    std::size_t i = 0;
    for (Orvo::OrvoAnimator* animator : m_spawner->Actors())
    {
        const engine::Node& node = animator->GetNode();
        const engine::NavMeshAgent* agent = node.GetComponent<engine::NavMeshAgent>();
        const engine::Vec3 root = node.Position();
        const float drift = engine::Distance(agent->NextPosition().Horizontal(), root.Horizontal());
        // Every sample is kept because the percentile in Figures needs them all, so memory grows
        // with agents times frames.
        m_drifts.push_back(drift);
        if (i >= m_agentDriftMax.size())
        {
            m_agentDriftMax.resize(i + 1, 0.0f);
        }
        m_agentDriftMax[i] = std::max(m_agentDriftMax[i], drift);
        engine::NavMeshHit hit;
        // A root with no mesh within 3 m is recorded as 3 m, so that value can also stand for a
        // greater distance.
        const double off = m_nav.SamplePosition(root, k_meshReach, engine::k_navAllAreas, hit)
                               ? engine::Distance(hit.position.Horizontal(), root.Horizontal())
                               : k_meshReach;
        m_offMeshMax = std::max(m_offMeshMax, off);
        // A destination counts only once the agent has a path; one that is replaced before that is
        // never counted.
        if (i < m_lastTargets.size() && agent->HasPath() && agent->Destination() != m_lastTargets[i])
        {
            m_lastTargets[i] = agent->Destination();
            ++m_destinations;
        }
        if (i < m_progress.size() && m_frames % k_progressFrames == 0)
        {
            Progress& progress = m_progress[i];
            const float moved = engine::Distance(root.Horizontal(), progress.last.Horizontal());
            // Updated even when the leg does not count, so that the next sample measures only its
            // own window.
            progress.last = root;
            // Only legs with a good way to go count: near the end the character slows to a stop.
            if (agent->HasPath() && !agent->PathPending() && agent->RemainingDistance() > k_progressMinLeft)
            {
                m_walkedM += moved;
                m_walkingS += k_progressFrames * m_frameDelta;
                // Moves of 0.4, 0.3 and 0.2 m in a row raise the count to 3 and mark the agent
                // held; a 0.6 m move in place of the third resets it to 0. Once set, held is never
                // cleared.
                progress.slowWindows = moved < k_heldMaxMove ? progress.slowWindows + 1 : 0;
                progress.held = progress.held || progress.slowWindows >= k_heldWindows;
            }
            else
            {
                progress.slowWindows = 0;
            }
        }
        ++i;
    }
    ++m_frames;
}

CrowdFigures AICrowd::Figures() const
{
    CrowdFigures figures;
    const std::vector<Orvo::OrvoAnimator*> actors = m_spawner->Actors();
    figures.agents = static_cast<int>(actors.size());
    if (!m_drifts.empty())
    {
        double sum = 0.0;
        for (const float drift : m_drifts)
        {
            sum += drift;
        }
        figures.driftMeanM = sum / static_cast<double>(m_drifts.size());
        // nth_element reorders its input, so it works on a copy. With 1000 samples the index is
        // 0.99 * 999, cut to 989; the check for an empty list keeps size - 1 from wrapping.
        std::vector<float> sorted = m_drifts;
        const std::size_t p99 = static_cast<std::size_t>(0.99 * static_cast<double>(sorted.size() - 1));
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(p99), sorted.end());
        figures.driftP99M = sorted[p99];
        figures.driftMaxM = *std::max_element(m_drifts.begin(), m_drifts.end());
    }
    figures.agentsOver1M = static_cast<int>(
        std::count_if(m_agentDriftMax.begin(), m_agentDriftMax.end(), [](float a_d) { return a_d > 1.0f; }));
    figures.offMeshMaxM = m_offMeshMax;
    // Total metres over total seconds, so agents with more counted time weigh more; 0 when no leg
    // was ever counted.
    figures.walkingSpeedMps = m_walkingS > 0.0 ? m_walkedM / m_walkingS : 0.0;
    figures.agentsHeld = static_cast<int>(
        std::count_if(m_progress.begin(), m_progress.end(), [](const Progress& a_p) { return a_p.held; }));
    figures.destinations = m_destinations;
    for (const Orvo::OrvoAnimator* animator : actors)
    {
        figures.fallen += animator->GetNode().Position().y < -0.5f ? 1 : 0;
    }
    return figures;
}

std::vector<engine::Vec3> AICrowd::Positions() const
{
    std::vector<engine::Vec3> positions;
    for (const Orvo::OrvoAnimator* animator : m_spawner->Actors())
    {
        positions.push_back(animator->GetNode().Position());
    }
    return positions;
}

std::uint64_t AICrowd::HashState(std::uint64_t a_hash) const
{
    // Each value is folded into the hash before it, so the result depends on the order of the
    // actors as well as on their poses.
    for (const Orvo::OrvoAnimator* animator : m_spawner->Actors())
    {
        a_hash = orvoapp::Fnv(a_hash, animator->GetNode().Position());
        a_hash = orvoapp::Fnv(a_hash, animator->GetNode().Rotation());
    }
    return a_hash;
}

}  // namespace orvodemo
