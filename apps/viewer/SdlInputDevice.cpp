/*
 * Turns SDL keyboard, mouse, touch and game-controller events into named buttons and axes. A JSON
 * profile says which inputs feed each name; the readers in the unnamed namespace check it strictly
 * and stop at the first problem, which Parse logs before it returns null. HandleEvent merely
 * updates stored state, and Sample copies that state out and evaluates the profile against it. A
 * frame's events therefore have to be handled before its Sample, and the window size has to be set
 * before the events, since positions are converted as they arrive.
 */
#include "apps/viewer/SdlInputDevice.h"

#include <algorithm>
#include <cmath>

#include <SDL2/SDL.h>

#include "engine/core/FileContents.h"
#include "engine/core/JsonText.h"
#include "engine/core/Log.h"

namespace orvoviewer
{

namespace
{
using Json = nlohmann::json;

// The first problem found in a profile. The readers return it in an optional, where empty means
// success, so each caller can pass it straight up.
struct ProfileError
{
    // The path to the offending value, built up on the way down, such as "axes.Vertical.keys[1]".
    std::string where;
    std::string problem;
};

// a_key is written only on success. The type is tested first because get<std::string> throws on a
// value that is not a string.
std::optional<ProfileError> ReadKey(const Json& a_value, const std::string& a_where, engine::EKey& a_key)
{
    if (!a_value.is_string())
    {
        return ProfileError{a_where, "expected a key name"};
    }
    const std::optional<engine::EKey> key = engine::KeyFromName(a_value.get<std::string>());
    if (!key)
    {
        return ProfileError{a_where, "unknown key '" + a_value.get<std::string>() + "'"};
    }
    a_key = *key;
    return std::nullopt;
}

// A missing member is not an error: a_out keeps the value it had, which is how the profile's
// defaults survive. Both limits are inclusive.
std::optional<ProfileError> ReadNumber(const Json& a_object, const char* a_name, const std::string& a_where,
                                       float a_min, float a_max, float& a_out)
{
    if (!a_object.contains(a_name))
    {
        return std::nullopt;
    }
    const Json& v = a_object[a_name];
    // The order matters: is_number has to come first, since get<double> throws on other types.
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < a_min || v.get<double>() > a_max)
    {
        return ProfileError{a_where + "." + a_name,
                            "expected a number from " + std::to_string(a_min) + " to " + std::to_string(a_max)};
    }
    a_out = v.get<float>();
    return std::nullopt;
}

// Rejects members that no reader would look at. Without it a misspelling such as "deadzone" for
// "deadZone" would be ignored and the default would quietly apply.
std::optional<ProfileError> OnlyMembers(const Json& a_object, const std::string& a_where,
                                        std::initializer_list<std::string_view> a_names)
{
    for (const auto& [name, value] : a_object.items())
    {
        if (std::find(a_names.begin(), a_names.end(), name) == a_names.end())
        {
            return ProfileError{a_where, "unknown member \"" + name + "\""};
        }
    }
    return std::nullopt;
}

// Appends to a_out's lists, each of which may be absent or empty. On an error a_out keeps the
// entries read so far, so the caller has to discard it.
std::optional<ProfileError> ReadButton(const Json& a_json, const std::string& a_where, SdlInputProfile::Button& a_out)
{
    if (!a_json.is_object())
    {
        return ProfileError{a_where, "expected an object"};
    }
    if (auto e = OnlyMembers(a_json, a_where, {"keys", "gamepad", "mouse"}))
    {
        return e;
    }
    // Checking the three types up front lets the loops below index the members as arrays.
    for (const char* member : {"keys", "gamepad", "mouse"})
    {
        if (a_json.contains(member) && !a_json[member].is_array())
        {
            return ProfileError{a_where + "." + member, "expected an array"};
        }
    }
    // contains is tested before the subscript on every pass, because a const Json must not be
    // subscripted with a member it lacks.
    for (std::size_t i = 0; a_json.contains("keys") && i < a_json["keys"].size(); ++i)
    {
        engine::EKey key{};
        if (auto e = ReadKey(a_json["keys"][i], a_where + ".keys[" + std::to_string(i) + "]", key))
        {
            return e;
        }
        a_out.keys.push_back(key);
    }
    for (std::size_t i = 0; a_json.contains("gamepad") && i < a_json["gamepad"].size(); ++i)
    {
        const Json& v = a_json["gamepad"][i];
        // SDL answers an unknown name with the same INVALID value used here for a non-string, so
        // one test covers both cases.
        const SDL_GameControllerButton button = v.is_string()
                                                    ? SDL_GameControllerGetButtonFromString(v.get<std::string>().c_str())
                                                    : SDL_CONTROLLER_BUTTON_INVALID;
        if (button == SDL_CONTROLLER_BUTTON_INVALID)
        {
            return ProfileError{a_where + ".gamepad[" + std::to_string(i) + "]", "expected a game-controller button name"};
        }
        a_out.gamepad.push_back(button);
    }
    for (std::size_t i = 0; a_json.contains("mouse") && i < a_json["mouse"].size(); ++i)
    {
        const Json& v = a_json["mouse"][i];
        // These are the engine's button numbers (0 left, 1 right, 2 middle), not SDL's;
        // HandleEvent stores buttons under the same numbers, so Sample can index with them
        // directly.
        if (!v.is_number_integer() || v.get<int>() < 0 || v.get<int>() >= engine::k_mouseButtonCount)
        {
            return ProfileError{a_where + ".mouse[" + std::to_string(i) + "]", "expected a mouse button from 0 to 7"};
        }
        a_out.mouse.push_back(v.get<int>());
    }
    return std::nullopt;
}

// Every member is optional, and an absent one leaves a_out's field alone. An axis may have a
// stick, a key pair, both or neither.
std::optional<ProfileError> ReadAxis(const Json& a_json, const std::string& a_where, SdlInputProfile::Axis& a_out)
{
    if (!a_json.is_object())
    {
        return ProfileError{a_where, "expected an object"};
    }
    if (auto e = OnlyMembers(a_json, a_where, {"gamepad", "deadZone", "scale", "invert", "keys"}))
    {
        return e;
    }
    if (a_json.contains("gamepad"))
    {
        const Json& v = a_json["gamepad"];
        const SDL_GameControllerAxis axis = v.is_string() ? SDL_GameControllerGetAxisFromString(v.get<std::string>().c_str())
                                                          : SDL_CONTROLLER_AXIS_INVALID;
        if (axis == SDL_CONTROLLER_AXIS_INVALID)
        {
            return ProfileError{a_where + ".gamepad", "expected a game-controller axis name"};
        }
        a_out.gamepad = axis;
    }
    // The upper limit of 0.95 keeps 1 - deadZone above zero, which PastDeadZone divides by.
    if (auto e = ReadNumber(a_json, "deadZone", a_where, 0.0f, 0.95f, a_out.deadZone))
    {
        return e;
    }
    if (auto e = ReadNumber(a_json, "scale", a_where, -100.0f, 100.0f, a_out.scale))
    {
        return e;
    }
    if (a_json.contains("invert"))
    {
        if (!a_json["invert"].is_boolean())
        {
            return ProfileError{a_where + ".invert", "expected true or false"};
        }
        a_out.invert = a_json["invert"].get<bool>();
    }
    if (a_json.contains("keys"))
    {
        const Json& keys = a_json["keys"];
        // A pair is all or nothing: one key alone is refused, so hasKeys implies that both
        // negative and positive were read.
        if (!keys.is_array() || keys.size() != 2)
        {
            return ProfileError{a_where + ".keys", "expected two key names (negative, positive)"};
        }
        if (auto e = ReadKey(keys[0], a_where + ".keys[0]", a_out.negative))
        {
            return e;
        }
        if (auto e = ReadKey(keys[1], a_where + ".keys[1]", a_out.positive))
        {
            return e;
        }
        // Set last, after both keys were accepted; Sample looks at the pair only when this is
        // true.
        a_out.hasKeys = true;
    }
    return std::nullopt;
}

// Both groups are optional, so an empty object is a valid profile. After an error a_out is partly
// filled, and Parse drops it.
std::optional<ProfileError> ReadProfile(const Json& a_json, SdlInputProfile& a_out)
{
    if (!a_json.is_object())
    {
        return ProfileError{"top level", "expected an object"};
    }
    if (auto e = OnlyMembers(a_json, "top level", {"buttons", "axes"}))
    {
        return e;
    }
    for (const char* group : {"buttons", "axes"})
    {
        if (a_json.contains(group) && !a_json[group].is_object())
        {
            return ProfileError{group, "expected an object of names"};
        }
    }
    if (a_json.contains("buttons"))
    {
        for (const auto& [name, value] : a_json["buttons"].items())
        {
            // The subscript creates the entry before its content is checked, so a name with an
            // empty object is still declared, just with nothing bound to it.
            if (auto e = ReadButton(value, "buttons." + name, a_out.buttons[name]))
            {
                return e;
            }
        }
    }
    if (a_json.contains("axes"))
    {
        for (const auto& [name, value] : a_json["axes"].items())
        {
            if (auto e = ReadAxis(value, "axes." + name, a_out.axes[name]))
            {
                return e;
            }
        }
    }
    return std::nullopt;
}

// A stick past its dead zone, rescaled so the zone's edge reads 0.
float PastDeadZone(float a_value, float a_deadZone)
{
    const float magnitude = std::fabs(a_value);
    if (magnitude <= a_deadZone)
    {
        return 0.0f;
    }
    // Dividing by the range that is left lets full deflection still reach 1. With a zone of 0.2,
    // 0.6 gives 0.4 / 0.8 = 0.5 and -1 gives -1; copysign restores the direction. Without the
    // subtraction the value would jump from 0 to 0.2 at the edge.
    return std::copysign((magnitude - a_deadZone) / (1.0f - a_deadZone), a_value);
}
}  // namespace

