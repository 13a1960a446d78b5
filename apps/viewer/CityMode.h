#pragma once
// The viewer's city level: the run orvo-city makes (apps/city: the level file with its mission,
// HUD and camera rig, its navigation mesh, the motion-matched strollers, the traffic), played: the
// level's own Input reads the SDL device, so the game's player controller, camera rig and HUD
// take the keys, mouse, game controller and touches as the game would. The run goes on after a
// win or a loss (the panels' restart loads the level again).
//
// Main thread only. The input device must outlive this mode.

#include "apps/city/CityRun.h"
#include "apps/viewer/ViewerMode.h"
#include "apps/viewer/WorldControls.h"

namespace engine
{
class IInputDevice;
}

namespace orvoviewer
{

class CityMode : public ViewerMode
{
public:
    CityMode(orvocity::CityRunOptions a_options, engine::IInputDevice& a_device);
    ~CityMode() override;
    CityMode(const CityMode&) = delete;
    CityMode& operator=(const CityMode&) = delete;

    // False after one line in the engine log.
    bool Load();
    // Fails once the run's time limit is reached.
    bool Update(Playback& a_playback, const engine::Vec3& a_cameraForward, const engine::Vec3& a_cameraRight) override;
    void Draw(GlRenderer& a_renderer, WorldDrawer& a_drawer, const engine::Vec3& a_gridCentre, const engine::Vec3& a_eye,
              const Playback& a_playback, bool a_inspecting) const override;
    engine::Vec3 Focus() const override;
    engine::World& World() override { return m_run.World(); }
    void SetScreenSize(int a_width, int a_height) override;
    const engine::Camera* GameCamera() const override;

private:
    orvocity::CityRun m_run;
    engine::IInputDevice& m_device;
    WorldControls m_controls;  // after the run: destroyed before its world
    float m_due = 0.0f;
};

}  // namespace orvoviewer
