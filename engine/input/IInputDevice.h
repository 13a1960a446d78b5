#pragma once
// An input source: the scripted device for tests and headless apps, later SDL2 in the viewer.

#include <cstdint>
#include <string_view>

#include "engine/input/InputState.h"

namespace engine
{

class IInputDevice
{
public:
    virtual ~IInputDevice() = default;
    // Fills a_state with the device's state for frame a_frame (World Time::FrameCount). Called
    // once per frame, frames increasing, before any reader of that frame.
    virtual void Sample(std::uint64_t a_frame, InputState& a_state) = 0;
    // Whether the device drives a named button or axis at some time: reading other names that
    // Input has no binding for is reported as a misuse.
    virtual bool DeclaresButton(std::string_view a_name) const = 0;
    virtual bool DeclaresAxis(std::string_view a_name) const = 0;
};

}  // namespace engine
