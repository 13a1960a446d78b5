// Render data: per-renderer material instances, keywords and textures, and the scene-file forms
// of materials, textures, colours and lights (inline, by asset path, and their errors).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Log.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace
{

// A renderer copies a slot's material on the first request for an instance and puts the copy in
// that slot. Later requests return the same copy, and edits to it reach neither the original nor
// other renderers.
TEST(RendererMaterials, AnInstanceIsCopiedOnceAndNeverChangesTheSharedMaterial)
{
    engine::World world;
    auto shared = std::make_shared<engine::Material>("Lens");
    shared->SetColor("_Color", {0.5f, 0.5f, 0.5f, 1.0f});
    auto& a = world.CreateNode("A").AddComponent<engine::Renderer>();
    auto& b = world.CreateNode("B").AddComponent<engine::Renderer>();
    // Slot 0 is empty and index 2 is one past the end, so both ways of getting a null instance are
    // covered.
    a.SetMaterials({nullptr, shared});
    // The same material fills both slots here, to show that copies are kept per slot and not per
    // source material.
    b.SetMaterials({shared, shared});

    EXPECT_EQ(a.GetMaterialInstance(0), nullptr);  // empty slot
    EXPECT_EQ(a.GetMaterialInstance(2), nullptr);  // no such slot
    const auto instance = a.GetMaterialInstance(1);
    ASSERT_NE(instance, nullptr);
    // This compares pointers: the instance must be a separate object, even though its colour
    // equals the original's at this point.
    EXPECT_NE(instance, shared);
    EXPECT_EQ(a.GetMaterialInstance(1), instance);  // the same copy every time
    // Once the copy exists, the shared accessor returns it too, so it no longer leads to the
    // original for this slot.
    EXPECT_EQ(a.GetSharedMaterial(1), instance);
    EXPECT_TRUE(a.IsInstanced(1));
    EXPECT_FALSE(b.IsInstanced(1));
    EXPECT_EQ(instance->GetColor("_Color"), shared->GetColor("_Color"));

    // From here on only the copy in renderer a is edited. The shared material is read back
    // afterwards to prove that its keywords and textures are its own.
    auto glow = std::make_shared<engine::Texture>("Glow");
    instance->EnableKeyword("_EMISSION");
    instance->SetTexture("_EmissionMap", glow);
    EXPECT_TRUE(instance->IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(instance->GetTexture("_EmissionMap"), glow);
    EXPECT_FALSE(shared->IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(shared->GetTexture("_EmissionMap"), nullptr);
    // Asking a for an instance leaves b's slots on the original. This has to be checked before b's
    // own instances are requested below, since that replaces them.
    EXPECT_EQ(b.GetSharedMaterial(0), shared);

    // Instances of one renderer's two slots are two materials.
    EXPECT_NE(b.GetMaterialInstance(0), b.GetMaterialInstance(1));
    instance->DisableKeyword("_EMISSION");
    instance->DisableKeyword("_EMISSION");  // disabling twice is harmless
    EXPECT_TRUE(instance->Keywords().empty());
    // Setting a null texture clears the entry, and reading it then gives null, just as for a name
    // that was never set.
    instance->SetTexture("_EmissionMap", nullptr);
    EXPECT_EQ(instance->GetTexture("_EmissionMap"), nullptr);
}

// GoogleTest builds a new fixture object for each test, so the world and the list of files to
// delete start out empty every time.
class RenderSceneFile : public ::testing::Test
{
protected:
    void SetUp() override { engine::RegisterRenderTypes(); }

    std::filesystem::path WriteTemporary(const std::string& a_name, const std::string& a_text)
    {
        const std::filesystem::path path = std::filesystem::temp_directory_path() / a_name;
        // The stream is a temporary that is destroyed at the end of this statement, so the text is
        // flushed and the file closed before a scene load reads it.
        std::ofstream(path) << a_text;
        m_files.push_back(path);
        return path;
    }
    // GoogleTest runs this even after a failed ASSERT has left the test body early, so the
    // temporary files are still removed.
    void TearDown() override
    {
        for (const auto& path : m_files)
        {
            std::filesystem::remove(path);
        }
    }

    engine::World m_world;
    std::vector<std::filesystem::path> m_files;
};

TEST_F(RenderSceneFile, MaterialsTexturesAndLightsLoadInlineAndByPath)
{
    // The texture colour has only three components; the check further down expects the missing
    // alpha to become 1.
    const auto materialFile = WriteTemporary(
        "orvo-render-test.material.json",
        R"({"name": "Lens", "keywords": ["_EMISSION"], "textures": {"_EmissionMap": {"name": "Glow", "color": [0, 1, 0]}}})");
    // The path is spliced in with forward slashes, because backslashes would need escaping inside
    // a JSON string. The same path fills A's second slot and B's only slot, which sets up the
    // sharing check.
    const std::string scene = R"({"nodes": [
        {"name": "A", "components": [{"type": "Renderer", "fields": {"m_mesh": "Sphere", "m_size": [1, 2, 3],
            "m_materials": [{"name": "Housing", "colors": {"_Color": [0.1, 0.2, 0.3, 0.5]}}, ")" +
                              materialFile.generic_string() + R"("]}}]},
        {"name": "B", "components": [{"type": "Renderer", "fields": {"m_materials": [")" +
                              materialFile.generic_string() + R"("]}},
            {"type": "Light", "fields": {"m_type": "Spot", "m_intensity": 2.5, "m_color": [1, 0.5, 0]}}]}]})";
    // Opened before the load and counted at the very end over all levels: a correct scene must not
    // log even a warning.
    engine::LogCapture log;
    ASSERT_TRUE(m_world.LoadSceneFromText(scene, "render-test"));
    const auto* a = m_world.FindByName("A")->GetComponent<engine::Renderer>();
    const auto* b = m_world.FindByName("B")->GetComponent<engine::Renderer>();
    EXPECT_EQ(a->m_mesh, "Sphere");
    EXPECT_EQ(a->m_size, (engine::Vec3{1, 2, 3}));
    // Fatal on purpose, since the lines below dereference the materials in slots 0 and 1.
    ASSERT_EQ(a->MaterialCount(), 2u);
    EXPECT_EQ(a->GetSharedMaterial(0)->GetColor("_Color"), (engine::Color{0.1f, 0.2f, 0.3f, 0.5f}));
    // One path, one material: both renderers share it.
    EXPECT_EQ(a->GetSharedMaterial(1), b->GetSharedMaterial(0));
    EXPECT_TRUE(a->GetSharedMaterial(1)->IsKeywordEnabled("_EMISSION"));
    const auto glow = a->GetSharedMaterial(1)->GetTexture("_EmissionMap");
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->Name(), "Glow");
    EXPECT_EQ(glow->GetColor(), (engine::Color{0, 1, 0, 1}));
    auto* light = m_world.FindByName("B")->GetComponent<engine::Light>();
    EXPECT_EQ(light->m_type, engine::ELightType::Spot);
    EXPECT_FLOAT_EQ(light->m_intensity, 2.5f);
    EXPECT_FLOAT_EQ(light->m_range, 10.0f);  // default kept
    EXPECT_TRUE(light->IsLit());
    // Zero intensity alone is enough to make the light unlit; the component itself is not
    // disabled.
    light->m_intensity = 0.0f;
    EXPECT_FALSE(light->IsLit());
    EXPECT_EQ(log.Count(), 0u);
}

