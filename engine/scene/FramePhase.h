#pragma once
// The phases of one World::Step, in order, and the slots that engine modules fill.

#include <array>
#include <string_view>

namespace engine
{

// Where the frame loop currently is. Repeated per physics step: PhysicsStep .. Triggers.
enum class EFramePhase
{
    Idle,               // outside Step (loading, tests driving objects directly)
    FrameStart,         // the frame's clock has advanced, nothing of the frame has run yet
    PhysicsStep,        // OnPhysicsStep of every running component
    PhysicsAnimation,   // animation passes of animators that animate in the physics step
    PhysicsSimulation,  // the physics world advances one step
    Triggers,           // trigger enter / stay / exit
    Update,             // OnUpdate of every running component
    Sequences,          // due timed sequences and delayed calls
    Navigation,         // navigation agents
    Animation,          // state-machine animators, motion-matching phase 2, graph evaluation
    RootMotion,         // root-motion delivery
    AfterAnimation,     // OnAfterAnimation of every running component
    Tweens,             // UI tweens
    Draw,               // drawing
    EndOfFrame,         // deferred destruction, then scene loads
    Teardown,           // the World is being destroyed
};

// The phases that engine modules provide (World::AddSystem). Component hooks, sequences and
// destruction are the World's own.
enum class EFrameSlot
{
    FrameStart,  // once per frame, before the physics steps: device sampling and the like
    PhysicsAnimation,
    PhysicsSimulation,
    Triggers,
    Navigation,
    Animation,
    RootMotion,
    Tweens,
    Draw,
};

inline constexpr int k_frameSlotCount = static_cast<int>(EFrameSlot::Draw) + 1;

// Every slot, in the order a frame runs them (for tools and tests that trace them all).
inline constexpr std::array<EFrameSlot, k_frameSlotCount> k_frameSlots = {
    EFrameSlot::FrameStart, EFrameSlot::PhysicsAnimation, EFrameSlot::PhysicsSimulation,
    EFrameSlot::Triggers,   EFrameSlot::Navigation,       EFrameSlot::Animation,
    EFrameSlot::RootMotion, EFrameSlot::Tweens,           EFrameSlot::Draw,
};

std::string_view FramePhaseName(EFramePhase a_phase);
EFramePhase PhaseOfSlot(EFrameSlot a_slot);

}  // namespace engine
