// Templates: a scene file with one root validated at load, instantiated at a pose under a
// parent with its creation hooks seeing that pose; builder templates; and the authored field.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Node.h"
#include "engine/scene/Template.h"
#include "engine/scene/World.h"

namespace engine::test
{
namespace
{

// Loads templates from JSON files that Write puts in the temp directory, instantiates them in a
// World, and checks the resulting nodes and the logged errors. Two small components act as probes:
// one copies its node's position during creation, the other exposes a template pointer as a field
// that scene JSON can fill. Each test registers the component type under its JSON name before
// loading a file that uses it. The second test reads captured log texts, so the order of its loads
// matters.
class PoseAtCreate : public Component
{
public:
    // The position is copied inside the hook because a read after Instantiate returns would show
    // the final pose even if it had been applied too late for the hooks.
    void OnCreate() override { position = GetNode().Position(); }
    Vec3 position;
};

class Spawner : public Component
{
public:
    static void DescribeFields(FieldList& a_fields) { a_fields.Add("effect", &Spawner::effect); }
    std::shared_ptr<Template> effect;
};

std::filesystem::path Write(const std::string& a_name, const std::string& a_text)
{
    // Per process: other builds may run these tests at the same time.
    const auto path = std::filesystem::temp_directory_path() / Str("orvo-template-", ::getpid(), "-", a_name);
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before the path is returned.
    std::ofstream(path) << a_text;
    return path;
}

TEST(Templates, InstantiatedAtAPoseUnderAParentBeforeItsCreationHooksRun)
{
    ComponentRegistry::Register<PoseAtCreate>("PoseAtCreate");
    const auto file = Write("effect.json", R"({"nodes": [{"name": "Spark", "position": [5, 5, 5],
        "components": [{"type": "PoseAtCreate"}], "children": [{"name": "Glow", "position": [0, 1, 0]}]}]})");
    const auto effect = Template::FromFile(file);
    ASSERT_TRUE(effect);
    World world;
    Node& wall = world.CreateNode("Wall");
    wall.SetPosition({10, 0, 0});
    // The pose is in world space: the wall stands at x = 10, so a pose taken as local to it would
    // put the node at x = 20. It also replaces the authored position of 5, 5, 5.
    Node* spark = effect->Instantiate(world, {10, 2, 3}, Quat::FromYaw(90.0f), &wall);
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(spark->Parent(), &wall);
    EXPECT_NEAR(Distance(spark->Position(), {10, 2, 3}), 0.0f, 1e-5f);
    EXPECT_NEAR(Distance(spark->GetComponent<PoseAtCreate>()->position, {10, 2, 3}), 0.0f, 1e-5f);
    // The child keeps its authored offset: 2 + 1 gives y = 3, and a yaw turn leaves an offset
    // along y unchanged.
    EXPECT_NEAR(Distance(spark->FindChild("Glow")->Position(), {10, 3, 3}), 0.0f, 1e-5f);
    EXPECT_NE(effect->Instantiate(world, {}, Quat::Identity()), effect->Instantiate(world, {}, Quat::Identity()));

    // A builder template for scenes made in code.
    const Template built("Marker", [](World& a_world, Node* a_parent) -> Node&
                         { return a_world.CreateNode("Marker", a_parent); });
    // The builder sets no position itself, so the pose checked below can only come from
    // Instantiate.
    Node* marker = built.Instantiate(world, {1, 2, 3}, Quat::Identity());
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->Position(), Vec3(1, 2, 3));
}

TEST(Templates, ABrokenFileOrOneWithoutExactlyOneRootIsRejectedAtLoad)
{
    ComponentRegistry::Register<Spawner>("Spawner");
    const auto twoRoots = Write("two.json", R"({"nodes": [{"name": "A"}, {"name": "B"}]})");
    const auto badField = Write("bad.json",
                                R"({"nodes": [{"name": "A", "components": [{"type": "Spawner",
                                     "fields": {"effect": 3}}]}]})");
    LogCapture capture;
    EXPECT_FALSE(Template::FromFile(twoRoots));
    EXPECT_FALSE(Template::FromFile(badField));
    const std::vector<std::string> errors = capture.Texts(LogLevel::Error);
    // Stops the test here on a mismatch, since the next lines index both entries.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], Str("Template '", twoRoots.string(), "': a template has exactly one root node, this file has 2"));
    EXPECT_EQ(errors[1], Str("Template '", badField.string(), "': Scene '", badField.string(),
                             "': node 'A', component 'Spawner', field 'effect': expected template path (string), "
                             "got integer"));

    // As an authored field: loaded once per World, a broken one fails the scene that names it.
    capture.Clear();
    const auto good = Write("good.json", R"({"nodes": [{"name": "Spark"}]})");
    World world;
    ASSERT_TRUE(world.LoadSceneFromText(Str(R"({"nodes": [{"name": "Gun", "components": [{"type": "Spawner",
        "fields": {"effect": ")", good.string(), R"("}}]}]})"), "spawner"));
    const Spawner* spawner = world.FindByName("Gun")->GetComponent<Spawner>();
    ASSERT_TRUE(spawner->effect);
    EXPECT_NE(spawner->effect->Instantiate(world, {}, Quat::Identity()), nullptr);
    EXPECT_FALSE(world.LoadSceneFromText(Str(R"({"nodes": [{"name": "Gun", "components": [{"type": "Spawner",
        "fields": {"effect": ")", twoRoots.string(), R"("}}]}]})"), "spawner"));
    // The capture was cleared after the first two failures, so this covers both scene loads: none
    // from the good one, one from the broken one.
    EXPECT_EQ(capture.Count(LogLevel::Error), 1u);
}

}  // namespace
}  // namespace engine::test
