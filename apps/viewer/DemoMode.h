#pragma once
// The viewer's motion-matching mode: the headless demo's run (its level, database, characters
// and stick timeline, apps/demo) stepped one frame at a time at the demo's fixed frame time, with
// a player's stick in place of the timeline when asked, pause / one-frame steps / slow motion,
// and the search record of character 0 for the inspector.
//
// The stick (WorldControls: keys, game controller, the HUD's on-screen joystick) replaces the
// timeline while live; the first push of the stick makes it live. The HUD's status line shows the
// inspected character's speed and clip.
//
// Main thread only. The input device must outlive this mode.

#include <filesystem>
#include <memory>

#include "apps/demo/DemoRun.h"
#include "apps/viewer/SearchRecorder.h"
#include "apps/viewer/ViewerMode.h"
#include "apps/viewer/WorldControls.h"
#include "engine/core/Vec3.h"

namespace engine
{
class Display;
class IInputDevice;
}  // namespace engine

namespace orvoviewer
{

class DemoMode : public ViewerMode
{
public:
    // a_hud: a UI scene file loaded into the demo world (none when empty).
    DemoMode(orvodemo::DemoOptions a_options, engine::IInputDevice& a_device, std::filesystem::path a_hud = {});
    ~DemoMode() override;
    DemoMode(const DemoMode&) = delete;
    DemoMode& operator=(const DemoMode&) = delete;

    // False after one line on stderr (or in the engine log).
    bool Load();
    // Fails when the search could not be set up.
    bool Update(Playback& a_playback, const engine::Vec3& a_cameraForward, const engine::Vec3& a_cameraRight) override;
    // The world, and over it the inspected character as recorded at a_playback.inspectFrame
    // when set, its trajectories and foot markers when a_inspecting.
    void Draw(GlRenderer& a_renderer, WorldDrawer& a_drawer, const engine::Vec3& a_gridCentre, const engine::Vec3& a_eye,
              const Playback& a_playback, bool a_inspecting) const override;

    bool LiveStick() const { return m_live; }
    void SetLiveStick(bool a_live) { m_live = a_live; }
    engine::Vec3 Focus() const override;  // character 0's chest
    engine::World& World() override { return m_run.World(); }
    void SetScreenSize(int a_width, int a_height) override;
    const engine::World& World() const { return m_run.World(); }
    const orvodemo::DemoRun& Run() const { return m_run; }
    const orvodemo::DemoCharacter& Inspected() const { return *m_run.Characters().front(); }
    const SearchRecorder& Recorder() const { return m_recorder; }

private:
    bool StepOne(const engine::Vec3& a_cameraForward, const engine::Vec3& a_cameraRight);

    orvodemo::DemoRun m_run;
    engine::IInputDevice& m_device;
    std::filesystem::path m_hud;
    std::unique_ptr<engine::Display> m_display;
    WorldControls m_controls;
    SearchRecorder m_recorder;
    bool m_attached = false;
    bool m_live = false;
    float m_due = 0.0f;  // frames owed to slow motion
};

}  // namespace orvoviewer
