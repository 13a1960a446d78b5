// Node transforms, hierarchy, tags, layers and searches.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/scene/World.h"

namespace
{

// Checks how nodes combine transforms along the hierarchy, how they are found by path, name, tag
// and layer, and how the world reports changed nodes to readers. The transform tests share a
// parent and child with a turned, scaled and shifted parent, so that a step left out of the
// calculation shows up in the result. The change log tests give each reader its own cursor: a read
// returns what changed since that cursor's last read, or says it is not complete, and then the
// reader has to start over. Vectors are compared per axis with a small tolerance.
void ExpectNear(const engine::Vec3& a_actual, const engine::Vec3& a_expected, const char* a_what)
{
    EXPECT_NEAR(a_actual.x, a_expected.x, 1e-4f) << a_what;
    EXPECT_NEAR(a_actual.y, a_expected.y, 1e-4f) << a_what;
    EXPECT_NEAR(a_actual.z, a_expected.z, 1e-4f) << a_what;
}

// A parent turned 90 degrees about up and scaled by 2, with a child one metre ahead of it.
struct Chain
{
    // Must come before the two references, as members are initialised in the order of declaration
    // and both nodes are created from it.
    engine::World world;
    engine::Node& parent = world.CreateNode("Parent");
    engine::Node& child = world.CreateNode("Child", &parent);

