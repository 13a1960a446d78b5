// Clip import: hand-made BVH files in two channel orders, and the shared motion-capture set.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "engine/animation/import/ClipImporter.h"
#include "engine/core/Log.h"
#include "tests/support/SharedData.h"

namespace
{

using engine::ClipImporter;
using engine::ClipImportSettings;
using engine::ImportedMotion;
using engine::Vec3;

// Hips (root, position and rotation channels in a_order) with one child holding a constant
// rotation of Z 90, X 90 on its rotation channels in a_order. Hips walk 10 cm per frame along +z.
std::string HandMadeBvh(const std::string& a_order)
{
    auto channelValues = [&](float a_x, float a_y, float a_z)
    {
        std::ostringstream s;
        for (char axis : a_order)
        {
            s << ' ' << (axis == 'X' ? a_x : axis == 'Y' ? a_y : a_z);
        }
        return s.str();
    };
    std::string rot;
    for (char axis : a_order)
    {
        rot += std::string(" ") + axis + "rotation";
    }
    std::ostringstream bvh;
    bvh << "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 90 0\n  CHANNELS 6 Xposition Yposition Zposition" << rot
        << "\n  JOINT Spine\n  {\n    OFFSET 0 10 0\n    CHANNELS 3" << rot
        << "\n    End Site\n    {\n      OFFSET 0 5 0\n    }\n  }\n}\nMOTION\nFrames: 3\nFrame Time: 0.1\n";
    for (int f = 0; f < 3; ++f)
    {
        bvh << "0 90 " << 10 * f << channelValues(0, 0, 0) << channelValues(90, 0, 90) << "\n";
    }
    return bvh.str();
}

struct OrderCase
{
    const char* order;
    Vec3 upGoesTo;  // where the child's rotation sends +y (worked out by hand)
};

class BvhChannelOrder : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(BvhChannelOrder, RotationsComposeInTheListedOrder)
{
    const OrderCase& c = GetParam();
    const auto path = std::filesystem::temp_directory_path() / (std::string("orvo_anim_") + c.order + ".bvh");
    {
        std::ofstream out(path);
        out << HandMadeBvh(c.order);
    }
    ClipImportSettings settings;
    settings.mirrorX = false;
    settings.extractRootMotion = false;
    settings.referencePose = engine::EReferencePose::FileBind;
    ImportedMotion motion;
    engine::LogCapture capture;
    ASSERT_TRUE(ClipImporter::ImportBvh(path, settings, motion)) << capture.Lines().front().text;
    std::filesystem::remove(path);

