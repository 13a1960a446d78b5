#pragma once
// What a played world needs from the viewer: the engine's Input fed by the SDL device (the world's
// own Input when it has one), UI pointer routing (made when the world has none), and an optional
// HUD (a UI scene file) with an on-screen joystick and a text node named "Status".
//
// The stick: the joystick's own value (dragged with the mouse or a finger) plus the "Horizontal"
// and "Vertical" axes (keys, or the game controller through the device's profile), taken relative
// to the camera's ground directions and clamped to length 1.
//
// Attach after the World and its Display exist; destroy before the World (the UI before the Input
// it reads). The device must outlive this. Main thread only.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Vec3.h"

namespace engine
{
class IInputDevice;
class Input;
class Text;
class UISystem;
class World;
}  // namespace engine

namespace orvoviewer
{

class WorldControls
{
public:
    WorldControls();
    ~WorldControls();
    WorldControls(const WorldControls&) = delete;
    WorldControls& operator=(const WorldControls&) = delete;

    // False when the HUD file does not load (the loader logged why); an empty a_hud loads none.
    bool Attach(engine::World& a_world, engine::IInputDevice& a_device, const std::filesystem::path& a_hud);
    // World x and z of the stick (see above).
    engine::Vec3 Stick(const engine::Vec3& a_cameraForward, const engine::Vec3& a_cameraRight) const;
    void SetStatus(const std::string& a_text);
    engine::Input& Input() const { return *m_input; }

private:
    engine::World* m_world = nullptr;
    engine::Input* m_input = nullptr;
    std::unique_ptr<engine::Input> m_ownInput;
    std::unique_ptr<engine::UISystem> m_ui;
    engine::Text* m_status = nullptr;
};

}  // namespace orvoviewer
