#pragma once
// The engine's input device over SDL2 events: keys, mouse buttons, position and wheel, touches,
// and game-controller buttons and sticks, the last two turned into named buttons and axes by a
// JSON profile:
//
//   {
//     "buttons": {
//       "Jump":   {"keys": ["Space"], "gamepad": ["a"], "mouse": [0]},
//       "Crouch": {"gamepad": ["b"]}
//     },
//     "axes": {
//       "Horizontal": {"gamepad": "leftx", "deadZone": 0.2, "keys": ["A", "D"]},
//       "Vertical":   {"gamepad": "lefty", "invert": true, "deadZone": 0.2, "keys": ["S", "W"]},
//       "Fire":       {"gamepad": "righttrigger", "scale": 1.0}
//     }
//   }
// Gamepad names are SDL's game-controller names ("a", "leftshoulder", "dpup", ...; axes
// "leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"); keys are the engine's
// key names (KeyCode.h); mouse buttons 0 to 7. An axis reads the stick past its dead zone,
// rescaled so the zone's edge reads 0 and full tilt 1, then inverted (SDL's y grows downwards;
// the engine's "Vertical" grows forwards) and scaled, plus the keys (+1 for the second, -1 for
// the first), clamped to [-1, 1]. A named button is held while any of its inputs is.
// Every member is optional. Loading checks everything and logs exactly one error naming the
// file and where: "Input profile '<file>': <where>: <problem>"; nothing is loaded then.
//
// Screen coordinates: the engine's (pixels, origin bottom-left, y up) from SDL's window
// coordinates (origin top-left) and the window height given with SetWindowSize; touches from
// SDL's normalised finger positions. Mouse events SDL makes up from touches are ignored, so a
// finger is not also the mouse.
//
// Events reach the device through HandleEvent (the app's event loop calls it for each); the
// engine samples it once per frame (IInputDevice). The wheel is a per-frame delta: Sample hands
// out what came since the last sample. Main thread only.

#include <array>
#include <bitset>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Vec2.h"
#include "engine/input/IInputDevice.h"
#include "engine/input/KeyCode.h"

union SDL_Event;

namespace orvoviewer
{

struct SdlInputProfile
{
    struct Button
    {
        std::vector<engine::EKey> keys;
        std::vector<int> gamepad;  // SDL_GameControllerButton values
        std::vector<int> mouse;
    };
    struct Axis
    {
        int gamepad = -1;  // SDL_GameControllerAxis value, -1 for none
        float deadZone = 0.0f;
        float scale = 1.0f;
        bool invert = false;
        bool hasKeys = false;
        engine::EKey negative = engine::EKey::A;
        engine::EKey positive = engine::EKey::A;
    };
    std::map<std::string, Button, std::less<>> buttons;
    std::map<std::string, Axis, std::less<>> axes;

    // The left stick and A/D, S/W on "Horizontal"/"Vertical" (Input's own bindings add the
    // arrows), the right stick on "Mouse X"/"Mouse Y", "Jump" on the south button, "Fire1" and
    // "Fire2" on the right and left shoulders, "Fire3" on the west button.
    static SdlInputProfile Default();
    // Null after one error line (see the header).
    static std::unique_ptr<SdlInputProfile> Load(const std::filesystem::path& a_file);
    static std::unique_ptr<SdlInputProfile> Parse(std::string_view a_text, std::string_view a_name);
};

class SdlInputDevice : public engine::IInputDevice
{
public:
    explicit SdlInputDevice(SdlInputProfile a_profile = SdlInputProfile::Default());

    void SetWindowSize(int a_width, int a_height);
    void HandleEvent(const SDL_Event& a_event);

    void Sample(std::uint64_t a_frame, engine::InputState& a_state) override;
    bool DeclaresButton(std::string_view a_name) const override;
    bool DeclaresAxis(std::string_view a_name) const override;

    // The engine key of an SDL scancode, or none.
    static std::optional<engine::EKey> KeyOfScancode(int a_scancode);

private:
    static constexpr int k_gamepadButtons = 32;
    static constexpr int k_gamepadAxes = 8;
    struct Finger
    {
        long long sdlId = 0;
        int id = 0;  // the engine's: the lowest free while the finger is down
        engine::Vec2 position;
    };

    SdlInputProfile m_profile;
    int m_width = 1;
    int m_height = 1;
    std::bitset<engine::k_keyCount> m_keys;
    std::bitset<engine::k_mouseButtonCount> m_mouseButtons;
    engine::Vec2 m_mouse;
    engine::Vec2 m_scroll;
    std::vector<Finger> m_fingers;
    std::array<bool, k_gamepadButtons> m_gamepadButtons{};
    std::array<float, k_gamepadAxes> m_gamepadAxes{};  // [-1, 1]; triggers [0, 1]
};

}  // namespace orvoviewer
