#pragma once
// A motion-matched character steered by a navigation agent, as the demo's AI crowd and the city's
// strollers build it on a node: a capsule controller (with its wrapper and a root-motion
// applicator with gravity), the engine animation component, the animator on a shared database
// with root motion through the applicator, a navigation agent that follows the node (the
// animation moves the character; the agent plans and steers from where it is) and the
// path-following AI trajectory generator at walking pace.
//
// The database and skeleton are shared, not owned. Main thread only.

#include <memory>

namespace engine
{
class NavMeshAgent;
class Node;
class Skeleton;
}  // namespace engine

namespace Orvo
{
class OrvoAnimData;
class OrvoAnimator;
class OrvoTrajectoryGenerator_AI;
}  // namespace Orvo

namespace scenarios
{

struct NavCharacterSetup
{
    static constexpr float k_radius = 0.3f;  // metres, the capsule's and the agent's
    static constexpr float k_height = 1.8f;

    std::shared_ptr<Orvo::OrvoAnimData> data;
    std::shared_ptr<const engine::Skeleton> skeleton;
    float walkSpeed = 1.4f;       // metres per second, the database's walk
    float updateInterval = 0.1f;  // seconds between searches
    // The animation's speed fed back to the agent (the generator's default); off, the agent keeps
    // the walking speed.
    bool rootSpeedToAgent = true;
};

struct NavCharacter
{
    Orvo::OrvoAnimator* animator = nullptr;
    engine::NavMeshAgent* agent = nullptr;
    Orvo::OrvoTrajectoryGenerator_AI* generator = nullptr;
};

// Adds the components to a_node, in the order above.
NavCharacter AddNavCharacter(engine::Node& a_node, const NavCharacterSetup& a_setup);

}  // namespace scenarios
