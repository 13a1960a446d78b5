#pragma once
// The viewer's city mode: the city level as orvo-city runs it (apps/city: the level file, its
// navigation mesh, the motion-matched strollers, the traffic), with the player's capsule moved by
// the stick (WorldControls: keys, game controller, the HUD's on-screen joystick), camera-relative:
// walking at up to 3.5 m/s, running at up to 6 m/s while "Fire3" (left shift) is held, falling
// under gravity. The camera follows the player; the HUD's status line shows the time, the
// player's place and the last mission-log line.
//
// Main thread only. The input device must outlive this mode.

#include <filesystem>
#include <memory>

#include "apps/city/CityRun.h"
#include "apps/viewer/ViewerMode.h"
#include "apps/viewer/WorldControls.h"

namespace engine
{
class IInputDevice;
}

namespace orvoviewer
{

class PlayerStick;

class CityMode : public ViewerMode
{
public:
    CityMode(orvocity::CityRunOptions a_options, engine::IInputDevice& a_device, std::filesystem::path a_hud);
    ~CityMode() override;
    CityMode(const CityMode&) = delete;
    CityMode& operator=(const CityMode&) = delete;

    // False after one line in the engine log.
    bool Load();
    // Fails once the run's time limit is reached.
    bool Update(Playback& a_playback, const engine::Vec3& a_cameraForward, const engine::Vec3& a_cameraRight) override;
    void Draw(GlRenderer& a_renderer, WorldDrawer& a_drawer, const engine::Vec3& a_gridCentre,
              const Playback& a_playback, bool a_inspecting) const override;
    engine::Vec3 Focus() const override;
    engine::World& World() override { return m_run.World(); }
    void SetScreenSize(int a_width, int a_height) override;

private:
    orvocity::CityRun m_run;
    engine::IInputDevice& m_device;
    std::filesystem::path m_hud;
    WorldControls m_controls;  // after the run: destroyed before its world
    PlayerStick* m_player = nullptr;
    float m_due = 0.0f;
};

}  // namespace orvoviewer
