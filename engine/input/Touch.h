#pragma once
// One touch as game code reads it for the current frame.

#include "engine/core/Vec2.h"

namespace engine
{

enum class ETouchPhase
{
    Began,       // the finger went down this frame
    Moved,       // it moved since the last frame
    Stationary,  // it is down and did not move
    Ended,       // it was lifted this frame (reported at its last position)
};

struct Touch
{
    int fingerId = 0;
    Vec2 position;       // screen pixels, origin bottom-left, y up
    Vec2 deltaPosition;  // since the last frame
    ETouchPhase phase = ETouchPhase::Began;
};

}  // namespace engine
