#pragma once
// Controllers from JSON text with clips and masks made in code, and a stepping helper.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/animation/AnimatorControllerAsset.h"
#include "engine/animation/BodyMask.h"
#include "engine/animation/Clip.h"
#include "engine/animation/StateMachineController.h"

namespace animtest
{

// A clip of a_length seconds without joints (timing, root motion, curves and events only).
inline std::shared_ptr<engine::Clip> TimedClip(const char* a_name, float a_length, bool a_looping)
{
    return std::make_shared<engine::Clip>(engine::Clip::Timed(a_name, a_length, a_looping, 10.0f));
}

struct ControllerRig
{
    std::map<std::string, std::shared_ptr<const engine::Clip>> clips;
    std::map<std::string, std::shared_ptr<const engine::BodyMask>> masks;

    engine::AnimatorControllerAsset::ClipResolver ClipResolver() const
    {
        return [this](const std::string& a_name, std::string& a_why) -> std::shared_ptr<const engine::Clip>
        {
            const auto it = clips.find(a_name);
            if (it == clips.end())
            {
                a_why = "no such test clip";
                return nullptr;
            }
            return it->second;
        };
    }
    engine::AnimatorControllerAsset::MaskResolver MaskResolver() const
    {
        return [this](const std::string& a_name, std::string& a_why) -> std::shared_ptr<const engine::BodyMask>
        {
            const auto it = masks.find(a_name);
            if (it == masks.end())
            {
                a_why = "no such test mask";
                return nullptr;
            }
            return it->second;
        };
    }
    // Parses a_json; a_error gets the reason when it fails.
    std::shared_ptr<engine::AnimatorControllerAsset> Parse(const std::string& a_json, std::string& a_error) const
    {
        return engine::AnimatorControllerAsset::Parse(a_json, "test.json", ClipResolver(), MaskResolver(), a_error);
    }
    // Parses a_json, failing the test with the reason when it does not load.
    std::shared_ptr<engine::AnimatorControllerAsset> Load(const std::string& a_json) const
    {
        std::string error;
        auto asset = Parse(a_json, error);
        EXPECT_NE(asset, nullptr) << error;
        return asset;
    }
};

// a_frames passes of a_dt seconds (times and root motion only).
inline void Step(engine::StateMachineController& a_c, int a_frames, float a_dt)
{
    for (int i = 0; i < a_frames; ++i)
    {
        a_c.PrepareFrame(a_dt);
    }
}

}  // namespace animtest
