/*
 * A test builds clips with CurveClip, puts them in a map by name and passes that map to Controller
 * with the JSON. Controller looks up clips in the map and refuses a missing name, or a request for
 * a mask, with a reason.
 */
#pragma once
// Controllers from JSON with clips made in code, for the stealth kit's tests.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/animation/AnimatorControllerAsset.h"
#include "engine/animation/Clip.h"

namespace stealthtest
{

// A jointless clip of a_length seconds holding each named curve at its value.
inline std::shared_ptr<engine::Clip> CurveClip(
    const char* a_name, float a_length, bool a_looping,
    std::initializer_list<std::pair<const char*, float>> a_curves = {})
{
    auto clip = std::make_shared<engine::Clip>(engine::Clip::Timed(a_name, a_length, a_looping, 10.0f));
    for (const auto& [name, value] : a_curves)
    {
        // Each key gets the same value, so the curve is flat and reads alike at whatever time a
        // test samples it.
        for (float& key : clip->CurveValues(clip->AddCurve(name)))
        {
            key = value;
        }
    }
    return clip;
}

inline std::shared_ptr<engine::AnimatorControllerAsset> Controller(
    const std::string& a_json, const std::map<std::string, std::shared_ptr<const engine::Clip>>& a_clips)
{
    std::string error;
    auto asset = engine::AnimatorControllerAsset::Parse(
        a_json, "test.json",
        [&a_clips](const std::string& a_name, std::string& a_why) -> std::shared_ptr<const engine::Clip>
        {
            const auto it = a_clips.find(a_name);
            if (it == a_clips.end())
            {
                a_why = "no such test clip";
                return nullptr;
            }
            return it->second;
        },
        [](const std::string&, std::string& a_why) -> std::shared_ptr<const engine::BodyMask>
        {
            a_why = "no masks in these tests";
            return nullptr;
        },
        error);
    // ASSERT_NE needs a function returning void, so a failed parse is only recorded here and the
    // caller still receives the null pointer.
    EXPECT_NE(asset, nullptr) << error;
    return asset;
}

}  // namespace stealthtest
