// Weak handles to nodes, components and interfaces.

#include <gtest/gtest.h>

#include <memory>

#include "engine/scene/World.h"

namespace
{

// Checks that engine::Handle stops giving out an object once that object is freed, and not before.
// Target is both a component and an ITarget, so handles of several types can refer to one object
// and must expire together.
class ITarget
{
public:
    virtual ~ITarget() = default;
    virtual int Value() const = 0;
};

class Target : public engine::Component, public ITarget
{
public:
    int Value() const override { return 7; }
};

TEST(Handle, ReadsAsNoneOnceTheObjectIsDestroyedAtTheEndOfTheFrame)
{
    engine::World world;
    engine::Node& node = world.CreateNode("N");
    auto& target = node.AddComponent<Target>();
    engine::Handle<engine::Node> nodeHandle(&node);
    engine::Handle<Target> componentHandle(&target);
    engine::Handle<ITarget> interfaceHandle(&target);
    engine::Handle<engine::Component> baseHandle = componentHandle;

    ASSERT_TRUE(interfaceHandle);
    EXPECT_EQ(interfaceHandle->Value(), 7);
    // Component and ITarget are unrelated bases of Target, so the cast has to go through the
    // object's real type and arrive at the same ITarget.
    EXPECT_EQ(baseHandle.Cast<ITarget>().Get(), interfaceHandle.Get());
    EXPECT_EQ(nodeHandle.Cast<Target>().Get(), nullptr);  // a node is not a component

    target.Destroy();
    EXPECT_TRUE(componentHandle);  // destruction is deferred
    world.Step(0.01f);
    EXPECT_FALSE(componentHandle);
    EXPECT_FALSE(interfaceHandle);
    EXPECT_FALSE(baseHandle);
    EXPECT_EQ(interfaceHandle.Get(), nullptr);
    EXPECT_TRUE(nodeHandle);

    // The node outlived its component; it needs its own request and another frame.
    node.Destroy();
    world.Step(0.01f);
    EXPECT_FALSE(nodeHandle);
}

TEST(Handle, OutlivesItsWorld)
{
    engine::Handle<ITarget> handle;
    {
        engine::World world;
        // The handle is declared outside the block, so it is tested after the world has freed the
        // target.
        handle = engine::Handle<ITarget>(&world.CreateNode("N").AddComponent<Target>());
        EXPECT_TRUE(handle);
    }
    EXPECT_FALSE(handle);
}

TEST(Handle, ComparesByObject)
{
    engine::World world;
    auto& a = world.CreateNode("A").AddComponent<Target>();
    auto& b = world.CreateNode("B").AddComponent<Target>();
    EXPECT_EQ(engine::Handle<Target>(&a), engine::Handle<Target>(&a));
    EXPECT_FALSE(engine::Handle<Target>(&a) == engine::Handle<Target>(&b));
    // A default handle and one made from null are the same empty value.
    EXPECT_EQ(engine::Handle<Target>(), engine::Handle<Target>(nullptr));
}

}  // namespace
