#include "engine/animation/AnimationSystem.h"

#include <algorithm>

#include "engine/animation/AnimationComponent.h"

namespace engine
{

std::unordered_map<const World*, AnimationSystem::WorldState>& AnimationSystem::States()
{
    static std::unordered_map<const World*, WorldState> s_states;
    return s_states;
}

void AnimationSystem::Add(World& a_world, AnimationComponent& a_component)
{
    WorldState& state = States()[&a_world];
    if (state.systems.empty())
    {
        state.systems.push_back(
            a_world.AddSystem(EFrameSlot::PhysicsAnimation, [](World& a_w) { RunPasses(a_w, true); }));
        state.systems.push_back(
            a_world.AddSystem(EFrameSlot::Animation, [](World& a_w) { RunPasses(a_w, false); }));
        state.systems.push_back(a_world.AddSystem(EFrameSlot::RootMotion, [](World& a_w) { Deliver(a_w); }));
    }
    if (std::find(state.components.begin(), state.components.end(), &a_component) == state.components.end())
    {
        state.components.push_back(&a_component);
    }
}

void AnimationSystem::Remove(World& a_world, AnimationComponent& a_component)
{
    auto it = States().find(&a_world);
    if (it == States().end())
    {
        return;
    }
    std::erase(it->second.components, &a_component);
    if (it->second.components.empty())
    {
        for (const World::SystemId id : it->second.systems)
        {
            a_world.RemoveSystem(id);
        }
        States().erase(it);
    }
}

std::vector<AnimationComponent*> AnimationSystem::Components(const World& a_world)
{
    auto it = States().find(&a_world);
    return it != States().end() ? it->second.components : std::vector<AnimationComponent*>{};
}

void AnimationSystem::RunPasses(World& a_world, bool a_physicsStep)
{
    const EAnimatorUpdateMode mode =
        a_physicsStep ? EAnimatorUpdateMode::PhysicsStep : EAnimatorUpdateMode::PerFrame;
    // By index: a pass may create components (they join from the next pass on).
    const float dt = a_world.GetTime().DeltaTime();
    const std::size_t count = States()[&a_world].components.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        auto it = States().find(&a_world);
        if (it == States().end() || i >= it->second.components.size())
        {
            return;
        }
        AnimationComponent* c = it->second.components[i];
        if (c->m_updateMode == mode && c->IsActiveForPasses())
        {
            c->RunPass(dt);
            if (a_physicsStep)
            {
                // Inside a physics step the motion is delivered right after the pass, so the
                // step's own simulation sees it.
                c->DeliverRootMotion();
            }
        }
    }
}

void AnimationSystem::Deliver(World& a_world)
{
    const std::size_t count = States()[&a_world].components.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        auto it = States().find(&a_world);
        if (it == States().end() || i >= it->second.components.size())
        {
            return;
        }
        AnimationComponent* c = it->second.components[i];
        if (c->m_updateMode == EAnimatorUpdateMode::PerFrame && c->IsActiveForPasses())
        {
            c->DeliverRootMotion();
        }
    }
}

}  // namespace engine
