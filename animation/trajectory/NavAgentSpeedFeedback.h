#pragma once
// The speed feedback of the AI trajectory generators: the agent is set to the speed at which the
// animation actually carries the character along the agent's direction, so that agent and
// animated character stay together.

#include "engine/core/Vec3.h"

namespace engine
{
class AnimationComponent;
class NavMeshAgent;
}  // namespace engine

namespace Orvo
{

// With d = a_agentVelocity x a_deltaTime and r = a_rootDisplacement (world space, metres): the
// length of r projected onto d per second, 0 when r points exactly against d, NaN when d is zero
// (no direction to project on).
float RootSpeedAlongAgent(const engine::Vec3& a_agentVelocity, const engine::Vec3& a_rootDisplacement,
                          float a_deltaTime);

// Sets the agent's speed to RootSpeedAlongAgent of the last animation pass's root displacement,
// at least 0.5 m/s; a NaN leaves the speed as it is.
void ApplyRootSpeedToNavAgent(engine::NavMeshAgent& a_agent, const engine::AnimationComponent& a_animation,
                              float a_deltaTime);

}  // namespace Orvo