    ASSERT_EQ(motion.skeleton->JointCount(), 2);  // the End Site is dropped
    EXPECT_EQ(motion.skeleton->JointAt(1).name, "Spine");
    const engine::Clip& clip = *motion.clips.front();
    EXPECT_EQ(clip.Name(), std::string("orvo_anim_") + c.order);
    EXPECT_EQ(clip.FrameCount(), 3);
    EXPECT_NEAR(clip.Length(), 0.2f, 1e-6f);
    EXPECT_NEAR(clip.FrameRate(), 10.0f, 1e-4f);
    const Vec3 up = clip.Key(1, 1).rotation * Vec3::Up();
    EXPECT_NEAR(Distance(up, c.upGoesTo), 0.0f, 1e-5f) << up.x << " " << up.y << " " << up.z;
    // Position channels (cm) become metres; the child keeps its offset.
    EXPECT_NEAR(clip.Key(2, 0).translation.z, 0.2f, 1e-6f);
    EXPECT_NEAR(clip.Key(2, 0).translation.y, 0.9f, 1e-6f);
    EXPECT_NEAR(clip.Key(2, 1).translation.y, 0.1f, 1e-6f);
    EXPECT_EQ(capture.Count(), 0u);
}

// ZXY: R = Rz(90) Rx(90); Rx sends +y to +z, Rz keeps +z. XYZ: R = Rx(90) Rz(90); Rz sends +y
// to -x, Rx keeps -x.
INSTANTIATE_TEST_SUITE_P(Orders, BvhChannelOrder,
                         ::testing::Values(OrderCase{"ZXY", {0.0f, 0.0f, 1.0f}},
                                           OrderCase{"XYZ", {-1.0f, 0.0f, 0.0f}}),
                         [](const auto& a_info) { return std::string(a_info.param.order); });

TEST(BvhImport, RootMotionIsTakenFromTheHipsAndTheClipPlaysInPlace)
{
    ClipImportSettings settings;
    settings.rootSmoothingSeconds = 0.0f;
    ImportedMotion motion;
    ASSERT_TRUE(ClipImporter::ImportBvhText(HandMadeBvh("ZXY"), "walk", settings, motion));
    const engine::Clip& clip = *motion.clips.front();
    ASSERT_TRUE(clip.HasRootMotion());
    EXPECT_EQ(motion.skeleton->RootMotionJoint(), 0);
    EXPECT_NEAR(clip.RootMotion(0.0f, 0.2f).deltaPosition.z, 0.2f, 1e-5f);
    for (int f = 0; f < 3; ++f)
    {
        EXPECT_NEAR(clip.Key(f, 0).translation.z, 0.0f, 1e-5f);  // in place
        EXPECT_NEAR(clip.Key(f, 0).translation.y, 0.9f, 1e-5f);  // height kept
    }
    EXPECT_NEAR(motion.skeleton->JointAt(0).bindLocal.translation.y, 0.9f, 1e-5f);
}

TEST(BvhImport, MalformedTextIsOneErrorLine)
{
    struct Case
    {
        const char* frames;  // replaces "Frames: 3"
        const char* error;
    };
    const Case cases[] = {
        {"Frames: 4", "BVH file 'bad.bvh': the motion ends in frame 3, but Frames: says 4"},
        // Refused before two billion poses are allocated.
        {"Frames: 2000000000",
         "BVH file 'bad.bvh': line 18: Frames: 2000000000 of 9 values each is more than the file holds"},
        {"Frames: 3\nFrame Time: 1e-30", "BVH file 'bad.bvh': line 18: frame time 1e-30 s is outside 0.0001 to 10 s"},
        {"Frames: 3\nFrame Time: 1e30", "BVH file 'bad.bvh': line 18: frame time 1e+30 s is outside 0.0001 to 10 s"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frames);
        std::string text = HandMadeBvh("ZXY");
        text.replace(text.find("Frames: 3"), 9, c.frames);
        ImportedMotion motion;
        engine::LogCapture capture;
        EXPECT_FALSE(ClipImporter::ImportBvhText(text, "bad.bvh", {}, motion));
        EXPECT_EQ(capture.Texts(engine::LogLevel::Error), std::vector<std::string>{c.error});
        EXPECT_EQ(capture.Count(), 1u);
    }
}

// A 20,000-deep chain overflowed the stack of the recursive parse; 100,000 siblings took 37 s.
TEST(BvhImport, BadHierarchiesAreOneErrorLine)
{
    std::string deep = "HIERARCHY\nROOT J\n{\nOFFSET 0 0 0\n";
    for (int i = 0; i < 20000; ++i)
    {
        deep += "JOINT J\n{\nOFFSET 0 1 0\n";
    }
    std::string wide = "HIERARCHY\nROOT J\n{\nOFFSET 0 0 0\n";
    for (int i = 0; i < 100000; ++i)
    {
        wide += "JOINT J\n{\nOFFSET 0 1 0\n}\n";
    }
    std::string repeated = HandMadeBvh("ZXY");
    repeated.replace(repeated.find("JOINT Spine"), 11, "JOINT Hips");
    const struct
    {
        const std::string& text;
        const char* error;
    } cases[] = {
        {deep, "joints nested deeper than 256 levels"},
        {wide, "more than 1024 joints"},
        // Was two lines: the skeleton's own and the file's.
        {repeated, "joint 1 ('Hips') has an empty or repeated name or a bad parent"},
    };
    for (const auto& c : cases)
    {
        ImportedMotion motion;
        engine::LogCapture capture;
        EXPECT_FALSE(ClipImporter::ImportBvhText(c.text, "big.bvh", {}, motion));
        ASSERT_EQ(capture.Count(), 1u);
        EXPECT_NE(capture.Texts(engine::LogLevel::Error).front().find(c.error), std::string::npos)
            << capture.Texts(engine::LogLevel::Error).front();
    }
}

TEST(BvhImport, EveryTruncationIsOneErrorLineOrAShorterLastNumber)
{
    const std::string text = HandMadeBvh("XYZ");
    const std::size_t lastLine = text.rfind('\n', text.size() - 2) + 1;
    for (std::size_t n = 0; n < text.size(); ++n)
    {
        engine::LogCapture capture;
        ImportedMotion motion;
        const bool ok =
            ClipImporter::ImportBvhText(std::string_view(text).substr(0, n), "cut.bvh", {}, motion);
        EXPECT_EQ(capture.Count(), ok ? 0u : 1u) << n;
        // Only a cut inside the last frame's final number still reads (as a shorter number).
        EXPECT_TRUE(!ok || n > lastLine) << n;
    }
}

// The frame counts that SOURCE.md lists for each file.
std::map<std::string, int> ListedFrameCounts(const std::filesystem::path& a_dir)
{
    std::ifstream in(a_dir / "SOURCE.md");
    std::map<std::string, int> counts;
    const std::regex row(R"(^\| `([^`]+\.bvh)` \| [0-9]+ \| ([0-9]+) \|)");
    std::string line;
    while (std::getline(in, line))
    {
        std::smatch m;
        if (std::regex_search(line, m, row))
        {
            counts[m[1].str()] = std::stoi(m[2].str());
        }
    }
    return counts;
}

TEST(SharedMocap, EveryClipImportsWithItsListedFrameCount)
{
    ORVO_REQUIRE_SHARED_DATA(dir, "mocap/bandai-namco-research-motion");
    const std::map<std::string, int> listed = ListedFrameCounts(dir);
    ASSERT_EQ(listed.size(), 51u);
    engine::LogCapture capture;
    std::shared_ptr<const engine::Skeleton> shared;
    int imported = 0;
    for (const auto& [file, frames] : listed)
    {
        ClipImportSettings settings;
        settings.targetSkeleton = shared;
        ImportedMotion motion;
        ASSERT_TRUE(ClipImporter::ImportBvh(dir / file, settings, motion)) << file;
        const engine::Clip& clip = *motion.clips.front();
        EXPECT_EQ(clip.FrameCount(), frames) << file;
        EXPECT_EQ(clip.JointCount(), 22) << file;
        EXPECT_NEAR(clip.FrameRate(), 30.0f, 1e-3f) << file;
        if (!shared)
        {
            shared = motion.skeleton;
        }
        // One common transform above the hips in every frame of every clip, so the hips alone
        // carry the motion and stay on the root (blends mix local transforms).
        const int hips = shared->RootMotionJoint();
        ASSERT_EQ(shared->JointAt(hips).parent, 0) << file;
        std::vector<engine::Transform> local(22);
        std::vector<engine::Transform> model(22);
        float worst = 0.0f;
        for (int f = 0; f < clip.FrameCount(); ++f)
        {
            ASSERT_EQ(clip.Key(f, 0), shared->JointAt(0).bindLocal) << file << " frame " << f;
            for (int j = 0; j < 22; ++j)
            {
                local[static_cast<std::size_t>(j)] = clip.Key(f, j);
            }
            shared->LocalToModel(local, model);
            worst = std::max(worst, model[static_cast<std::size_t>(hips)].translation.Horizontal().Length());
        }
        EXPECT_LE(worst, 0.10f) << file;
        ++imported;
    }
    EXPECT_EQ(imported, 51);
    EXPECT_EQ(capture.Count(), 0u);
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->IsHumanoid());
    EXPECT_EQ(shared->JointAt(shared->RootMotionJoint()).name, "Hips");
    EXPECT_EQ(shared->JointAt(shared->HumanJoint(engine::EHumanBone::LeftFoot)).name, "Foot_L");
    EXPECT_EQ(shared->JointAt(shared->HumanJoint(engine::EHumanBone::RightToes)).name, "Toes_R");
}

