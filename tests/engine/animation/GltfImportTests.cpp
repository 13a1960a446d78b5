// glTF import of a hand-made file: two nodes, one animation with translation and rotation keys.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/animation/import/ClipImporter.h"
#include "engine/core/Log.h"

namespace
{

std::string Base64(const std::vector<float>& a_floats)
{
    static const char* k_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> bytes(a_floats.size() * 4);
    std::memcpy(bytes.data(), a_floats.data(), bytes.size());
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3)
    {
        const unsigned v = (bytes[i] << 16) | ((i + 1 < bytes.size() ? bytes[i + 1] : 0) << 8) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += k_alphabet[(v >> 18) & 63];
        out += k_alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? k_alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? k_alphabet[v & 63] : '=';
    }
    return out;
}

// Hips walks 2 m along +z in a_seconds (1 s); Spine turns 90 degrees about +y.
std::string HandMadeGltf(float a_seconds = 1.0f)
{
    const float s = 0.70710678f;
    const std::vector<float> data = {0, a_seconds,                     // times
                                     0, 1,         0, 0, 1, 2,         // Hips translations
                                     0, 0,         0, 1, 0, s, 0, s};  // Spine rotations (x y z w)
    return R"({
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "Hips", "translation": [0, 1, 0], "children": [1]},
            {"name": "Spine", "translation": [0, 0.5, 0]}],
  "buffers": [{"byteLength": 64, "uri": "data:application/octet-stream;base64,)" +
           Base64(data) + R"("}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 8},
                  {"buffer": 0, "byteOffset": 8, "byteLength": 24},
                  {"buffer": 0, "byteOffset": 32, "byteLength": 32}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 2, "type": "SCALAR", "min": [0], "max": [)" +
           std::to_string(a_seconds) + R"(]},
                {"bufferView": 1, "componentType": 5126, "count": 2, "type": "VEC3"},
                {"bufferView": 2, "componentType": 5126, "count": 2, "type": "VEC4"}],
  "animations": [{"name": "walk",
                  "samplers": [{"input": 0, "output": 1, "interpolation": "LINEAR"},
                               {"input": 0, "output": 2, "interpolation": "LINEAR"}],
                  "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}},
                               {"sampler": 1, "target": {"node": 1, "path": "rotation"}}]}]
})";
}

TEST(GltfImport, NodesBecomeJointsAndKeysAreResampled)
{
    const auto path = std::filesystem::temp_directory_path() / "orvo_anim_walk.gltf";
    {
        std::ofstream out(path);
        out << HandMadeGltf();
    }
    for (bool mirror : {false, true})
    {
        engine::ClipImportSettings settings;
        settings.mirrorX = mirror;
        settings.rootSmoothingSeconds = 0.0f;
        settings.rootMotionJoint = "Hips";
        engine::ImportedMotion motion;
        engine::LogCapture capture;
        ASSERT_TRUE(engine::ClipImporter::ImportGltf(path, settings, motion))
            << (capture.Count() > 0 ? capture.Lines().front().text : "");
        EXPECT_EQ(capture.Count(), 0u);
        ASSERT_EQ(motion.skeleton->JointCount(), 2);
        EXPECT_EQ(motion.skeleton->JointAt(1).name, "Spine");
        EXPECT_EQ(motion.skeleton->JointAt(1).parent, 0);
        ASSERT_EQ(motion.clips.size(), 1u);
        const engine::Clip& clip = *motion.clips.front();
        EXPECT_EQ(clip.Name(), "walk");
        EXPECT_EQ(clip.FrameCount(), 31);
        EXPECT_NEAR(clip.Length(), 1.0f, 1e-4f);
        // The spine's turn: +90 about +y in the file, mirrored to -90.
        const float yaw = engine::WrapAngle180(clip.SampleJoint(1.0f, 1).rotation.Yaw());
        EXPECT_NEAR(yaw, mirror ? -90.0f : 90.0f, 1e-2f) << mirror;
        EXPECT_NEAR(clip.SampleJoint(0.5f, 1).translation.y, 0.5f, 1e-5f);
        // The hips' travel is root motion; the hips stay in place at their height.
        EXPECT_NEAR(clip.RootMotion(0.0f, 1.0f).deltaPosition.z, 2.0f, 1e-4f);
        EXPECT_NEAR(clip.SampleJoint(0.5f, 0).translation.z, 0.0f, 1e-5f);
        EXPECT_NEAR(clip.SampleJoint(0.5f, 0).translation.y, 1.0f, 1e-5f);
    }
    std::filesystem::remove(path);
}

// An animation too long to sample is refused before its poses are allocated (50 million
// seconds at 30 Hz asked for 120 GB).
TEST(GltfImport, AnAnimationTooLongToSampleIsOneErrorLine)
{
    const auto path = std::filesystem::temp_directory_path() / "orvo_anim_long.gltf";
    {
        std::ofstream out(path);
        out << HandMadeGltf(5e7f);
    }
    engine::ImportedMotion motion;
    engine::LogCapture capture;
    EXPECT_FALSE(engine::ClipImporter::ImportGltf(path, {}, motion));
    EXPECT_EQ(capture.Texts(engine::LogLevel::Error),
              std::vector<std::string>{"glTF file '" + path.string() +
                                       "': animation 'walk' lasts 5e+07 s, more than 16777216 frames at 30 "
                                       "per second"});
    std::filesystem::remove(path);
}

// Anything but glTF is refused before assimp sees it: given other bytes it tries every format it
// knows, and one of those readers overran its buffer on a fuzzed file.
TEST(GltfImport, WhatIsNotGltfIsOneErrorLine)
{
    const auto path = std::filesystem::temp_directory_path() / "orvo_anim_notgltf.gltf";
    const struct
    {
        std::string bytes;  // empty: no file at all
        std::string error;
    } cases[] = {
        {"", "cannot read the file"},
        {"pindexarray\xaemz ", "not valid JSON at line 1, column 1"},
        {R"({"scenes": []})", "not glTF (no binary header, no \"asset\" object)"},
    };
    for (const auto& c : cases)
    {
        std::filesystem::remove(path);
        if (!c.bytes.empty())
        {
            std::ofstream(path, std::ios::binary) << c.bytes;
        }
        engine::ImportedMotion motion;
        engine::LogCapture capture;
        EXPECT_FALSE(engine::ClipImporter::ImportGltf(path, {}, motion));
        EXPECT_EQ(capture.Texts(engine::LogLevel::Error),
                  std::vector<std::string>{"glTF file '" + path.string() + "': " + c.error});
    }
    std::filesystem::remove(path);
}

}  // namespace
