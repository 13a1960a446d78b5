#pragma once
// What an input device reports for one frame: the raw state, before Input derives edges.

#include <bitset>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Vec2.h"
#include "engine/input/KeyCode.h"

namespace engine
{

// A finger on the screen: a stable id while it touches, and its position in pixels.
struct TouchPoint
{
    int id = 0;
    Vec2 position;  // screen pixels, origin bottom-left, y up
};

struct InputState
{
    // Named buttons the device drives directly (true while held).
    std::map<std::string, bool, std::less<>> buttons;
    // Named axes the device drives directly, usually in [-1, 1].
    std::map<std::string, float, std::less<>> axes;
    std::bitset<k_keyCount> keys;
    std::bitset<k_mouseButtonCount> mouseButtons;
    Vec2 mousePosition;               // screen pixels, origin bottom-left, y up
    Vec2 scrollDelta;                 // this frame's scroll, notches; y up positive
    std::vector<TouchPoint> touches;  // fingers down now
};

}  // namespace engine