// The bindings for use without a profile file. Parse does not start from these, so a loaded file
// replaces them entirely instead of adding to them.
SdlInputProfile SdlInputProfile::Default()
{
    SdlInputProfile p;
    p.buttons["Jump"].gamepad = {SDL_CONTROLLER_BUTTON_A};
    p.buttons["Fire1"].gamepad = {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER};
    p.buttons["Fire2"].gamepad = {SDL_CONTROLLER_BUTTON_LEFTSHOULDER};
    p.buttons["Fire3"].gamepad = {SDL_CONTROLLER_BUTTON_X};
    const auto stick = [&](const char* a_name, SDL_GameControllerAxis a_axis, bool a_invert, engine::EKey a_negative,
                           engine::EKey a_positive)
    {
        Axis& axis = p.axes[a_name];
        axis.gamepad = a_axis;
        axis.deadZone = 0.2f;
        axis.invert = a_invert;
        axis.hasKeys = true;
        axis.negative = a_negative;
        axis.positive = a_positive;
    };
    stick("Horizontal", SDL_CONTROLLER_AXIS_LEFTX, false, engine::EKey::A, engine::EKey::D);
    // SDL's stick y grows downwards, so it is inverted to make pushing up positive, in line with W
    // as the positive key.
    stick("Vertical", SDL_CONTROLLER_AXIS_LEFTY, true, engine::EKey::S, engine::EKey::W);
    // Only the first entry spells out std::tuple; the list's element type is deduced from it and
    // the second entry converts to that. These two axes get a stick but no keys.
    for (const auto& [name, sdlAxis, invert] :
         {std::tuple{"Mouse X", SDL_CONTROLLER_AXIS_RIGHTX, false}, {"Mouse Y", SDL_CONTROLLER_AXIS_RIGHTY, true}})
    {
        Axis& axis = p.axes[name];
        axis.gamepad = sdlAxis;
        axis.deadZone = 0.2f;
        axis.invert = invert;
    }
    return p;
}

