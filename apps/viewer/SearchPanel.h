#pragma once
// The motion-matching inspector (Dear ImGui): playback (pause, one-frame step, slow motion, the
// live stick), a timeline scrubber over the recorded seconds, the current and chosen poses, the
// search in effect at the shown frame (its winner's cost in pose and trajectory terms, the ten
// cheapest candidates, the tags and the calibration), the slot weights over the recorded
// seconds, the feet, and the legend of what is drawn in the world.
//
// Draws inside an ImGui frame (between NewFrame and Render). Main thread only.

#include "apps/viewer/DemoMode.h"

namespace orvoviewer
{

class SearchPanel
{
public:
    void Draw(DemoMode& a_demo, Playback& a_playback, bool& a_showTrajectories);
    // The panel's width on a display a_width pixels wide (it opens at the right edge).
    static float PanelWidth(float a_width) { return a_width < 900.0f ? 0.5f * a_width : 470.0f; }
};

}  // namespace orvoviewer
