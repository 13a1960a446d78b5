#pragma once
// What the viewer runs: a world stepped at a fixed frame time, drawn, and followed by the camera.
// The motion-matching demo (DemoMode) and the traffic crossing (CrossingMode) are the two.
//
// Main thread only.

#include "engine/core/Vec3.h"

namespace engine
{
class Camera;
class World;
}

namespace orvoviewer
{

class GlRenderer;
class WorldDrawer;

struct Playback
{
    bool paused = false;
    bool stepOnce = false;  // run exactly one frame while paused
    float speed = 1.0f;     // simulated frames per drawn frame (slow motion below 1)
    int inspectFrame = -1;  // a recorded past frame to show; -1 follows the present
};

class ViewerMode
{
public:
    virtual ~ViewerMode() = default;

    // Runs the frames due this drawn frame (none while paused, one for a step, fewer than one
    // per drawn frame in slow motion); false when the run failed. a_cameraForward and
    // a_cameraRight are the camera's ground directions, for a camera-relative stick.
    virtual bool Update(Playback& a_playback, const engine::Vec3& a_cameraForward,
                        const engine::Vec3& a_cameraRight) = 0;
    // a_eye: the camera's world position.
    virtual void Draw(GlRenderer& a_renderer, WorldDrawer& a_drawer, const engine::Vec3& a_gridCentre,
                      const engine::Vec3& a_eye, const Playback& a_playback, bool a_inspecting) const = 0;
    // Where the camera looks when it follows.
    virtual engine::Vec3 Focus() const = 0;
    virtual engine::World& World() = 0;
    // The window's drawable size in pixels, for the world's screen (cameras, UI layout).
    virtual void SetScreenSize(int /*a_width*/, int /*a_height*/) {}
    // The game's own camera (its camera rig's), when the mode has one.
    virtual const engine::Camera* GameCamera() const { return nullptr; }

protected:
    // How many fixed frames to run now under a_playback, counting slow motion's fractions in
    // a_due; consumes a one-frame step.
    static int FramesDue(Playback& a_playback, float& a_due);
};

}  // namespace orvoviewer
