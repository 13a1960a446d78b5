// Binary clip and skeleton files: round trips, and every kind of damage rejected with one line.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AnimTestRig.h"
#include "engine/animation/AnimationAssets.h"
#include "engine/animation/BodyMask.h"
#include "engine/core/Log.h"

namespace
{

using engine::AnimationAssets;

std::filesystem::path TempPath(const std::string& a_name)
{
    return std::filesystem::temp_directory_path() / ("orvo_anim_" + a_name);
}

void WriteBytes(const std::filesystem::path& a_path, const std::vector<std::uint8_t>& a_bytes)
{
    std::ofstream out(a_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(a_bytes.data()), static_cast<std::streamsize>(a_bytes.size()));
}

std::shared_ptr<engine::Clip> RichClip()
{
    auto clip = animtest::MakePoseClip(1.5f, 30.0f);
    clip->SetName("rich");
    clip->SetLooping(false);
    clip->SetRootTrack({{0, 0, 0}, {0.1f, 0, 1}}, {0.0f, 15.0f});
    const int curve = clip->AddCurve("weight");
    clip->CurveValues(curve)[1] = 0.75f;
    clip->AddEvent({0.25f, "Step", {}});
    clip->AddEvent({0.5f, "Say", std::string("hi")});
    clip->AddEvent({0.5f, "Scale", 2.5f});
    clip->AddEvent({1.0f, "Count", std::int32_t{-3}});
    clip->SetBodyPartTrack(engine::EBodyPart::Head,
                           {{{0, 1.7f, 0}, {}, {1, 1, 1}}, {{0, 1.6f, 0}, {}, {1, 1, 1}}});
    return clip;
}

TEST(AssetFiles, ClipAndSkeletonRoundTrip)
{
    const auto clip = RichClip();
    const auto timed = std::make_shared<engine::Clip>(engine::Clip::Timed("timed", 0.77f, false));
    auto skeleton = animtest::MakeChain();
    skeleton->SetHumanBone(engine::EHumanBone::Hips, 0);
    skeleton->SetHumanBone(engine::EHumanBone::Head, 2);

    const auto clipPath = TempPath("rich.clip");
    const auto timedPath = TempPath("timed.clip");
    const auto skeletonPath = TempPath("chain.skel");
    engine::LogCapture capture;
    ASSERT_TRUE(AnimationAssets::WriteClip(*clip, clipPath));
    ASSERT_TRUE(AnimationAssets::WriteClip(*timed, timedPath));
    ASSERT_TRUE(AnimationAssets::WriteSkeleton(*skeleton, skeletonPath));
    EXPECT_FALSE(std::filesystem::exists(clipPath.string() + ".tmp"));

    const auto clipBack = AnimationAssets::LoadClip(clipPath);
    const auto timedBack = AnimationAssets::LoadClip(timedPath);
    const auto skeletonBack = AnimationAssets::LoadSkeleton(skeletonPath);
    EXPECT_EQ(capture.Count(), 0u);
    ASSERT_TRUE(clipBack && timedBack && skeletonBack);

    EXPECT_EQ(AnimationAssets::SerializeClip(*clipBack), AnimationAssets::SerializeClip(*clip));
    EXPECT_EQ(clipBack->Name(), "rich");
    ASSERT_EQ(clipBack->Events().size(), 4u);
    EXPECT_EQ(clipBack->Events()[1].argument, engine::ClipEventArgument(std::string("hi")));
    EXPECT_EQ(clipBack->Events()[3].argument, engine::ClipEventArgument(std::int32_t{-3}));
    EXPECT_FLOAT_EQ(clipBack->RootYaw(1.0f), 15.0f);
    EXPECT_FLOAT_EQ(clipBack->SampleBodyPart(engine::EBodyPart::Head, 1.0f).translation.y, 1.6f);
    EXPECT_FLOAT_EQ(timedBack->Length(), 0.77f);
    EXPECT_EQ(AnimationAssets::SerializeSkeleton(*skeletonBack),
              AnimationAssets::SerializeSkeleton(*skeleton));
    EXPECT_EQ(skeletonBack->HumanJoint(engine::EHumanBone::Head), 2);
    EXPECT_EQ(skeletonBack->RootMotionJoint(), 0);
    for (const auto& p : {clipPath, timedPath, skeletonPath})
    {
        std::filesystem::remove(p);
    }
}

// Offset of the first joint key in RichClip's file: header, name "rich", length, rate, frames,
// joints and the three flags.
constexpr std::size_t k_firstKey = 8 + 4 + 4 + 4 * 4 + 3;

struct DamageCase
{
    const char* name;
    int kind;
    const char* problem;  // the text after "Clip file '<path>': "
};

class DamagedClips : public ::testing::TestWithParam<DamageCase>
{
};

TEST_P(DamagedClips, AreRejectedWithOneLine)
{
    const DamageCase& c = GetParam();
    std::vector<std::uint8_t> bytes = AnimationAssets::SerializeClip(*RichClip());
    const auto putU32 = [&](std::size_t a_at, std::uint32_t a_v) { std::memcpy(&bytes[a_at], &a_v, 4); };
    switch (c.kind)
    {
        case 0:
            bytes[0] = 'X';
            break;
        case 1:
            putU32(4, 7);
            break;
        case 2:
            putU32(k_firstKey, std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN()));
            break;
        case 3:
            putU32(k_firstKey + 12, std::bit_cast<std::uint32_t>(2.0f));  // rotation x: not unit
            break;
        case 4:
            bytes.insert(bytes.end(), {1, 2, 3, 4});
            break;
        case 5:
            putU32(8 + 8 + 4 + 4 + 4, 60000);  // joint count far beyond the file
            break;
        default:
            bytes.resize(k_firstKey + 10);
            break;
    }
    const auto path = TempPath(std::string("damaged_") + c.name + ".clip");
    WriteBytes(path, bytes);
    engine::LogCapture capture;
    EXPECT_EQ(AnimationAssets::LoadClip(path), nullptr);
    EXPECT_EQ(capture.Texts(engine::LogLevel::Error),
              std::vector<std::string>{"Clip file '" + path.string() + "': " + c.problem});
    EXPECT_EQ(capture.Count(), 1u);
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedClips,
    ::testing::Values(DamageCase{"BadMagic", 0, "not a clip file (bad magic)"},
                      DamageCase{"WrongVersion", 1, "unsupported version 7 (expected 1)"},
                      DamageCase{"NotANumber", 2, "non-finite number at byte 35 (joint key)"},
                      DamageCase{"NotUnitRotation", 3, "rotation at byte 47 is not unit length (joint key)"},
                      DamageCase{"TrailingBytes", 4, "4 unexpected bytes after the end of the data"},
                      DamageCase{"HugeJointCount", 5,
                                 "truncated: 2 frames of 60000 joints need 3360032 bytes, 381 are left"},
                      DamageCase{"Truncated", 6,
                                 "truncated: 2 frames of 3 joints need 200 bytes, 10 are left"}),
    [](const auto& a_info) { return std::string(a_info.param.name); });

