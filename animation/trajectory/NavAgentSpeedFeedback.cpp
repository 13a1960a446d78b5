/*
 * Feeds the animation's root motion back into a navigation agent's speed, with NaN meaning no
 * change.
 */
#include "animation/trajectory/NavAgentSpeedFeedback.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/AnimationComponent.h"
#include "engine/navigation/NavMeshAgent.h"

namespace Orvo
{

float RootSpeedAlongAgent(const engine::Vec3& a_agentVelocity, const engine::Vec3& a_rootDisplacement,
                          float a_deltaTime)
{
    // The agent's displacement this step, onto which the root's is projected: at speed 2 over 0.5
    // s, 0.8 units along it give 1.6.
    const engine::Vec3 d = a_agentVelocity * a_deltaTime;
    const engine::Vec3& r = a_rootDisplacement;
    // Negated so that a NaN angle also returns 0.
    if (!(engine::Angle(r, d) < 180.0f))
    {
        return 0.0f;
    }
    // 0 / 0 for a still agent gives the NaN that leaves the speed alone.
    return (d * (engine::Dot(r, d) / d.SqrLength())).Length() / a_deltaTime;
}

void ApplyRootSpeedToNavAgent(engine::NavMeshAgent& a_agent, const engine::AnimationComponent& a_animation,
                              float a_deltaTime)
{
    constexpr float k_minSpeed = 0.5f;
    const float speed = RootSpeedAlongAgent(a_agent.Velocity(), a_animation.RootDeltaPosition(), a_deltaTime);
    // std::max would pass a NaN first argument through to SetSpeed.
    if (!std::isnan(speed))
    {
        a_agent.SetSpeed(std::max(speed, k_minSpeed));
    }
}

}  // namespace Orvo
