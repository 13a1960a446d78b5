#pragma once
// An animation event: at a clip time, call a named operation with one optional argument.

#include <cstdint>
#include <string>
#include <variant>

namespace engine
{

// No argument, a string, a float or an int.
using ClipEventArgument = std::variant<std::monostate, std::string, float, std::int32_t>;

struct ClipEvent
{
    float time = 0.0f;  // seconds from the clip's start
    std::string operation;
    ClipEventArgument argument;

    bool operator==(const ClipEvent&) const = default;
};

}  // namespace engine