// A clip without joints has no key bytes, so only an explicit bound stops a frame count that
// does not fit the clip's int frame count.
TEST(DamagedFiles, JointlessClipWithAHugeFrameCountIsRejected)
{
    std::vector<std::uint8_t> bytes =
        AnimationAssets::SerializeClip(engine::Clip::Timed("t", 1.0f, false, 30.0f));
    constexpr std::size_t k_frameCountAt = 8 + 4 + 1 + 4 + 4;  // header, name "t", length, rate
    const std::uint32_t frames = 0x80000000u;
    std::memcpy(&bytes[k_frameCountAt], &frames, 4);
    const auto path = TempPath("huge_frames.clip");
    WriteBytes(path, bytes);
    engine::LogCapture capture;
    EXPECT_EQ(AnimationAssets::LoadClip(path), nullptr);
    EXPECT_EQ(capture.Texts(engine::LogLevel::Error),
              std::vector<std::string>{"Clip file '" + path.string() +
                                       "': 2147483648 frames is more than 16777216"});
    std::filesystem::remove(path);
}

TEST(DamagedFiles, EveryTruncationOfEitherFileIsOneLine)
{
    const std::vector<std::uint8_t> clip = AnimationAssets::SerializeClip(*RichClip());
    auto chain = animtest::MakeChain();
    chain->SetHumanBone(engine::EHumanBone::Hips, 0);
    const std::vector<std::uint8_t> skeleton = AnimationAssets::SerializeSkeleton(*chain);
    for (std::size_t n = 0; n < clip.size(); ++n)
    {
        std::string error;
        EXPECT_EQ(AnimationAssets::ParseClip(std::span(clip).first(n), error), nullptr) << n;
        EXPECT_FALSE(error.empty()) << n;
    }
    for (std::size_t n = 0; n < skeleton.size(); ++n)
    {
        std::string error;
        EXPECT_EQ(AnimationAssets::ParseSkeleton(std::span(skeleton).first(n), error), nullptr) << n;
        EXPECT_FALSE(error.empty()) << n;
    }
    const auto path = TempPath("short.skel");
    WriteBytes(path, std::vector<std::uint8_t>(skeleton.begin(), skeleton.begin() + 20));
    engine::LogCapture capture;
    EXPECT_EQ(AnimationAssets::LoadSkeleton(path), nullptr);
    EXPECT_EQ(capture.Texts(engine::LogLevel::Error),
              std::vector<std::string>{"Skeleton file '" + path.string() +
                                       "': count 3 of joints exceeds the file"});
    std::filesystem::remove(path);
    EXPECT_EQ(AnimationAssets::LoadSkeleton(path), nullptr);
    EXPECT_TRUE(capture.Has("Skeleton file '" + path.string() + "': cannot read the file"));
    EXPECT_EQ(capture.Count(), 2u);
}

