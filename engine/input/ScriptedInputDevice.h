#pragma once
// ScriptedInputDevice: a timeline of inputs for tests and headless apps.
//
// The timeline is a list of keyframes by frame number (World Time::FrameCount: 1 in the first
// frame). A keyframe changes the device's state from its frame on; what it does not mention
// keeps its value. Scroll is the exception: it is a delta for that frame only. Touches list the
// fingers down from that frame on (an empty list lifts them all).
//
// JSON form:
//   {
//     "frames": [
//       {"frame": 1, "buttons": {"Jump": true}, "axes": {"Horizontal": 0.5},
//        "keys": {"M": true, "LeftShift": false}, "mouseButtons": {"0": true},
//        "mousePosition": [100, 200], "scroll": [0, 1],
//        "touches": [{"id": 0, "position": [10, 20]}]},
//       {"frame": 3, "buttons": {"Jump": false}}
//     ]
//   }
// Frames are whole numbers from 1, strictly increasing; keys use KeyName's names; mouse
// buttons are "0" to "7". Loading checks everything and logs exactly one error on the first
// problem, naming the file and where: "Input script '<file>': <where>: <problem>" (or "cannot
// read the file", "not valid JSON at line L, column C"); nothing is loaded then.
//
// Main thread only.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/input/IInputDevice.h"

namespace engine
{

class ScriptedInputDevice : public IInputDevice
{
public:
    // Null after one error line.
    static std::unique_ptr<ScriptedInputDevice> Load(const std::filesystem::path& a_file);
    static std::unique_ptr<ScriptedInputDevice> LoadFromText(std::string_view a_text,
                                                             std::string_view a_name);

    // Building in code; a_frame counts from 1.
    void SetButton(std::uint64_t a_frame, std::string a_name, bool a_held);
    void SetAxis(std::uint64_t a_frame, std::string a_name, float a_value);
    void SetKey(std::uint64_t a_frame, EKey a_key, bool a_held);
    void SetMouseButton(std::uint64_t a_frame, int a_button, bool a_held);
    void SetMousePosition(std::uint64_t a_frame, Vec2 a_position);
    void Scroll(std::uint64_t a_frame, Vec2 a_delta);
    void SetTouches(std::uint64_t a_frame, std::vector<TouchPoint> a_touches);
    // Held in frames [a_from, a_to), released at a_to.
    void Press(std::string a_name, std::uint64_t a_from, std::uint64_t a_to);

    std::size_t KeyframeCount() const { return m_keyframes.size(); }

    void Sample(std::uint64_t a_frame, InputState& a_state) override;
    bool DeclaresButton(std::string_view a_name) const override;
    bool DeclaresAxis(std::string_view a_name) const override;

private:
    struct Keyframe
    {
        std::vector<std::pair<std::string, bool>> buttons;
        std::vector<std::pair<std::string, float>> axes;
        std::vector<std::pair<EKey, bool>> keys;
        std::vector<std::pair<int, bool>> mouseButtons;
        std::optional<Vec2> mousePosition;
        Vec2 scroll;
        std::optional<std::vector<TouchPoint>> touches;
    };
    Keyframe& At(std::uint64_t a_frame);
    void Apply(const Keyframe& a_keyframe, InputState& a_state) const;

    std::map<std::uint64_t, Keyframe> m_keyframes;
    std::set<std::string, std::less<>> m_buttonNames;
    std::set<std::string, std::less<>> m_axisNames;
    InputState m_state;  // every keyframe up to m_appliedFrame applied
    std::uint64_t m_appliedFrame = 0;
};

}  // namespace engine