// Each case puts one faulty value in the m_materials field and expects the whole load to fail with
// a single error that names both the field and the cause.
TEST_F(RenderSceneFile, AMalformedMaterialOrColourIsOneErrorAndNothingIsLoaded)
{
    // The unknown member sits in the file, not in the scene, so its error has to come through the
    // path reference.
    const auto badFile = WriteTemporary("orvo-render-bad.material.json", R"({"name": "X", "shine": 1})");
    struct Case
    {
        const char* name;
        // Held as a std::string because the bad file case builds its text at run time from the
        // temporary path.
        std::string materials;
        const char* expected;
    };
    // The expected texts are fragments, not whole messages. In the case beyond float, 1e39 is a
    // valid JSON number but exceeds the largest float, about 3.4e38; components count from zero,
    // so the second one is reported as component 1.
    const Case cases[] = {
        {"unknown member", R"([{"name": "X", "glow": true}])", "material has no member 'glow'"},
        {"colour arity", R"([{"name": "X", "colors": {"_Color": [1, 2]}}])", "expected a colour"},
        {"colour beyond float", R"([{"name": "X", "colors": {"_Color": [1, 1e39, 0]}}])",
         "colour component 1: number 1e+39 does not fit a float"},
        {"texture kind", R"([{"name": "X", "textures": {"_EmissionMap": 3}}])", "texture"},
        {"keyword kind", R"([{"name": "X", "keywords": "_EMISSION"}])", "keywords"},
        {"bad file", "[\"" + badFile.generic_string() + "\"]", "material has no member 'shine'"},
        {"missing file", R"(["/nonexistent/orvo.material.json"])", "cannot read the file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture per case keeps the count of one error from including those of earlier
        // cases.
        engine::LogCapture log;
        const std::string scene = R"({"nodes": [{"name": "Keep", "components": []}]})";
        // A good scene is loaded first in every round, so that there is something the failing load
        // could wrongly remove.
        ASSERT_TRUE(m_world.LoadSceneFromText(scene, "keep"));
        const std::string bad =
            R"({"nodes": [{"name": "A", "components": [{"type": "Renderer", "fields": {"m_materials": )" +
            c.materials + "}}]}]}";
        EXPECT_FALSE(m_world.LoadSceneFromText(bad, "bad"));
        // Fatal on purpose, because the next line reads the first entry of the error list.
        ASSERT_EQ(log.Count(engine::LogLevel::Error), 1u);
        const std::string line = log.Texts(engine::LogLevel::Error)[0];
        EXPECT_NE(line.find("m_materials"), std::string::npos) << line;
        EXPECT_NE(line.find(c.expected), std::string::npos) << line;
        EXPECT_NE(m_world.FindByName("Keep"), nullptr);  // the scene before stays
        // Node A itself is well formed and only its material is bad, yet it must not appear: a
        // failed load leaves no partial scene behind.
        EXPECT_EQ(m_world.FindByName("A"), nullptr);
    }
}

}  // namespace
