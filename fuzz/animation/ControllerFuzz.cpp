// Feeds arbitrary text to the controller reader, with every clip and mask name resolving to a
// small test asset. A controller is read or refused with a reason naming the file; one that is
// read is played for a few passes with every parameter stirred, which must not trip a sanitizer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/AnimatorControllerAsset.h"
#include "engine/animation/BodyMask.h"
#include "engine/animation/Clip.h"
#include "engine/animation/Skeleton.h"
#include "engine/animation/StateMachineController.h"
#include "engine/core/Log.h"

// Returns 0 for refused and played controllers alike; the abort below and whatever the sanitizers
// catch are what report a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* a_data, std::size_t a_size)
{
    engine::Log::SetQuiet(true);
    // The skeleton, clip and mask are built on the first input and shared by later ones, so each
    // run costs only its parse and playback.
    static const auto s_skeleton = []
    {
        auto skeleton = std::make_shared<engine::Skeleton>();
        // The root has parent -1 and both hands have parent 0. The three joints match the three
        // transforms of the pose evaluated below.
        skeleton->AddJoint("Hips", -1, {});
        skeleton->AddJoint("LeftHand", 0, {{0.2f, 0.5f, 0.0f}, engine::Quat::Identity(), engine::Vec3::One()});
        skeleton->AddJoint("RightHand", 0, {{-0.2f, 0.5f, 0.0f}, engine::Quat::Identity(), engine::Vec3::One()});
        skeleton->SetRootMotionJoint(0);
        return skeleton;
    }();
    static const auto s_clip = []
    {
        auto clip = std::make_shared<engine::Clip>("clip", 3, 10.0f, 3, true);
        clip->SetRootTrack({{0, 0, 0}, {0, 0, 0.1f}, {0, 0, 0.2f}}, {0, 5, 10});
        const int curve = clip->AddCurve("Speed");
        // A non-zero curve value and an event give playback something to carry on those paths.
        clip->CurveValues(curve)[1] = 1.0f;
        clip->AddEvent({0.05f, "Step", {}});
        return clip;
    }();
    static const auto s_mask = std::make_shared<engine::BodyMask>(3, true);
    const std::string_view text(reinterpret_cast<const char*>(a_data), a_size);
    std::string error;
    // Both resolvers ignore the name and succeed, so a refusal comes from the text itself and not
    // from a missing asset.
    const auto asset = engine::AnimatorControllerAsset::Parse(
        text, "fuzz.json", [](const std::string&, std::string&) { return s_clip; },
        [](const std::string&, std::string&) -> std::shared_ptr<const engine::BodyMask> { return s_mask; }, error);
    if (!asset)
    {
        // rfind with position 0 can match only at the very start, so this tests for the prefix
        // without searching the whole message.
        if (error.rfind("fuzz.json: ", 0) != 0)
        {
            std::abort();
        }
        return 0;
    }
    engine::LogCapture log;
    engine::StateMachineController sm(asset);
    std::vector<engine::Transform> pose(3);
    engine::RootMotionDelta motion;
    for (int pass = 0; pass < 8; ++pass)
    {
        for (std::size_t p = 0; p < asset->Parameters().size(); ++p)
        {
            const engine::ParameterDef& def = asset->Parameters()[p];
            // The pass shifts which byte a parameter gets: parameter 2 in pass 3 of a 4-byte input
            // reads byte 1. The modulo needs a_size above zero, so it relies on Parse having
            // refused empty text.
            const std::uint8_t byte = a_data[(p + static_cast<std::size_t>(pass)) % a_size];
            switch (def.type)
            {
                case engine::EAnimatorParameterType::Float:
                    // Curve-driven floats are left to the controller and not set from here.
                    if (!def.curveDriven)
                    {
                        // Maps a byte to about -2..5.97: 0 gives -2, 64 gives 0 and 255 gives
                        // 5.96875.
                        sm.SetFloat(def.name, static_cast<float>(byte) / 32.0f - 2.0f, 0.1f, 0.05f);
                    }
                    break;
                case engine::EAnimatorParameterType::Int:
                    sm.SetInteger(def.name, byte % 4);
                    break;
                case engine::EAnimatorParameterType::Bool:
                    sm.SetBool(def.name, (byte & 1) != 0);
                    break;
                case engine::EAnimatorParameterType::Trigger:
                    // Triggers use the second bit and bools the first, so byte 2 fires a trigger
                    // but sets a bool to false.
                    if ((byte & 2) != 0)
                    {
                        sm.SetTrigger(def.name);
                    }
                    break;
            }
        }
        // Runs after all parameters are set, so this step already works with the pass's new
        // values.
        sm.PrepareFrame(0.05f);
        sm.Evaluate(s_skeleton.get(), pose, motion);
    }
    return 0;
}
