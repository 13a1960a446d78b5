#pragma once
// A scripted movement stick for the demo characters, read from JSON.
//
//   {
//     "maxSpeed": 3.5,                        metres per second at full stick (the generator's)
//     "keys": [
//       {"time": 0.0, "stick": [0, 0], "label": "stand"},
//       {"time": 1.0, "stick": [0, 0.4], "label": "walk"},
//       {"time": 9.0, "stick": [1, 0], "strafe": true, "facing": [0, 1]},
//       {"time": 12.0, "stick": [0, 0.4], "blend": true, "wave": true}
//     ]
//   }
// Times are seconds, strictly increasing, the first 0. The stick is world-relative (x = east,
// y = north, each in [-1, 1]) and ramps linearly from one key to the next; "strafe" (with the
// world direction to face, "facing") and "label" hold from their key to the next key that sets
// them; so do "blend" (a loop blend over the walk-to-run blend space, steered by the asked speed,
// instead of the search), "wave" (an upper-body wave on an animation layer), "sprint", "slide"
// and "jump" (the sprint, slide and jump keys held, for characters driven through the demo
// input; a slide or a jump starts where its key goes down). Sampling past the
// last key wraps around, so a timeline that starts and ends at rest can
// drive characters whose clocks are offset.
//
// Errors: Load logs nothing; it returns nothing and sets a_why to one line naming the file and
// the first problem.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Vec2.h"

namespace orvodemo
{

struct StickSample
{
    engine::Vec2 stick;  // world x, world z
    bool strafe = false;
    engine::Vec2 facing{0.0f, 1.0f};  // world x, world z; meaningful while strafing
    bool blend = false;
    bool wave = false;
    bool sprint = false;
    bool slide = false;
    bool jump = false;
    std::string_view label;
};

class StickTimeline
{
public:
    struct Key
    {
        float time = 0.0f;
        engine::Vec2 stick;
        bool strafe = false;
        engine::Vec2 facing{0.0f, 1.0f};
        bool blend = false;
        bool wave = false;
        bool sprint = false;
        bool slide = false;
        bool jump = false;
        std::string label;  // empty: keeps the previous one
    };

    static std::optional<StickTimeline> Load(const std::filesystem::path& a_file, std::string& a_why);
    static std::optional<StickTimeline> Parse(std::string_view a_text, std::string_view a_name,
                                              std::string& a_why);

    // The stick at a_time seconds (wrapped into [0, Duration())).
    StickSample Sample(double a_time) const;
    // The last key's time.
    float Duration() const { return m_keys.back().time; }
    float MaxSpeed() const { return m_maxSpeed; }
    const std::vector<Key>& Keys() const { return m_keys; }

private:
    std::vector<Key> m_keys;  // at least two; strafe, facing and label resolved on every key
    float m_maxSpeed = 3.5f;
};

}  // namespace orvodemo
