/*
 * Plays back a timeline of input changes, built in code or read from JSON. Loading parses the
 * text, then ReadFrame checks one entry at a time and feeds it through the same setters that code
 * calls, so both routes fill one map ordered by frame. Sample walks that map forward, folds the
 * keyframes not yet applied into a running state and copies it out. The running state and the
 * applied frame number belong together: sampling an earlier frame, or editing one already played,
 * resets both.
 */
#include "engine/input/ScriptedInputDevice.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/FileContents.h"
#include "engine/core/JsonText.h"

namespace engine
{

namespace
{

using Json = nlohmann::json;

// The first problem found while reading, with where it is.
struct ReadError
{
    std::string where;
    std::string problem;
};

// A number that a float holds: larger ones would become infinities.
bool IsFloat(const Json& a_value)
{
    // The type test must come first, since get<double> throws on a string or an object. The
    // comparison is made in double: 1e39 fits there but exceeds the float maximum of about 3.4e38,
    // so it is refused.
    return a_value.is_number() &&
           std::fabs(a_value.get<double>()) <= static_cast<double>(std::numeric_limits<float>::max());
}

bool ReadVec2(const Json& a_value, Vec2& a_out)
{
    if (!a_value.is_array() || a_value.size() != 2 || !IsFloat(a_value[0]) || !IsFloat(a_value[1]))
    {
        return false;
    }
    a_out = Vec2(a_value[0].get<float>(), a_value[1].get<float>());
    return true;
}

// Checks and stores in a single pass, so setters already called keep their effect when a later
// field fails; LoadFromText then drops the whole device. An entry holding nothing but its frame
// number calls no setter and so adds no keyframe.
std::optional<ReadError> ReadFrame(const Json& a_entry, const std::string& a_where,
                                   ScriptedInputDevice& a_device, std::uint64_t& a_lastFrame)
{
    if (!a_entry.is_object())
    {
        return ReadError{a_where, "expected an object"};
    }
    // Looked up before the loop because the other fields need the frame number to store their
    // values, and items() yields keys in sorted order, with "axes" ahead of "frame".
    const auto frameIt = a_entry.find("frame");
    if (frameIt == a_entry.end() || !frameIt->is_number_integer() || frameIt->get<std::int64_t>() < 1)
    {
        return ReadError{a_where, "\"frame\" must be a whole number from 1"};
    }
    const auto frame = frameIt->get<std::uint64_t>();
    if (frame <= a_lastFrame)
    {
        return ReadError{a_where, Str("frame ", frame, " is not after frame ", a_lastFrame)};
    }
    a_lastFrame = frame;
    for (const auto& [field, value] : a_entry.items())
    {
        const std::string where = a_where + "." + field;
        if (field == "frame")
        {
            continue;
        }
        if (field == "buttons" || field == "keys" || field == "mouseButtons")
        {
            if (!value.is_object())
            {
                return ReadError{where, "expected an object"};
            }
            for (const auto& [name, held] : value.items())
            {
                if (!held.is_boolean())
                {
                    return ReadError{where + "." + name, "expected true or false"};
                }
                if (field == "buttons")
                {
                    a_device.SetButton(frame, name, held.get<bool>());
                }
                else if (field == "keys")
                {
                    const std::optional<EKey> key = KeyFromName(name);
                    if (!key)
                    {
                        return ReadError{where, Str("unknown key '", name, "'")};
                    }
                    a_device.SetKey(frame, *key, held.get<bool>());
                }
                else
                {
                    // One digit only: '0' + 8 is '8', so "7" passes and becomes 7, while "8" and
                    // "10" are refused.
                    if (name.size() != 1 || name[0] < '0' || name[0] >= '0' + k_mouseButtonCount)
                    {
                        return ReadError{where, Str("unknown mouse button '", name, "'")};
                    }
                    a_device.SetMouseButton(frame, name[0] - '0', held.get<bool>());
                }
            }
        }
        else if (field == "axes")
        {
            if (!value.is_object())
            {
                return ReadError{where, "expected an object"};
            }
            for (const auto& [name, axis] : value.items())
            {
                if (!IsFloat(axis))
                {
                    return ReadError{where + "." + name, "expected a number"};
                }
                a_device.SetAxis(frame, name, axis.get<float>());
            }
        }
        else if (field == "mousePosition" || field == "scroll")
        {
            Vec2 v;
            if (!ReadVec2(value, v))
            {
                return ReadError{where, "expected [x, y]"};
            }
            field == "scroll" ? a_device.Scroll(frame, v) : a_device.SetMousePosition(frame, v);
        }
        else if (field == "touches")
        {
            if (!value.is_array())
            {
                return ReadError{where, "expected an array"};
            }
            std::vector<TouchPoint> touches;
            for (std::size_t i = 0; i < value.size(); ++i)
            {
                const Json& touch = value[i];
                const std::string at = Str(where, "[", i, "]");
                TouchPoint point;
                // Order matters: operator[] on a const object requires the key to exist, so
                // contains goes first. ReadVec2 fills point.position as part of the condition, and
                // the size test refuses extra fields.
                if (!touch.is_object() || !touch.contains("id") || !touch["id"].is_number_integer() ||
                    !touch.contains("position") || !ReadVec2(touch["position"], point.position) ||
                    touch.size() != 2)
                {
                    return ReadError{at, "expected {\"id\": whole number, \"position\": [x, y]}"};
                }
                point.id = touch["id"].get<int>();
                for (const TouchPoint& other : touches)
                {
                    if (other.id == point.id)
                    {
                        return ReadError{at, Str("touch id ", point.id, " appears twice")};
                    }
                }
                touches.push_back(point);
            }
            // An empty array is passed on too: it stores an empty list, which lifts every finger,
            // unlike leaving the field out.
            a_device.SetTouches(frame, std::move(touches));
        }
        else
        {
            return ReadError{a_where, Str("unknown field '", field, "'")};
        }
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<ScriptedInputDevice> ScriptedInputDevice::Load(const std::filesystem::path& a_file)
{
    std::string text;
    std::string error;
    if (!ReadFileContents(a_file, text, error, k_maxTextFileBytes))
    {
        Log::Error(Str("Input script '", a_file.string(), "': ", error));
        return nullptr;
    }
    return LoadFromText(text, a_file.string());
}

std::unique_ptr<ScriptedInputDevice> ScriptedInputDevice::LoadFromText(std::string_view a_text,
                                                                       std::string_view a_name)
{
    const std::string prefix = Str("Input script '", a_name, "': ");
    Json root;
    std::string parseError;
    if (!ParseJson(a_text, root, parseError))
    {
        Log::Error(prefix + parseError);
        return nullptr;
    }
    if (!root.is_object())
    {
        Log::Error(prefix + "expected an object at the top");
        return nullptr;
    }
    for (const auto& [field, value] : root.items())
    {
        if (field != "frames")
        {
            Log::Error(Str(prefix, "unknown field '", field, "'"));
            return nullptr;
        }
    }
    const auto frames = root.find("frames");
    if (frames == root.end() || !frames->is_array())
    {
        Log::Error(prefix + "\"frames\" must be an array");
        return nullptr;
    }
    auto device = std::make_unique<ScriptedInputDevice>();
    std::uint64_t lastFrame = 0;
    for (std::size_t i = 0; i < frames->size(); ++i)
    {
        if (auto error = ReadFrame((*frames)[i], Str("frames[", i, "]"), *device, lastFrame))
        {
            Log::Error(Str(prefix, error->where, ": ", error->problem));
            return nullptr;
        }
    }
    return device;
}

// The frame last applied counts as played too: Sample starts after m_appliedFrame and would skip
// an edit to it. With frames up to 10 applied, a change at 4 clears the state, and the next Sample
// applies the keyframes from the first again.
ScriptedInputDevice::Keyframe& ScriptedInputDevice::At(std::uint64_t a_frame)
{
    // A change before frames already played is replayed from the start.
    if (a_frame <= m_appliedFrame)
    {
        m_state = InputState{};
        m_appliedFrame = 0;
    }
    return m_keyframes[a_frame];
}

void ScriptedInputDevice::SetButton(std::uint64_t a_frame, std::string a_name, bool a_held)
{
    // Copied before the move below takes the name. Recording it here makes the button declared
    // from the start, not just once its keyframe has played.
    m_buttonNames.insert(a_name);
    At(a_frame).buttons.emplace_back(std::move(a_name), a_held);
}

void ScriptedInputDevice::SetAxis(std::uint64_t a_frame, std::string a_name, float a_value)
{
    m_axisNames.insert(a_name);
    At(a_frame).axes.emplace_back(std::move(a_name), a_value);
}

void ScriptedInputDevice::SetKey(std::uint64_t a_frame, EKey a_key, bool a_held)
{
    At(a_frame).keys.emplace_back(a_key, a_held);
}

void ScriptedInputDevice::SetMouseButton(std::uint64_t a_frame, int a_button, bool a_held)
{
    // Refused before At, so a bad call neither adds a keyframe nor resets playback; the bitset's
    // set() in Apply would throw on such an index.
    if (a_button < 0 || a_button >= k_mouseButtonCount)
    {
        Log::Error(Str("ScriptedInputDevice: mouse button ", a_button, " out of range"));
        return;
    }
    At(a_frame).mouseButtons.emplace_back(a_button, a_held);
}

void ScriptedInputDevice::SetMousePosition(std::uint64_t a_frame, Vec2 a_position)
{
    At(a_frame).mousePosition = a_position;
}

void ScriptedInputDevice::Scroll(std::uint64_t a_frame, Vec2 a_delta)
{
    At(a_frame).scroll += a_delta;
}

void ScriptedInputDevice::SetTouches(std::uint64_t a_frame, std::vector<TouchPoint> a_touches)
{
    At(a_frame).touches = std::move(a_touches);
}

void ScriptedInputDevice::Press(std::string a_name, std::uint64_t a_from, std::uint64_t a_to)
{
    // The release is appended after the press, so with a_from equal to a_to both share a keyframe,
    // the release wins and the button is never held.
    SetButton(a_from, a_name, true);
    SetButton(a_to, std::move(a_name), false);
}

// Entries run in the order they were added, so the last one for a name or key wins within a
// keyframe. Scroll is not folded in, as it would carry over to later frames; Sample sets it.
void ScriptedInputDevice::Apply(const Keyframe& a_keyframe, InputState& a_state) const
{
    for (const auto& [name, held] : a_keyframe.buttons)
    {
        a_state.buttons[name] = held;
    }
    for (const auto& [name, value] : a_keyframe.axes)
    {
        a_state.axes[name] = value;
    }
    for (const auto& [key, held] : a_keyframe.keys)
    {
        a_state.keys.set(static_cast<std::size_t>(key), held);
    }
    for (const auto& [button, held] : a_keyframe.mouseButtons)
    {
        a_state.mouseButtons.set(static_cast<std::size_t>(button), held);
    }
    if (a_keyframe.mousePosition)
    {
        a_state.mousePosition = *a_keyframe.mousePosition;
    }
    if (a_keyframe.touches)
    {
        a_state.touches = *a_keyframe.touches;
    }
}

void ScriptedInputDevice::Sample(std::uint64_t a_frame, InputState& a_state)
{
    // Applied changes can't be undone one by one, so an earlier frame restarts from nothing. Zero
    // stands for nothing applied, which is why frames count from 1: upper_bound(0) passes over a
    // keyframe at 0.
    if (a_frame < m_appliedFrame)
    {
        m_state = InputState{};
        m_appliedFrame = 0;
    }
    // Skipped frames still count: with 2 applied and keyframes at 3, 5 and 8, sampling 6 applies 3
    // and 5 and leaves 8 for later.
    for (auto it = m_keyframes.upper_bound(m_appliedFrame); it != m_keyframes.end() && it->first <= a_frame;
         ++it)
    {
        Apply(it->second, m_state);
    }
    m_appliedFrame = std::max(m_appliedFrame, a_frame);
    a_state = m_state;
    // Looks for this exact frame, so scroll on a frame that was skipped is not reported, and
    // sampling the same frame twice gives the same scroll.
    const auto now = m_keyframes.find(a_frame);
    a_state.scrollDelta = now != m_keyframes.end() ? now->second.scroll : Vec2::Zero();
}

bool ScriptedInputDevice::DeclaresButton(std::string_view a_name) const
{
    return m_buttonNames.count(a_name) != 0;
}
bool ScriptedInputDevice::DeclaresAxis(std::string_view a_name) const
{
    return m_axisNames.count(a_name) != 0;
}

}  // namespace engine
