/*
 * Turns frame phases into short text names, and maps the slot of an engine module to the phase it
 * runs in. Both are stateless switches without a default label, so a compiler that warns about
 * unhandled enumerators can point out a forgotten case when an enum grows.
 */
#include "engine/scene/FramePhase.h"

namespace engine
{

// The views refer to string literals, so they stay valid for the whole run and callers may keep
// them.
std::string_view FramePhaseName(EFramePhase a_phase)
{
    switch (a_phase)
    {
        case EFramePhase::Idle:
            return "idle";
        case EFramePhase::FrameStart:
            return "frame-start";
        case EFramePhase::PhysicsStep:
            return "physics-step";
        case EFramePhase::PhysicsAnimation:
            return "physics-animation";
        case EFramePhase::PhysicsSimulation:
            return "physics-simulation";
        case EFramePhase::Triggers:
            return "triggers";
        case EFramePhase::Update:
            return "update";
        case EFramePhase::Sequences:
            return "sequences";
        case EFramePhase::Navigation:
            return "navigation";
        case EFramePhase::Animation:
            return "animation";
        case EFramePhase::RootMotion:
            return "root-motion";
        case EFramePhase::AfterAnimation:
            return "after-animation";
        case EFramePhase::Tweens:
            return "tweens";
        case EFramePhase::Draw:
            return "draw";
        case EFramePhase::EndOfFrame:
            return "end-of-frame";
        case EFramePhase::Teardown:
            return "teardown";
    }
    return "?";
}

// A cast cannot replace this switch because the two enums are numbered differently:
// PhysicsAnimation is 1 as a slot but 3 as a phase. Phases without a slot, such as Update or
// Sequences, are never returned.
EFramePhase PhaseOfSlot(EFrameSlot a_slot)
{
    switch (a_slot)
    {
        case EFrameSlot::FrameStart:
            return EFramePhase::FrameStart;
        case EFrameSlot::PhysicsAnimation:
            return EFramePhase::PhysicsAnimation;
        case EFrameSlot::PhysicsSimulation:
            return EFramePhase::PhysicsSimulation;
        case EFrameSlot::Triggers:
            return EFramePhase::Triggers;
        case EFrameSlot::Navigation:
            return EFramePhase::Navigation;
        case EFrameSlot::Animation:
            return EFramePhase::Animation;
        case EFrameSlot::RootMotion:
            return EFramePhase::RootMotion;
        case EFrameSlot::Tweens:
            return EFramePhase::Tweens;
        case EFrameSlot::Draw:
            return EFramePhase::Draw;
    }
    // Reached only for a value that is no slot enumerator.
    return EFramePhase::Idle;
}

}  // namespace engine
