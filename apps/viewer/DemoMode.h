#pragma once
// The viewer's motion-matching mode: the headless demo's run (its level, database, characters
// and stick timeline, apps/demo) stepped one frame at a time at the demo's fixed frame time, with
// a player's stick in place of the timeline when asked, pause / one-frame steps / slow motion,
// and the search record of character 0 for the inspector.
//
// The stick: the engine's Input on the demo world reads "Horizontal" and "Vertical" (keys, or the
// game controller through the input device's profile), taken relative to the camera's ground
// directions. It replaces the timeline while live; the first push of the stick makes it live.
//
// Main thread only. The input device must outlive this mode.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "apps/demo/DemoRun.h"
#include "apps/viewer/SearchRecorder.h"
#include "engine/core/Vec3.h"

namespace engine
{
class IInputDevice;
class Input;
}  // namespace engine

namespace orvoviewer
{

class GlRenderer;
class OrbitCamera;
class WorldDrawer;

struct Playback
{
    bool paused = false;
    bool stepOnce = false;  // run exactly one frame while paused
    float speed = 1.0f;     // simulated frames per drawn frame (slow motion below 1)
    int inspectFrame = -1;  // a recorded past frame to show; -1 follows the present
};

class DemoMode
{
public:
    DemoMode(orvodemo::DemoOptions a_options, engine::IInputDevice& a_device);
    ~DemoMode();
    DemoMode(const DemoMode&) = delete;
    DemoMode& operator=(const DemoMode&) = delete;

    // False after one line on stderr (or in the engine log).
    bool Load();
    // Runs the frames due this drawn frame; false when the run failed (the search could not be
    // set up).
    bool Update(Playback& a_playback, const engine::Vec3& a_cameraForward, const engine::Vec3& a_cameraRight);
    // The world, and over it the inspected character as recorded at a_playback.inspectFrame
    // when set, its trajectories and foot markers when a_trajectories.
    void Draw(GlRenderer& a_renderer, WorldDrawer& a_drawer, const engine::Vec3& a_gridCentre,
              const Playback& a_playback, bool a_trajectories) const;

    bool LiveStick() const { return m_live; }
    void SetLiveStick(bool a_live) { m_live = a_live; }
    engine::Vec3 Focus() const;  // where the camera follows: character 0's chest
    engine::World& World() { return m_run.World(); }
    const engine::World& World() const { return m_run.World(); }
    const orvodemo::DemoRun& Run() const { return m_run; }
    const orvodemo::DemoCharacter& Inspected() const { return *m_run.Characters().front(); }
    const SearchRecorder& Recorder() const { return m_recorder; }

private:
    bool StepOne(const engine::Vec3& a_cameraForward, const engine::Vec3& a_cameraRight);

    orvodemo::DemoRun m_run;
    engine::IInputDevice& m_device;
    std::unique_ptr<engine::Input> m_input;
    SearchRecorder m_recorder;
    bool m_attached = false;
    bool m_live = false;
    float m_due = 0.0f;  // frames owed to slow motion
};

}  // namespace orvoviewer