// Returns null after logging one line that names the profile, the place and the problem, for
// example: Input profile 'pad.json': buttons.Jump.keys[0]: unknown key 'Spce'. a_name serves the
// messages only.
std::unique_ptr<SdlInputProfile> SdlInputProfile::Parse(std::string_view a_text, std::string_view a_name)
{
    const std::string prefix = "Input profile '" + std::string(a_name) + "': ";
    Json json;
    std::string error;
    if (!engine::ParseJson(a_text, json, error))
    {
        engine::Log::Error(prefix + error);
        return nullptr;
    }
    auto profile = std::make_unique<SdlInputProfile>();
    if (const std::optional<ProfileError> e = ReadProfile(json, *profile))
    {
        engine::Log::Error(prefix + e->where + ": " + e->problem);
        return nullptr;
    }
    return profile;
}

// A file that cannot be read is logged here and one with bad content in Parse, so a null result
// has been reported either way. k_maxTextFileBytes is handed to the reader as its size limit.
std::unique_ptr<SdlInputProfile> SdlInputProfile::Load(const std::filesystem::path& a_file)
{
    std::string text;
    std::string error;
    if (!engine::ReadFileContents(a_file, text, error, engine::k_maxTextFileBytes))
    {
        engine::Log::Error("Input profile '" + a_file.string() + "': " + error);
        return nullptr;
    }
    return Parse(text, a_file.string());
}