TEST(DamagedFiles, SkeletonWithAForwardParentIsRejected)
{
    engine::Skeleton skeleton;
    skeleton.AddJoint("a", -1, {});
    skeleton.AddJoint("b", 0, {});
    std::vector<std::uint8_t> bytes = AnimationAssets::SerializeSkeleton(skeleton);
    // Joint "b"'s parent sits after its name: header 8, count 4, joint a (4+1+4+40), name b (4+1).
    const std::size_t parentAt = 8 + 4 + 49 + 5;
    const std::int32_t forward = 1;
    std::memcpy(&bytes[parentAt], &forward, 4);
    std::string error;
    EXPECT_EQ(AnimationAssets::ParseSkeleton(bytes, error), nullptr);
    EXPECT_EQ(error, "joint 1 ('b') has parent 1, which is not an earlier joint");
}

}  // namespace

namespace
{

TEST(AssetFiles, BodyMaskFilesNameJointsAndSubtrees)
{
    const auto dir = std::filesystem::temp_directory_path();
    ASSERT_TRUE(AnimationAssets::WriteSkeleton(*animtest::MakeChain(), dir / "orvo_anim_mask.skel"));
    const auto write = [&](const std::string& a_name, const std::string& a_json)
    {
        std::ofstream(dir / a_name) << a_json;
        return dir / a_name;
    };
    std::string error;
    const auto upper =
        engine::BodyMask::ReadFile(write("orvo_anim_upper.mask", R"({"skeleton": "orvo_anim_mask.skel",
            "paths": ["root"], "subtrees": ["root/mid/tip"]})"),
                                   error);
    ASSERT_TRUE(upper) << error;
    EXPECT_EQ(std::vector<std::uint8_t>(upper->Flags().begin(), upper->Flags().end()),
              (std::vector<std::uint8_t>{1, 0, 1}));
    const auto below = engine::BodyMask::ReadFile(
        write("orvo_anim_below.mask", R"({"skeleton": "orvo_anim_mask.skel", "subtrees": ["root/mid"]})"),
        error);
    ASSERT_TRUE(below) << error;
    EXPECT_EQ(std::vector<std::uint8_t>(below->Flags().begin(), below->Flags().end()),
              (std::vector<std::uint8_t>{0, 1, 1}));

    EXPECT_EQ(
        engine::BodyMask::ReadFile(
            write("orvo_anim_bad.mask", R"({"skeleton": "orvo_anim_mask.skel", "paths": ["root/arm"]})"),
            error),
        nullptr);
    EXPECT_EQ(error, "\"paths\" names no joint at \"root/arm\"");
    EXPECT_EQ(engine::BodyMask::ReadFile(write("orvo_anim_noskel.mask", R"({"paths": []})"), error), nullptr);
    EXPECT_EQ(error, "needs a \"skeleton\" file name");
    for (const char* name : {"orvo_anim_mask.skel", "orvo_anim_upper.mask", "orvo_anim_below.mask",
                             "orvo_anim_bad.mask", "orvo_anim_noskel.mask"})
    {
        std::filesystem::remove(dir / name);
    }
}

}  // namespace
