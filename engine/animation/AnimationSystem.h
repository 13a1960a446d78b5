#pragma once
// Runs the animation components of each world in the frame loop's slots: the animation pass and
// root-motion delivery per frame, or both inside each physics step for components in that mode.
// Components join on creation and leave on destruction; the slots are taken while a world has any.
// Main thread only.

#include <unordered_map>
#include <vector>

#include "engine/scene/World.h"

namespace engine
{

class AnimationComponent;
enum class EAnimatorUpdateMode;

class AnimationSystem
{
public:
    static void Add(World& a_world, AnimationComponent& a_component);
    static void Remove(World& a_world, AnimationComponent& a_component);
    // Components of a world in creation order (for tools).
    static std::vector<AnimationComponent*> Components(const World& a_world);

private:
    struct WorldState
    {
        std::vector<AnimationComponent*> components;
        std::vector<World::SystemId> systems;
    };
    static std::unordered_map<const World*, WorldState>& States();
    // Calls a_function(AnimationComponent&) for each component of a_world in mode a_mode that
    // takes part in passes now.
    template <class F>
    static void ForEachInMode(World& a_world, EAnimatorUpdateMode a_mode, F&& a_function);
    static void RunPasses(World& a_world, bool a_physicsStep);
    static void Deliver(World& a_world);
};

}  // namespace engine
