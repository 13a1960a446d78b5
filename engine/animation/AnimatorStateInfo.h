#pragma once
// What a state-machine animator reports about the state a layer plays (or fades into).

#include <cmath>
#include <string_view>

#include "engine/animation/AnimatorControllerAsset.h"

namespace engine
{

struct AnimatorStateInfo
{
    const StateDef* state = nullptr;  // null: no such state (e.g. the next state outside a transition)
    float normalizedTime = 0.0f;      // unwrapped: 2.25 is a quarter into the third cycle
    float length = 0.0f;              // seconds of one cycle at speed 1
    float speed = 1.0f;               // the state's speed times its speed parameter
    bool loop = false;

    bool IsValid() const { return state != nullptr; }
    // The state's name or its full name ("Group.Name").
    bool IsName(std::string_view a_name) const
    {
        return state != nullptr && (state->name == a_name || state->fullName == a_name);
    }
    bool IsTag(std::string_view a_tag) const { return state != nullptr && state->tag == a_tag; }
    std::string_view Name() const { return state != nullptr ? std::string_view(state->name) : std::string_view(); }
    // Completed cycles.
    int LoopCount() const { return normalizedTime > 0.0f ? static_cast<int>(std::floor(normalizedTime)) : 0; }
};

}  // namespace engine
