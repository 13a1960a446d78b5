/*
 * Turns playback settings into a count of fixed frames, carrying slow motion's fractions in the
 * caller's a_due.
 */
#include "apps/viewer/ViewerMode.h"

#include <algorithm>

namespace orvoviewer
{

int ViewerMode::FramesDue(Playback& a_playback, float& a_due)
{
    if (a_playback.paused)
    {
        a_due = 0.0f;
        if (!a_playback.stepOnce)
        {
            return 0;
        }
        a_playback.stepOnce = false;
        a_playback.inspectFrame = -1;
        return 1;
    }
    a_playback.inspectFrame = -1;
    // At speed 0.25 a_due reaches 1 on every fourth call, which returns one frame.
    a_due += std::clamp(a_playback.speed, 0.0f, 4.0f);
    const int frames = static_cast<int>(a_due);
    a_due -= static_cast<float>(frames);
    return frames;
}

}  // namespace orvoviewer