SdlInputDevice::SdlInputDevice(SdlInputProfile a_profile) : m_profile(std::move(a_profile))
{
}

// At least 1 each way, so a window reported as 0 by 0 still gives usable factors for touch
// positions. Positions already stored are not converted again.
void SdlInputDevice::SetWindowSize(int a_width, int a_height)
{
    m_width = std::max(1, a_width);
    m_height = std::max(1, a_height);
}

// Scancodes name physical key positions, so W, A, S and D keep their places on other keyboard
// layouts. Keys without a counterpart here give nullopt, and HandleEvent ignores them.
std::optional<engine::EKey> SdlInputDevice::KeyOfScancode(int a_scancode)
{
    using engine::EKey;
    if (a_scancode >= SDL_SCANCODE_A && a_scancode <= SDL_SCANCODE_Z)
    {
        // Offset arithmetic: it relies on EKey listing A to Z in unbroken order, as SDL does. The
        // digit and function-key ranges below need the same, so reordering EKey would break them
        // without a compile error.
        return static_cast<EKey>(static_cast<int>(EKey::A) + (a_scancode - SDL_SCANCODE_A));
    }
    if (a_scancode >= SDL_SCANCODE_1 && a_scancode <= SDL_SCANCODE_9)
    {
        return static_cast<EKey>(static_cast<int>(EKey::Alpha1) + (a_scancode - SDL_SCANCODE_1));
    }
    if (a_scancode >= SDL_SCANCODE_F1 && a_scancode <= SDL_SCANCODE_F12)
    {
        return static_cast<EKey>(static_cast<int>(EKey::F1) + (a_scancode - SDL_SCANCODE_F1));
    }
    switch (a_scancode)
    {
    // SDL places 0 after 9, so it falls outside the range 1 to 9 above.
    case SDL_SCANCODE_0: return EKey::Alpha0;
    case SDL_SCANCODE_SPACE: return EKey::Space;
    case SDL_SCANCODE_RETURN: return EKey::Return;
    case SDL_SCANCODE_ESCAPE: return EKey::Escape;
    case SDL_SCANCODE_TAB: return EKey::Tab;
    case SDL_SCANCODE_BACKSPACE: return EKey::Backspace;
    case SDL_SCANCODE_LSHIFT: return EKey::LeftShift;
    case SDL_SCANCODE_RSHIFT: return EKey::RightShift;
    case SDL_SCANCODE_LCTRL: return EKey::LeftControl;
    case SDL_SCANCODE_RCTRL: return EKey::RightControl;
    case SDL_SCANCODE_LALT: return EKey::LeftAlt;
    case SDL_SCANCODE_RALT: return EKey::RightAlt;
    case SDL_SCANCODE_UP: return EKey::UpArrow;
    case SDL_SCANCODE_DOWN: return EKey::DownArrow;
    case SDL_SCANCODE_LEFT: return EKey::LeftArrow;
    case SDL_SCANCODE_RIGHT: return EKey::RightArrow;
    default: return std::nullopt;
    }
}

