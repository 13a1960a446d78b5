/*
 * Turns the JSON text of a stick script into a list of keys and answers what the stick holds at a
 * given time. Load reads a file and hands its text to Parse, which gives up at the first problem
 * and describes it in a_why. Parse resolves the held switches, facing and label onto every key, so
 * Sample takes those from a single key and looks at the following one only to ramp the stick.
 * Sample wraps time by the last key's time, and relies on Parse having required a first key at 0
 * and strictly rising times.
 */
#include "apps/demo/StickTimeline.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/FileContents.h"
#include "engine/core/JsonText.h"

namespace orvodemo
{

namespace
{
using Json = nlohmann::json;

// Accepts exactly two JSON numbers and reports whether both are finite as floats. a_out is written
// before the finite test, so after a false result it may hold an infinite value and must not be
// used.
bool ReadVec2(const Json& a_value, engine::Vec2& a_out)
{
    if (!a_value.is_array() || a_value.size() != 2 || !a_value[0].is_number() || !a_value[1].is_number())
    {
        return false;
    }
    a_out = {a_value[0].get<float>(), a_value[1].get<float>()};
    return std::isfinite(a_out.x) && std::isfinite(a_out.y);
}
}  // namespace

std::optional<StickTimeline> StickTimeline::Load(const std::filesystem::path& a_file, std::string& a_why)
{
    std::string text;
    std::string error;
    if (!engine::ReadFileContents(a_file, text, error, engine::k_maxTextFileBytes))
    {
        a_why = "Stick timeline '" + a_file.string() + "': " + error;
        return std::nullopt;
    }
    return Parse(text, a_file.string(), a_why);
}

std::optional<StickTimeline> StickTimeline::Parse(std::string_view a_text, std::string_view a_name,
                                                  std::string& a_why)
{
    const std::string prefix = "Stick timeline '" + std::string(a_name) + "': ";
    Json root;
    std::string parseError;
    if (!engine::ParseJson(a_text, root, parseError))
    {
        a_why = prefix + parseError;
        return std::nullopt;
    }
    if (!root.is_object())
    {
        a_why = prefix + "not a valid JSON object";
        return std::nullopt;
    }
    StickTimeline timeline;
    if (root.contains("maxSpeed"))
    {
        const Json& speed = root["maxSpeed"];
        // Written as !(x > 0) so that anything not greater than zero fails, 0 included. The finite
        // test turns away numbers too large for a float, such as 1e39.
        if (!speed.is_number() || !(speed.get<float>() > 0.0f) || !std::isfinite(speed.get<float>()))
        {
            a_why = prefix + "'maxSpeed' must be a positive number";
            return std::nullopt;
        }
        timeline.m_maxSpeed = speed.get<float>();
    }
    // Two keys are the minimum that gives Sample a positive duration to wrap by, as the second
    // must lie after time 0.
    if (!root.contains("keys") || !root["keys"].is_array() || root["keys"].size() < 2)
    {
        a_why = prefix + "'keys' must be an array of at least two keys";
        return std::nullopt;
    }
    // Declared outside the loop because they carry over from key to key. If key 0 sets strafe to
    // true and key 1 leaves it out, key 1 is stored with strafe true, until a later key says
    // false.
    bool strafe = false;
    bool blend = false;
    bool wave = false;
    bool sprint = false;
    bool slide = false;
    bool jump = false;
    engine::Vec2 facing{0.0f, 1.0f};
    std::string label;
    for (std::size_t i = 0; i < root["keys"].size(); ++i)
    {
        const Json& entry = root["keys"][i];
        const std::string where = prefix + "key " + std::to_string(i) + ": ";
        if (!entry.is_object())
        {
            a_why = where + "not an object";
            return std::nullopt;
        }
        // Rejecting unknown names makes a misspelt switch an error; otherwise the key would
        // quietly keep the value held before it.
        for (const auto& item : entry.items())
        {
            const std::string& name = item.key();
            if (name != "time" && name != "stick" && name != "strafe" && name != "facing" && name != "label" &&
                name != "blend" && name != "wave" && name != "sprint" && name != "slide" && name != "jump")
            {
                a_why = where + "unknown field '" + name + "'";
                return std::nullopt;
            }
        }
        Key key;
        if (!entry.contains("time") || !entry["time"].is_number() ||
            !std::isfinite(entry["time"].get<float>()))
        {
            a_why = where + "'time' must be a number";
            return std::nullopt;
        }
        key.time = entry["time"].get<float>();
        if (i == 0 && key.time != 0.0f)
        {
            a_why = where + "the first key must be at time 0";
            return std::nullopt;
        }
        // The times are compared as floats, so two that differ in the file but round to the same
        // float fail here. Sample divides by the gap between neighbouring keys, which this keeps
        // above zero.
        if (i > 0 && !(key.time > timeline.m_keys.back().time))
        {
            a_why = where + "times must increase strictly";
            return std::nullopt;
        }
        // ReadVec2 comes first, so the range tests see only values it has filled in. Each axis is
        // limited on its own: [1, 1] is accepted although its length is about 1.41.
        if (!entry.contains("stick") || !ReadVec2(entry["stick"], key.stick) ||
            std::fabs(key.stick.x) > 1.0f || std::fabs(key.stick.y) > 1.0f)
        {
            a_why = where + "'stick' must be [x, y] with each value in [-1, 1]";
            return std::nullopt;
        }
        // Switches that hold from their key to the next key that sets them.
        for (const auto& [name, value] :
             {std::pair<const char*, bool*>{"strafe", &strafe}, {"blend", &blend}, {"wave", &wave},
              {"sprint", &sprint}, {"slide", &slide}, {"jump", &jump}})
        {
            if (entry.contains(name))
            {
                if (!entry[name].is_boolean())
                {
                    a_why = where + "'" + name + "' must be true or false";
                    return std::nullopt;
                }
                *value = entry[name].get<bool>();
            }
        }
        if (entry.contains("facing"))
        {
            engine::Vec2 value;
            // The limit applies to the squared length, so directions shorter than 0.001 are
            // refused: [0.0005, 0] gives 2.5e-7. Longer ones are normalized, so [0, 2] is held as
            // [0, 1].
            if (!ReadVec2(entry["facing"], value) || value.SqrLength() < 1e-6f)
            {
                a_why = where + "'facing' must be a non-zero [x, y] direction";
                return std::nullopt;
            }
            facing = value.Normalized();
        }
        if (entry.contains("label"))
        {
            if (!entry["label"].is_string())
            {
                a_why = where + "'label' must be a string";
                return std::nullopt;
            }
            // Only a missing label keeps the previous one; an explicit empty string replaces it.
            label = entry["label"].get<std::string>();
        }
        key.strafe = strafe;
        key.blend = blend;
        key.wave = wave;
        key.sprint = sprint;
        key.slide = slide;
        key.jump = jump;
        key.facing = facing;
        key.label = label;
        timeline.m_keys.push_back(std::move(key));
    }
    return timeline;
}

StickSample StickTimeline::Sample(double a_time) const
{
    const double duration = Duration();
    // fmod keeps the sign of a_time, so the duration is added to negative results: with 12 s, -1
    // becomes 11, and 12 becomes 0. The last key therefore serves as the end of the final ramp,
    // and its own switches and label are normally not sampled.
    double t = std::fmod(a_time, duration);
    if (t < 0.0)
    {
        t += duration;
    }
    // The key at or before t; keys are few, so a linear scan is enough.
    std::size_t k = 0;
    while (k + 1 < m_keys.size() && m_keys[k + 1].time <= t)
    {
        ++k;
    }
    const Key& from = m_keys[k];
    StickSample sample;
    sample.strafe = from.strafe;
    sample.blend = from.blend;
    sample.wave = from.wave;
    sample.sprint = from.sprint;
    sample.slide = from.slide;
    sample.jump = from.jump;
    sample.facing = from.facing;
    // The label is a view into the key's string, so a sample must not be used after its timeline
    // is destroyed or changed.
    sample.label = from.label;
    sample.stick = from.stick;
    // Adding the duration to a tiny negative remainder can round to the duration itself, which
    // selects the last key; it has no next key, so its stick is used as it is.
    if (k + 1 < m_keys.size())
    {
        const Key& to = m_keys[k + 1];
        // Share of the way to the next key. Between a key at 1 s with y = 0 and one at 3 s with y
        // = 0.4, t = 1.5 gives a = 0.25 and y = 0.1.
        const float a = static_cast<float>((t - from.time) / (to.time - from.time));
        sample.stick = from.stick + (to.stick - from.stick) * a;
    }
    return sample;
}

}  // namespace orvodemo