struct WalkCase
{
    const char* file;
    float minSpeed;  // m/s along the clip's start heading (negative: backwards)
    float maxSpeed;
};

class SharedMocapRootMotion : public ::testing::TestWithParam<WalkCase>
{
};

TEST_P(SharedMocapRootMotion, TravelFollowsTheFacing)
{
    ORVO_REQUIRE_SHARED_DATA(dir, "mocap/bandai-namco-research-motion");
    const WalkCase& c = GetParam();
    ImportedMotion motion;
    ASSERT_TRUE(ClipImporter::ImportBvh(dir / c.file, {}, motion));
    const engine::Clip& clip = *motion.clips.front();
    // Over the middle second the root moves along its own heading at the walk's speed.
    const float t0 = clip.Length() * 0.5f - 0.5f;
    const engine::RootMotionDelta m = clip.RootMotion(t0, t0 + 1.0f);
    EXPECT_GT(m.deltaPosition.z, c.minSpeed) << c.file;
    EXPECT_LT(m.deltaPosition.z, c.maxSpeed) << c.file;
    EXPECT_LT(std::fabs(m.deltaPosition.x), 0.35f) << c.file;
    // The hips of the reference pose stand about 0.9 m above the floor; the in-place pose keeps
    // them near the root horizontally.
    const int hips = motion.skeleton->RootMotionJoint();
    std::vector<engine::Transform> local(static_cast<std::size_t>(clip.JointCount()));
    std::vector<engine::Transform> model(local.size());
    clip.SamplePose(t0, local);
    motion.skeleton->LocalToModel(local, model);
    EXPECT_NEAR(model[static_cast<std::size_t>(hips)].translation.y, 0.9f, 0.1f) << c.file;
    EXPECT_LT(model[static_cast<std::size_t>(hips)].translation.Horizontal().Length(), 0.15f) << c.file;
    // The left foot is on the character's left (-x in the root frame).
    const int leftFoot = motion.skeleton->HumanJoint(engine::EHumanBone::LeftUpperLeg);
    EXPECT_LT(model[static_cast<std::size_t>(leftFoot)].translation.x, 0.0f) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Walks, SharedMocapRootMotion,
                         ::testing::Values(WalkCase{"dataset-1_walk_active_001.bvh", 1.1f, 1.8f},
                                           WalkCase{"dataset-2_walk_elderly_006.bvh", 0.55f, 1.0f},
                                           WalkCase{"dataset-2_run_normal_018.bvh", 2.2f, 3.2f},
                                           // Its top joint moves too: the hips' world motion counts.
                                           WalkCase{"dataset-1_walk_normal_002.bvh", 1.1f, 1.8f},
                                           WalkCase{"dataset-1_walk-back_active_001.bvh", -1.4f, -0.7f}),
                         [](const auto& a_info)
                         {
                             std::string n = a_info.param.file;
                             n = n.substr(0, n.find('.'));
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

struct TurnCase
{
    const char* file;
    float turn;  // degrees over the clip, as SOURCE.md measures it; negative turns left
};

class SharedMocapTurns : public ::testing::TestWithParam<TurnCase>
{
};

// Left turns come out negative: +yaw turns towards +x, the character's right, once x is mirrored.
TEST_P(SharedMocapTurns, RootYawFollowsTheTurn)
{
    ORVO_REQUIRE_SHARED_DATA(dir, "mocap/bandai-namco-research-motion");
    const TurnCase& c = GetParam();
    ImportedMotion motion;
    ASSERT_TRUE(ClipImporter::ImportBvh(dir / c.file, {}, motion));
    const engine::Clip& clip = *motion.clips.front();
    EXPECT_NEAR(clip.RootYaw(clip.Length()), c.turn, 20.0f) << c.file;
    EXPECT_NEAR(engine::DeltaAngle(0.0f, clip.RootMotion(0.0f, clip.Length()).deltaRotation.Yaw()),
                engine::WrapAngle180(c.turn), 20.0f)
        << c.file;
}

INSTANTIATE_TEST_SUITE_P(Turns, SharedMocapTurns,
                         ::testing::Values(TurnCase{"dataset-2_walk-turn-left_normal_027.bvh", -94.0f},
                                           TurnCase{"dataset-2_walk-turn-right_normal_024.bvh", 105.0f},
                                           TurnCase{"dataset-1_kick_normal_001.bvh", -1080.0f}),
                         [](const auto& a_info)
                         {
                             std::string n = a_info.param.file;
                             n = n.substr(0, n.find('.'));
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

}  // namespace