void SdlInputDevice::HandleEvent(const SDL_Event& a_event)
{
    // SDL counts y down from the top, while the stored positions count up from the bottom: in a
    // window 720 high, y 100 becomes 620.
    const auto flipY = [this](float a_y) { return static_cast<float>(m_height) - a_y; };
    switch (a_event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (const std::optional<engine::EKey> key = KeyOfScancode(a_event.key.keysym.scancode))
        {
            // A held key repeats SDL_KEYDOWN, which just writes true again.
            m_keys[static_cast<std::size_t>(*key)] = a_event.type == SDL_KEYDOWN;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        // SDL's buttons are 1 left, 2 middle, 3 right; the engine's 0 left, 1 right, 2 middle.
        const int sdl = a_event.button.button;
        // Further buttons shift down by one, so SDL's 4 becomes 3. A result outside the array is
        // rejected by the range test below.
        const int button = sdl == SDL_BUTTON_LEFT ? 0 : sdl == SDL_BUTTON_RIGHT ? 1 : sdl == SDL_BUTTON_MIDDLE ? 2 : sdl - 1;
        // SDL also sends mouse events made up from touches, marked SDL_TOUCH_MOUSEID. They are
        // skipped here and in the motion and wheel cases, so a finger does not count as a mouse as
        // well.
        if (a_event.button.which != SDL_TOUCH_MOUSEID && button >= 0 && button < engine::k_mouseButtonCount)
        {
            m_mouseButtons[static_cast<std::size_t>(button)] = a_event.type == SDL_MOUSEBUTTONDOWN;
            m_mouse = {static_cast<float>(a_event.button.x), flipY(static_cast<float>(a_event.button.y))};
        }
        break;
    }
    case SDL_MOUSEMOTION:
        if (a_event.motion.which != SDL_TOUCH_MOUSEID)
        {
            m_mouse = {static_cast<float>(a_event.motion.x), flipY(static_cast<float>(a_event.motion.y))};
        }
        break;
    case SDL_MOUSEWHEEL:
        if (a_event.wheel.which != SDL_TOUCH_MOUSEID)
        {
            const float sign = a_event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            // Adds up, since several wheel events can arrive before the next Sample: two notches
            // of 1 give 2. A flipped direction is negated back to the ordinary sense.
            m_scroll += engine::Vec2(static_cast<float>(a_event.wheel.x), static_cast<float>(a_event.wheel.y)) * sign;
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
    {
        const SDL_TouchFingerEvent& t = a_event.tfinger;
        // SDL gives finger positions as fractions of the window, so they are scaled to pixels
        // before y is flipped.
        const engine::Vec2 position{t.x * static_cast<float>(m_width), flipY(t.y * static_cast<float>(m_height))};
        auto finger = std::find_if(m_fingers.begin(), m_fingers.end(),
                                   [&](const Finger& a_f) { return a_f.sdlId == t.fingerId; });
        if (a_event.type == SDL_FINGERUP)
        {
            // A release for a finger that is not in the list is ignored.
            if (finger != m_fingers.end())
            {
                m_fingers.erase(finger);
            }
            break;
        }
        // A motion event for an unknown finger adds it too, just as a press does.
        if (finger == m_fingers.end())
        {
            // Takes the lowest number no current finger holds. If fingers 0 and 1 are down and 0
            // lifts, the next one becomes 0 while the other keeps 1, so an id stays fixed for as
            // long as its finger is down.
            int id = 0;
            while (std::any_of(m_fingers.begin(), m_fingers.end(), [id](const Finger& a_f) { return a_f.id == id; }))
            {
                ++id;
            }
            m_fingers.push_back({t.fingerId, id, position});
        }
        else
        {
            finger->position = position;
        }
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (a_event.cbutton.button < k_gamepadButtons)
        {
            m_gamepadButtons[a_event.cbutton.button] = a_event.type == SDL_CONTROLLERBUTTONDOWN;
        }
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (a_event.caxis.axis < k_gamepadAxes)
        {
            // SDL's range is -32768 to 32767, so the lowest value divides to slightly below -1 and
            // needs the clamp.
            m_gamepadAxes[a_event.caxis.axis] = std::clamp(static_cast<float>(a_event.caxis.value) / 32767.0f, -1.0f, 1.0f);
        }
        break;
    default:
        break;
    }
}

// Writes the current state into a_state. The raw keys, mouse and touches are replaced outright; in
// buttons and axes just the profile's names are written, and other entries stay as they were.
void SdlInputDevice::Sample(std::uint64_t /*a_frame*/, engine::InputState& a_state)
{
    a_state.keys = m_keys;
    a_state.mouseButtons = m_mouseButtons;
    a_state.mousePosition = m_mouse;
    a_state.scrollDelta = m_scroll;
    // Scroll is a movement, not a level, so it is cleared once handed over. A second Sample
    // without new wheel events reports zero.
    m_scroll = {};
    a_state.touches.clear();
    for (const Finger& f : m_fingers)
    {
        a_state.touches.push_back({f.id, f.position});
    }
    const auto gamepadHeld = [this](int a_button)
    { return a_button >= 0 && a_button < k_gamepadButtons && m_gamepadButtons[static_cast<std::size_t>(a_button)]; };
    for (const auto& [name, button] : m_profile.buttons)
    {
        // Any one bound key, gamepad button or mouse button is enough, and a name with no bindings
        // reads false.
        const bool held = std::any_of(button.keys.begin(), button.keys.end(),
                                      [this](engine::EKey a_k) { return m_keys[static_cast<std::size_t>(a_k)]; }) ||
                          std::any_of(button.gamepad.begin(), button.gamepad.end(), gamepadHeld) ||
                          std::any_of(button.mouse.begin(), button.mouse.end(),
                                      [this](int a_m) { return m_mouseButtons[static_cast<std::size_t>(a_m)]; });
        a_state.buttons[name] = held;
    }
    for (const auto& [name, axis] : m_profile.axes)
    {
        float value = 0.0f;
        // Without a valid stick index the value stays 0 and the keys alone decide.
        if (axis.gamepad >= 0 && axis.gamepad < k_gamepadAxes)
        {
            value = PastDeadZone(m_gamepadAxes[static_cast<std::size_t>(axis.gamepad)], axis.deadZone);
            // Invert and scale come after the dead zone, so the zone is measured on the raw stick.
            // They do not affect the keys added below.
            value = (axis.invert ? -value : value) * axis.scale;
        }
        if (axis.hasKeys)
        {
            // The keys add a full step to the stick's value, and holding both cancels out.
            value += (m_keys[static_cast<std::size_t>(axis.positive)] ? 1.0f : 0.0f) -
                     (m_keys[static_cast<std::size_t>(axis.negative)] ? 1.0f : 0.0f);
        }
        // Stick and key together can pass the limit: 0.5 plus 1 gives 1.5, reported as 1. A scale
        // above 1 likewise just reaches full deflection sooner.
        a_state.axes[name] = std::clamp(value, -1.0f, 1.0f);
    }
}

// Tells whether the profile names the button at all, whatever its state. That separates an unknown
// name from one that is merely not held.
bool SdlInputDevice::DeclaresButton(std::string_view a_name) const
{
    return m_profile.buttons.find(a_name) != m_profile.buttons.end();
}

bool SdlInputDevice::DeclaresAxis(std::string_view a_name) const
{
    return m_profile.axes.find(a_name) != m_profile.axes.end();
}

}  // namespace orvoviewer
