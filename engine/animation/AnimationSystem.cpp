/*
 * Keeps, for each world, a list of animation components and the frame-slot callbacks that drive
 * them. The first component added to a world registers three callbacks and the last one removed
 * takes them away. Per-frame components run their pass in one slot and deliver root motion in a
 * later one; physics-step components do both in a single callback.
 */
#include "engine/animation/AnimationSystem.h"

#include <algorithm>

#include "engine/animation/AnimationComponent.h"

namespace engine
{

// A function-local static, so the map exists from the first call on, whichever caller comes first.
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
    // Adding a component twice has no effect; a second entry would run its pass twice per slot.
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
    // Removing a component that is not listed changes nothing, and an unknown world has already
    // returned above.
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

// Returns a copy, so the caller's list is unaffected when components join or leave. The pointers
// do not own the components.
std::vector<AnimationComponent*> AnimationSystem::Components(const World& a_world)
{
    auto it = States().find(&a_world);
    return it != States().end() ? it->second.components : std::vector<AnimationComponent*>{};
}

template <class F>
void AnimationSystem::ForEachInMode(World& a_world, EAnimatorUpdateMode a_mode, F&& a_function)
{
    // By index, looking the world up each time: a pass may create components (they join from
    // the next pass on) or remove the last one, which drops the world's state.
    const auto first = States().find(&a_world);
    // The count is fixed up front: with three components at the start, one created during a pass
    // gets index 3 and is not visited. The check inside the loop covers a list that has shrunk.
    const std::size_t count = first == States().end() ? 0 : first->second.components.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        auto it = States().find(&a_world);
        if (it == States().end() || i >= it->second.components.size())
        {
            return;
        }
        AnimationComponent* c = it->second.components[i];
        if (c->m_updateMode == a_mode && c->IsActiveForPasses())
        {
            a_function(*c);
        }
    }
}

void AnimationSystem::RunPasses(World& a_world, bool a_physicsStep)
{
    const EAnimatorUpdateMode mode =
        a_physicsStep ? EAnimatorUpdateMode::PhysicsStep : EAnimatorUpdateMode::PerFrame;
    const float dt = a_world.GetTime().DeltaTime();
    ForEachInMode(a_world, mode,
                  [dt, a_physicsStep](AnimationComponent& a_component)
                  {
                      a_component.RunPass(dt);
                      if (a_physicsStep)
                      {
                          // Inside a physics step the motion is delivered right after the pass,
                          // so the step's own simulation sees it.
                          a_component.DeliverRootMotion();
                      }
                  });
}

void AnimationSystem::Deliver(World& a_world)
{
    // Physics-step components are left out because RunPasses has already delivered their motion.
    ForEachInMode(a_world, EAnimatorUpdateMode::PerFrame,
                  [](AnimationComponent& a_component) { a_component.DeliverRootMotion(); });
}

}  // namespace engine
