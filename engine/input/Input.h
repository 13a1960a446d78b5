#pragma once
// engine/input: what the player presses, as game code reads it.
//
// Public API in brief:
//   Input                (this file) one per World: named buttons and axes, keys, mouse
//                        buttons, position and scroll, touches; bindings of names to keys.
//   IInputDevice         (IInputDevice.h) where the state comes from.
//   ScriptedInputDevice  (ScriptedInputDevice.h) a timeline of inputs, in code or from JSON.
//
// Sampling: the device is sampled once per frame, in the frame-start slot, before anything of
// that frame runs (a frame with no reader is still sampled). Every read in a frame sees that one
// sample. A read before the first frame, or in the frame that created this Input, samples then.
//
// Edges ("down": pressed in this sample and not in the previous one; "up": the reverse):
//   - outside physics steps (per-frame updates, animation, ...) they are the frame's edges;
//   - inside a physics step, each edge is seen by exactly one physics step: the first one
//     that runs after the frame in which it was sampled, by every reader in that step. A frame
//     with two steps shows it to the first only; a frame with no step hands it to the first
//     step of a later frame. So a press is neither lost nor counted twice by physics-step
//     code, whatever the frame rate. Held state and axes are the frame's sample everywhere.
//   This applies to named buttons, keys and mouse buttons. Touch phases are per frame.
//
// Names: a named button is held when the device holds it or any key / mouse button bound to
// it is held. A named axis is the device's value when it drives the axis, else the sum of its
// bound keys (+1 positive, -1 negative, clamped to [-1, 1]); "Mouse X" and "Mouse Y" fall back
// to the mouse motion since the last frame times 0.1 per pixel, "Mouse ScrollWheel" to the
// frame's vertical scroll. Axes are not smoothed: GetAxis and GetAxisRaw agree. Default
// bindings: "Horizontal" A/D and the left/right arrows, "Vertical" S/W and down/up, "Jump"
// Space, "Fire1" left control and mouse 0, "Fire2" left alt and mouse 1, "Fire3" left shift
// and mouse 2, "Submit" return, "Cancel" escape. Reading a name that is neither bound nor
// declared by the device logs one warning the first time ("Input: unknown button 'X'" /
// "Input: unknown axis 'X'") and reads as not held / 0.
//
// Lifetime: create after the World, destroy before it. The device is not owned and must
// outlive its use (SetDevice(nullptr) detaches it). Main thread only.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Vec2.h"
#include "engine/input/IInputDevice.h"
#include "engine/input/InputState.h"
#include "engine/input/KeyCode.h"
#include "engine/input/Touch.h"

namespace engine
{

class World;

class Input
{
public:
    explicit Input(World& a_world);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The Input of a World, or null.
    static Input* Of(const World& a_world);

    void SetDevice(IInputDevice* a_device) { m_device = a_device; }
    IInputDevice* Device() const { return m_device; }

    bool GetButton(std::string_view a_name);
    bool GetButtonDown(std::string_view a_name);
    bool GetButtonUp(std::string_view a_name);
    float GetAxis(std::string_view a_name);
    float GetAxisRaw(std::string_view a_name) { return GetAxis(a_name); }

    bool GetKey(EKey a_key);
    bool GetKeyDown(EKey a_key);
    bool GetKeyUp(EKey a_key);

    // 0 left, 1 right, 2 middle; out of range reads false.
    bool GetMouseButton(int a_button);
    bool GetMouseButtonDown(int a_button);
    bool GetMouseButtonUp(int a_button);
    Vec2 MousePosition();
    Vec2 MouseScrollDelta();

    int TouchCount();
    // The touch at a_index (0 .. TouchCount() - 1); out of range logs one error and returns a
    // default touch.
    Touch GetTouch(int a_index);
    std::span<const Touch> Touches();

    // Bindings (added to the defaults; a name may have several).
    void BindButton(std::string a_name, EKey a_key);
    void BindMouseButton(std::string a_name, int a_button);
    void BindAxis(std::string a_name, EKey a_negative, EKey a_positive);
    void ClearBindings();

private:
    struct ButtonBinding
    {
        std::string name;
        bool mouse = false;
        int code = 0;  // EKey or mouse button
    };
    struct AxisBinding
    {
        std::string name;
        EKey negative;
        EKey positive;
    };
    // A sampled frame and the edges derived from it.
    struct Frame
    {
        InputState state;
        std::set<std::string, std::less<>> held;  // every named button held
    };
    // Edges not yet seen by a physics step, and those the current step sees.
    struct Edges
    {
        std::set<std::string, std::less<>> buttonsDown, buttonsUp;
        std::set<int> keysDown, keysUp;
        std::set<int> mouseDown, mouseUp;
        void Clear() { *this = Edges{}; }
    };

    void EnsureSampled();
    void Sample();
    // Inside a physics step: makes sure the edges pending before it are the step's.
    void EnsureStep();
    bool InPhysics() const;
    // A key / mouse-button edge as the read's context sees it (see the edges above).
    bool KeyEdge(int a_key, bool a_down);
    bool MouseEdge(int a_button, bool a_down);
    bool Known(std::string_view a_name, bool a_axis);
    void AddDefaultBindings();

    World& m_world;
    IInputDevice* m_device = nullptr;
    bool m_registered = false;
    std::uint32_t m_frameSystem = 0;
    std::uint32_t m_stepSystem = 0;
    std::uint64_t m_sampledFrame = ~0ull;
    bool m_hasPrevious = false;
    Frame m_current;
    Frame m_previous;
    std::vector<Touch> m_touches;
    Vec2 m_mouseDelta;
    Edges m_pending;
    Edges m_step;
    std::pair<std::uint64_t, int> m_stepId{~0ull, 0};
    std::vector<ButtonBinding> m_buttonBindings;
    std::vector<AxisBinding> m_axisBindings;
    std::set<std::string, std::less<>> m_warned;
};

}  // namespace engine