    Chain()
    {
        parent.SetLocalPosition({10.0f, 0.0f, 0.0f});
        parent.SetLocalRotation(engine::Quat::FromYaw(90.0f));
        parent.SetLocalScale({2.0f, 2.0f, 2.0f});
        child.SetLocalPosition({0.0f, 0.0f, 1.0f});
        // Local to the parent, so the child's world yaw is 90 + 90 = 180.
        child.SetLocalRotation(engine::Quat::FromYaw(90.0f));
    }
};

TEST(NodeTransform, ComposesParentAndChild)
{
    // The child's local (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0) and shifted by the
    // parent's (10, 0, 0), which gives x = 12.
    Chain c;
    // Forward of a yaw-90 parent is +x; scaled by 2.
    ExpectNear(c.child.Position(), {12.0f, 0.0f, 0.0f}, "child position");
    ExpectNear(c.child.Forward(), {0.0f, 0.0f, -1.0f}, "child forward (yaw 180)");
    EXPECT_NEAR(c.child.Yaw(), 180.0f, 1e-3f);
    ExpectNear(c.child.LossyScale(), {2.0f, 2.0f, 2.0f}, "lossy scale");

    // A point takes scale, rotation and translation: (0, 1, 1) becomes (0, 2, 2), then (2, 2, 0),
    // then (12, 2, 0).
    ExpectNear(c.parent.TransformPoint({0.0f, 1.0f, 1.0f}), {12.0f, 2.0f, 0.0f}, "TransformPoint");
    // A direction is only rotated and keeps its length of 1. The vector below is scaled as well
    // and comes out with length 2.
    ExpectNear(c.parent.TransformDirection({0.0f, 0.0f, 1.0f}), {1.0f, 0.0f, 0.0f}, "TransformDirection");
    ExpectNear(c.parent.TransformVector({0.0f, 0.0f, 1.0f}), {2.0f, 0.0f, 0.0f}, "TransformVector");
    ExpectNear(c.parent.InverseTransformDirection({1.0f, 0.0f, 0.0f}), {0.0f, 0.0f, 1.0f},
               "InverseTransformDirection");
    // Rotation and scale undone, no translation.
    ExpectNear(c.parent.InverseTransformVector({2.0f, 0.0f, 0.0f}), {0.0f, 0.0f, 1.0f},
               "InverseTransformVector");

    // Unequal values on the three axes, so that swapped or mirrored axes would not pass the round
    // trip through both levels.
    const engine::Vec3 local{0.3f, -1.2f, 4.0f};
    ExpectNear(c.child.InverseTransformPoint(c.child.TransformPoint(local)), local, "point round trip");
    ExpectNear(c.child.InverseTransformVector(c.child.TransformVector(local)), local, "vector round trip");
}

TEST(NodeTransform, WorldSettersAndReparentingKeepTheWorldPose)
{
    Chain c;
    // The value is in world space, so the setter has to undo the parent's transform to find the
    // matching local position.
    c.child.SetPosition({0.0f, 0.0f, 0.0f});
    ExpectNear(c.child.Position(), {0.0f, 0.0f, 0.0f}, "SetPosition");
    c.child.SetRotation(engine::Quat::FromYaw(30.0f));
    EXPECT_NEAR(c.child.Yaw(), 30.0f, 1e-3f);

    const engine::Vec3 before = c.child.Position();
    // By default the world pose is kept. The parent's factor of 2 no longer applies, so the
    // child's local scale has to become 2, and that value carries over to the check after the next
    // SetParent.
    c.child.SetParent(nullptr);
    ExpectNear(c.child.Position(), before, "kept world position");
    EXPECT_NEAR(c.child.Yaw(), 30.0f, 1e-3f);
    ExpectNear(c.child.LossyScale(), {2.0f, 2.0f, 2.0f}, "kept world scale");

    // With false the local values stay as they are and the world pose changes instead.
    c.child.SetParent(&c.parent, false);
    ExpectNear(c.child.LocalScale(), {2.0f, 2.0f, 2.0f}, "kept local values");
    // Looks from its own position towards -x. Yaw 90 faces +x, so the opposite direction is 270.
    c.child.LookAt(c.child.Position() + engine::Vec3{-1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(c.child.Yaw(), 270.0f, 1e-3f);
}

TEST(NodeHierarchy, RefusesCyclesAndFindsByPath)
{
    Chain c;
    engine::Node& grandchild = c.world.CreateNode("Hand", &c.child);
    engine::LogCapture capture;
    // Would close the loop Parent, Child, Hand, Parent. The call is refused with an error and the
    // hierarchy stays as it was.
    c.parent.SetParent(&grandchild);
    EXPECT_EQ(capture.Texts(engine::LogLevel::Error),
              std::vector<std::string>{"Cannot make node 'Hand' the parent of its ancestor 'Parent'"});
    EXPECT_EQ(c.parent.Parent(), nullptr);
    // A path given to a node starts below that node; the world's FindByPath starts with the name
    // of a root.
    EXPECT_EQ(c.parent.Find("Child/Hand"), &grandchild);
    EXPECT_EQ(c.parent.Find("Child/Foot"), nullptr);
    EXPECT_EQ(c.world.FindByPath("Parent/Child/Hand"), &grandchild);
    // IsChildOf accepts a deeper descendant, not just a direct child.
    EXPECT_TRUE(grandchild.IsChildOf(c.parent));
}

TEST(NodeSearch, TagsNamesAndLayers)
{
    engine::World world;
    engine::Node& a = world.CreateNode("Guard");
    engine::Node& b = world.CreateNode("Guard");
    engine::Node& player = world.CreateNode("Hero");
    a.SetTag("Enemy");
    b.SetTag("Enemy");
    player.SetTag("Player");
    EXPECT_EQ(world.FindWithTag("Player"), &player);
    // Several matches come back in creation order.
    EXPECT_EQ(world.FindAllWithTag("Enemy"), (std::vector<engine::Node*>{&a, &b}));
    // Inactive nodes drop out of the name and tag searches, so the second Guard is now the one
    // found.
    a.SetActive(false);
    EXPECT_EQ(world.FindByName("Guard"), &b);
    EXPECT_EQ(world.FindAllWithTag("Enemy"), std::vector<engine::Node*>{&b});

    EXPECT_EQ(world.LayerName(0), "Default");
    EXPECT_EQ(world.LayerFromName("IgnoreRaycast"), 2);
    world.SetLayerName(10, "Player");
    player.SetLayer(10);
    // The layer is a bit position in a mask: layer 10 gives 1024.
    EXPECT_EQ(player.LayerBit(), 1u << 10);
    EXPECT_EQ(world.LayerFromName("Player"), 10);
    // An unknown name gives -1, which is no valid layer.
    EXPECT_EQ(world.LayerFromName("Nope"), -1);

    engine::LogCapture capture;
    // One past the highest layer, 31. The refused call leaves layer 10 set.
    player.SetLayer(32);
    EXPECT_EQ(player.Layer(), 10);
    EXPECT_EQ(capture.Texts(engine::LogLevel::Error),
              std::vector<std::string>{"Layer 32 of node 'Hero' is out of range 0..31"});
}

}  // namespace

namespace
{

// Turns the changed nodes into names in log order. The pointers are read at once, so the nodes
// must still be alive.
std::vector<std::string> Names(const engine::World::NodeChanges& a_changes)
{
    std::vector<std::string> names;
    for (const engine::Node* node : a_changes.nodes)
    {
        names.push_back(node->Name());
    }
    return names;
}

}  // namespace

TEST(NodeChangeLog, EveryPlacementChangeIsLoggedOncePerRead)
{
    struct Case
    {
        const char* label;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing. The second node is needed only where the parent changes.
        void (*change)(engine::Node& a_node, engine::Node& a_other);
    };
    const Case cases[] = {
        {"local position", [](engine::Node& a_n, engine::Node&) { a_n.SetLocalPosition({1, 2, 3}); }},
        {"local rotation", [](engine::Node& a_n, engine::Node&) { a_n.SetLocalRotation(engine::Quat::FromYaw(30)); }},
        {"local scale", [](engine::Node& a_n, engine::Node&) { a_n.SetLocalScale({2, 2, 2}); }},
        {"world position", [](engine::Node& a_n, engine::Node&) { a_n.SetPosition({1, 0, 0}); }},
        {"world rotation", [](engine::Node& a_n, engine::Node&) { a_n.SetRotation(engine::Quat::FromYaw(10)); }},
        {"translate", [](engine::Node& a_n, engine::Node&) { a_n.Translate({0, 1, 0}); }},
        {"look at", [](engine::Node& a_n, engine::Node&) { a_n.LookAt({5, 0, 5}); }},
        {"parent", [](engine::Node& a_n, engine::Node& a_o) { a_n.SetParent(&a_o, false); }},
        {"layer", [](engine::Node& a_n, engine::Node&) { a_n.SetLayer(4); }},
    };
    for (const Case& c : cases)
    {
        // A fresh world for each case, so that no change from an earlier case is in the log.
        engine::World world;
        engine::Node& node = world.CreateNode("Node");
        engine::Node& other = world.CreateNode("Other");
        engine::World::NodeChangeCursor cursor;
        // The first read also brings the cursor up to date, which is why the second read right
        // after it is complete and empty.
        EXPECT_FALSE(world.ReadNodeChanges(cursor).complete) << c.label << ": a new cursor must resync";
        const engine::World::NodeChanges none = world.ReadNodeChanges(cursor);
        EXPECT_TRUE(none.complete) << c.label;
        EXPECT_TRUE(none.nodes.empty()) << c.label;
        c.change(node, other);
        c.change(node, other);  // twice: logged once
        const engine::World::NodeChanges changes = world.ReadNodeChanges(cursor);
        EXPECT_TRUE(changes.complete) << c.label;
        // Only the node that was placed is logged; in the parent case the new parent is not.
        EXPECT_EQ(Names(changes), std::vector<std::string>{"Node"}) << c.label;
    }
}

TEST(NodeChangeLog, EachReaderSeesWhatChangedSinceItsOwnReadUntilTheLogIsCleared)
{
    engine::World world;
    engine::Node& a = world.CreateNode("A");
    engine::Node& b = world.CreateNode("B");
    engine::World::NodeChangeCursor first;
    engine::World::NodeChangeCursor second;
    // Brings both cursors up to date, so that the changes below are the first ones either can
    // report.
    world.ReadNodeChanges(first);
    world.ReadNodeChanges(second);

    a.SetPosition({1, 0, 0});
    EXPECT_EQ(Names(world.ReadNodeChanges(first)), std::vector<std::string>{"A"});
    // A changes again after the first reader read: both readers must still see it.
    a.SetPosition({2, 0, 0});
    b.SetPosition({1, 0, 0});
    EXPECT_EQ(Names(world.ReadNodeChanges(first)), (std::vector<std::string>{"A", "B"}));
    // The second reader has not read since before A's first change, so its range covers both
    // changes of A. The checks ask only that A comes first and B is present, not for an exact
    // list.
    const std::vector<std::string> seen = Names(world.ReadNodeChanges(second));
    EXPECT_EQ(seen.front(), "A");
    EXPECT_NE(std::find(seen.begin(), seen.end(), "B"), seen.end());
    // Reading moved the first cursor forward, so the same changes are not reported to it again.
    EXPECT_TRUE(world.ReadNodeChanges(first).nodes.empty());

    // The end of a frame clears the log: every reader resyncs once, then follows again.
    world.Step(0.01f);
    EXPECT_FALSE(world.ReadNodeChanges(first).complete);
    // The incomplete read above has already resynced this cursor, so the next change is reported
    // normally.
    b.SetLayer(3);
    EXPECT_EQ(Names(world.ReadNodeChanges(first)), std::vector<std::string>{"B"});

    // So does freeing a node, which the log may hold (a scene load frees them at once).
    world.ReadNodeChanges(second);
    // Replaces the nodes of the world, so the references a and b must not be used from here on.
    ASSERT_TRUE(world.LoadSceneFromText(R"({"nodes": [{"name": "C"}]})", "t.json"));
    EXPECT_FALSE(world.ReadNodeChanges(second).complete);
}
