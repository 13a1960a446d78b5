// Ray, line and sphere casts and sphere overlaps: layer masks, triggers, casts that start inside
// shapes, one-sided meshes and the order of results.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Log.h"
#include "tests/engine/physics/PhysicsTestScene.h"

namespace engine::test
{
namespace
{

// Checks which collider a ray, line, sphere cast or sphere overlap reports, and how far away. Most
// tests use QueryScene, whose boxes stand on the +z axis with near faces at 1.5, 4.5, 7.5 and
// 10.5, so an expected ray distance is a face position minus the start. Two tables drive the
// single-hit cases, and the later tests change colliders, nodes or world settings between queries.
// No test here steps the world, so a query has to pick up by itself whatever the setters changed
// before it.
constexpr int k_obstacleLayer = 9;

// Along +z from the origin: a trigger, a box, an obstacle-layer box, an IgnoreRaycast box; a
// one-sided floor mesh below.
struct QueryScene : PhysicsScene
{
    // The boxes reach down to y = -0.5 only, so the floor mesh at y = -1, 3 m wide to each side,
    // stays clear of them and of rays along the axis.
    QueryScene()
    {
        AddBox("Trigger", {0, 0, 2}, {1, 1, 1}, 0, true);
        AddBox("Box", {0, 0, 5}, {1, 1, 1});
        AddBox("Obstacle", {0, 0, 8}, {1, 1, 1}, k_obstacleLayer);
        AddBox("Ignored", {0, 0, 11}, {1, 1, 1}, k_ignoreRaycastLayer);
        AddFloorMesh("Floor", {0, -1, 0}, 3);
    }
};

struct RayCase
{
    const char* label;
    Vec3 origin;
    Vec3 direction;
    float maxDistance;
    std::uint32_t mask;
    EQueryTriggers triggers;
    const char* expected;  // "" for no hit
    // Metres from the origin, whatever the length of direction; compared only on a hit, so no-hit
    // rows leave it 0.
    float distance;
};

TEST(PhysicsQueries, RaycastTable)
{
    // Each distance is the near face minus the start. From z = 5, inside Box, the next face is
    // Obstacle's at 7.5, giving 2.5; from 4.5, on Box's face, it gives 3.0. The second row passes
    // a direction of length 3 and still expects 4.5, so lengths must not scale the result. The 1.4
    // m ray ends 0.1 short of the trigger at 1.5. The upward ray from y = -2 is 1.5 m long, so it
    // crosses the floor at y = -1 and must pass through its back.
    const RayCase cases[] = {
        {"world default hits the trigger",
         {0, 0, 0},
         {0, 0, 1},
         100,
         k_defaultRaycastLayers,
         EQueryTriggers::UseWorldDefault,
         "Trigger",
         1.5f},
        {"ignoring triggers",
         {0, 0, 0},
         {0, 0, 3},
         100,
         k_defaultRaycastLayers,
         EQueryTriggers::Ignore,
         "Box",
         4.5f},
        {"obstacle layer only",
         {0, 0, 0},
         {0, 0, 1},
         100,
         1u << k_obstacleLayer,
         EQueryTriggers::Collide,
         "Obstacle",
         7.5f},
        {"default mask skips IgnoreRaycast",
         {0, 0, 9},
         {0, 0, 1},
         100,
         k_defaultRaycastLayers,
         EQueryTriggers::Ignore,
         "",
         0},
        {"all layers see IgnoreRaycast",
         {0, 0, 9},
         {0, 0, 1},
         100,
         k_allLayers,
         EQueryTriggers::Ignore,
         "Ignored",
         1.5f},
        {"starting inside a box skips it",
         {0, 0, 5},
         {0, 0, 1},
         100,
         k_allLayers,
         EQueryTriggers::Ignore,
         "Obstacle",
         2.5f},
        {"starting on a box face skips it",
         {0, 0, 4.5f},
         {0, 0, 1},
         100,
         k_allLayers,
         EQueryTriggers::Ignore,
         "Obstacle",
         3.0f},
        {"starting inside a trigger skips it",
         {0, 0, 2},
         {0, 0, 1},
         100,
         k_allLayers,
         EQueryTriggers::Collide,
         "Box",
         2.5f},
        {"mesh front face", {0, 0, 0}, {0, -1, 0}, 100, k_allLayers, EQueryTriggers::Ignore, "Floor", 1.0f},
        {"mesh back face is not hit",
         {0, -2, 0},
         {0, 1, 0},
         1.5f,
         k_allLayers,
         EQueryTriggers::Ignore,
         "",
         0},
        {"too short", {0, 0, 0}, {0, 0, 1}, 1.4f, k_allLayers, EQueryTriggers::Collide, "", 0},
        {"zero direction", {0, 0, 0}, {0, 0, 0}, 100, k_allLayers, EQueryTriggers::Collide, "", 0},
    };
    QueryScene scene;
    for (const RayCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Made anew for each row, so a result left by the row before cannot pass for this one's.
        RaycastHit hit;
        const bool found =
            scene.physics.Raycast(c.origin, c.direction, hit, c.maxDistance, c.mask, c.triggers);
        // The conditional yields a std::string, so names are compared by content and not by
        // pointer; a miss turns into the empty string the no-hit rows expect.
        EXPECT_EQ(found ? scene.NameOf(hit) : "", c.expected);
        if (found)
        {
            EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
            // The direction has to be normalised here: with the length 3 of the second row, the
            // expected point would land at z = 13.5 instead of 4.5.
            EXPECT_NEAR(Distance(hit.point, c.origin + c.direction.Normalized() * c.distance), 0.0f, 1e-3f);
            // Holds because each node in QueryScene carries a single collider; a node with two
            // could fail this although the hit is right.
            EXPECT_EQ(hit.collider, hit.node->GetComponent<Collider>());
        }
    }
}

TEST(PhysicsQueries, RaycastAllIsSortedAndNormalsFaceTheRay)
{
    QueryScene scene;
    const auto hits =
        scene.physics.RaycastAll({0, 0, 0}, {0, 0, 1}, 100, k_allLayers, EQueryTriggers::Collide);
    // Must stop the test on a mismatch: the loop runs to hits.size(), and a fifth hit would read
    // past the four-entry arrays. Four also means one hit per box, with no second hit where the
    // ray leaves it.
    ASSERT_EQ(hits.size(), 4u);
    const char* order[] = {"Trigger", "Box", "Obstacle", "Ignored"};
    const float distances[] = {1.5f, 4.5f, 7.5f, 10.5f};
    for (std::size_t i = 0; i < hits.size(); ++i)
    {
        EXPECT_EQ(scene.NameOf(hits[i]), order[i]);
        EXPECT_NEAR(hits[i].distance, distances[i], 1e-3f);
        // The ray enters each box through its -z face, so the normal points back against the ray.
        EXPECT_NEAR(hits[i].normal.z, -1.0f, 1e-4f);
    }
}

TEST(PhysicsQueries, EqualDistancesAreOrderedById)
{
    PhysicsScene scene;
    // Two spheres the ray meets at the same distance (mirror images about the ray).
    auto& first = scene.AddSphere("First", {0.3f, 0, 5}, 0.5f);
    auto& second = scene.AddSphere("Second", {-0.3f, 0, 5}, 0.5f);
    // Each sphere's centre is 0.3 off the ray and its radius is 0.5, so the ray enters sqrt(0.25 -
    // 0.09) = 0.4 before the centre, at 4.6 for both.
    const auto hits = scene.physics.RaycastAll({0, 0, 0}, {0, 0, 1});
    ASSERT_EQ(hits.size(), 2u);
    // Without a tie the distance alone would decide the order, and the check on ids below would
    // prove nothing.
    ASSERT_FLOAT_EQ(hits[0].distance, hits[1].distance);
    // Compares the ids instead of relying on creation order, so the check holds whichever sphere
    // has the lower one.
    EXPECT_EQ(hits[0].collider, first.Id() < second.Id() ? static_cast<Collider*>(&first) : &second);
}

TEST(PhysicsQueries, WorldDefaultForTriggers)
{
    QueryScene scene;
    RaycastHit hit;
    // Affects queries that leave the trigger choice to the world, as the next call does by
    // omitting the argument.
    scene.physics.SetQueriesHitTriggers(false);
    ASSERT_TRUE(scene.physics.Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(scene.NameOf(hit), "Box");
    ASSERT_TRUE(scene.physics.Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, k_allLayers, EQueryTriggers::Collide));
    EXPECT_EQ(scene.NameOf(hit), "Trigger") << "the query's own choice wins";
    // The 0.1 m probe lies wholly inside the trigger box, so an empty result shows that overlaps
    // follow the world default too.
    EXPECT_EQ(scene.physics.OverlapSphere({0, 0, 2}, 0.1f).size(), 0u);
}

TEST(PhysicsQueries, LinecastStopsAtItsEnd)
{
    QueryScene scene;
    RaycastHit hit;
    // Box's near face is at 4.5: this line ends 0.1 before it, the next one 0.1 behind it. Both
    // start at z = 3, past the trigger, which ends at 2.5.
    EXPECT_FALSE(scene.physics.Linecast({0, 0, 3}, {0, 0, 4.4f}, hit));
    ASSERT_TRUE(scene.physics.Linecast({0, 0, 3}, {0, 0, 4.6f}, hit));
    EXPECT_EQ(scene.NameOf(hit), "Box");
    EXPECT_NEAR(hit.distance, 1.5f, 1e-3f);
}

struct SphereCase
{
    const char* label;
    Vec3 origin;
    float radius;
    Vec3 direction;
    std::uint32_t mask;
    EQueryTriggers triggers;
    const char* expected;
    // How far the centre travels before the surface touches: near face minus radius minus start,
    // or 0 when the sphere already overlaps something.
    float distance;
};

TEST(PhysicsQueries, SphereCastTable)
{
    // With radius 0.25 the trigger is met after 1.5 - 0.25 = 1.25. A sphere that starts in overlap
    // reports that collider at distance 0, whereas a ray starting inside a shape skips it. At z =
    // 4.3 the sphere reaches 4.55, 0.05 into Box, so it hits although it moves sideways. Over the
    // floor at y = -1, a centre at -0.9 reaches down to -1.15 and overlaps, while one at -0.7
    // stops at -0.95 and slides past.
    const SphereCase cases[] = {
        {"clear start hits the trigger first",
         {0, 0, 0},
         0.25f,
         {0, 0, 1},
         k_allLayers,
         EQueryTriggers::Collide,
         "Trigger",
         1.25f},
        {"ignoring triggers", {0, 0, 0}, 0.25f, {0, 0, 1}, k_allLayers, EQueryTriggers::Ignore, "Box", 4.25f},
        {"layer mask",
         {0, 0, 0},
         0.25f,
         {0, 0, 1},
         1u << k_obstacleLayer,
         EQueryTriggers::Ignore,
         "Obstacle",
         7.25f},
        {"centre inside a box: distance 0",
         {0, 0, 5},
         0.25f,
         {0, 0, 1},
         k_allLayers,
         EQueryTriggers::Ignore,
         "Box",
         0.0f},
        {"overlapping a box face: distance 0",
         {0, 0, 4.3f},
         0.25f,
         {1, 0, 0},
         k_allLayers,
         EQueryTriggers::Ignore,
         "Box",
         0.0f},
        {"overlapping the mesh, moving along it: distance 0",
         {0, -0.9f, 0},
         0.25f,
         {1, 0, 0},
         k_allLayers,
         EQueryTriggers::Ignore,
         "Floor",
         0.0f},
        {"clear of the mesh, moving along it",
         {0, -0.7f, 0},
         0.25f,
         {1, 0, 0},
         k_allLayers,
         EQueryTriggers::Ignore,
         "",
         0.0f},
    };
    QueryScene scene;
    for (const SphereCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        RaycastHit hit;
        // The 20 m range exceeds the longest expected travel, 7.25, so the range never decides a
        // row.
        const bool found =
            scene.physics.SphereCast(c.origin, c.radius, c.direction, hit, 2.0f * 10.0f, c.mask, c.triggers);
        EXPECT_EQ(found ? scene.NameOf(hit) : "", c.expected);
        if (found)
        {
            EXPECT_NEAR(hit.distance, c.distance, 2e-3f);
        }
    }
}

TEST(PhysicsQueries, SphereCastStartingInOverlapReportsTheContact)
{
    QueryScene scene;
    RaycastHit hit;
    // The sphere moves along x while the contact expected below lies on Box's -z face, so point
    // and normal must come from the starting overlap and not from the direction of travel.
    ASSERT_TRUE(scene.physics.SphereCast({0, 0, 4.3f}, 0.25f, {1, 0, 0}, hit, 5, k_allLayers,
                                         EQueryTriggers::Ignore));
    // Compared exactly: a cast that starts in overlap has to report 0 itself, not a tiny sweep
    // length.
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-3f);    // on the box face
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);  // out of the box, towards the sphere
}

TEST(PhysicsQueries, SphereCastRejectsNonPositiveRadius)
{
    QueryScene scene;
    // Has to exist before the cast whose message it collects.
    LogCapture log;
    RaycastHit hit;
    // The trigger box lies ahead on this path, so false comes from the rejected radius and not
    // from empty space.
    EXPECT_FALSE(scene.physics.SphereCast({0, 0, 0}, 0.0f, {0, 0, 1}, hit));
    // Comparing the whole list also requires that the error is logged exactly once.
    EXPECT_EQ(log.Texts(LogLevel::Error),
              std::vector<std::string>{"PhysicsWorld: SphereCast radius must be positive, got 0"});
}

TEST(PhysicsQueries, OverlapSphereByIdWithMaskAndTriggers)
{
    PhysicsScene scene;
    auto& a = scene.AddBox("A", {0.6f, 0, 0}, {1, 1, 1});
    auto& trigger = scene.AddBox("T", {0, 0.6f, 0}, {1, 1, 1}, 0, true);
    auto& c = scene.AddSphere("C", {-0.6f, 0, 0}, 0.5f, k_obstacleLayer);
    scene.AddSphere("Far", {0, 0, 3}, 0.5f);
    scene.AddSphere("Gap", {0, 0, -0.901f}, 0.5f);  // 1 mm clear of the probe
    // A, T and C each come within 0.1 of the origin, well inside the 0.4 m probe, while Far stays
    // 2.5 away. The vectors are compared element by element, so the order is checked along with
    // the contents.
    const auto all = scene.physics.OverlapSphere({0, 0, 0}, 0.4f, k_allLayers, EQueryTriggers::Collide);
    EXPECT_EQ(all, (std::vector<Collider*>{&a, &trigger, &c}));
    EXPECT_EQ(scene.physics.OverlapSphere({0, 0, 0}, 0.4f, k_allLayers, EQueryTriggers::Ignore),
              (std::vector<Collider*>{&a, &c}));
    EXPECT_EQ(scene.physics.OverlapSphere({0, 0, 0}, 0.4f, 1u << k_obstacleLayer),
              (std::vector<Collider*>{&c}));
}

TEST(PhysicsQueries, QueriesSeeNodesMovedByCodeAndDisabledColliders)
{
    QueryScene scene;
    Node& box = *scene.world.FindByName("Box");
    RaycastHit hit;
    // Moves the front face from 4.5 to 3.0. No step follows, so the query has to read the new node
    // position itself.
    box.SetPosition({0, 0, 3.5f});
    ASSERT_TRUE(scene.physics.Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, k_allLayers, EQueryTriggers::Ignore));
    EXPECT_NEAR(hit.distance, 3.0f, 1e-3f);
    // A disabled collider must drop out of queries, which leaves Obstacle as the nearest solid
    // box.
    box.GetComponent<Collider>()->SetEnabled(false);
    ASSERT_TRUE(scene.physics.Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, k_allLayers, EQueryTriggers::Ignore));
    EXPECT_EQ(scene.NameOf(hit), "Obstacle");
    // Looks the component up by its concrete type this time; it has to be the same one that was
    // disabled through Collider, or the box would stay out of the next query.
    box.GetComponent<BoxCollider>()->SetEnabled(true);
    box.SetLocalScale({1, 1, 3});  // now 3 m deep: front face at 2.0
    ASSERT_TRUE(scene.physics.Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, k_allLayers, EQueryTriggers::Ignore));
    EXPECT_NEAR(hit.distance, 2.0f, 1e-3f);
}

// After a query has brought the physics world up to date, each kind of change must reach the
// next query, though later queries look again only at the colliders that changed or moved.
TEST(PhysicsQueries, QueriesSeeEveryKindOfChangeSinceTheLastQuery)
{
    constexpr int k_controllerLayer = 5;
    // All bits except bit 5, so a ray can pass the controller standing in front of the probe.
    constexpr std::uint32_t k_withoutController = k_allLayers & ~(1u << k_controllerLayer);
    // Along +z from the origin: a probe box held by a parent node, a box far behind it, and a
    // controller in front of both on its own layer.
    struct ChangeScene : PhysicsScene
    {
        // Members are initialised in declaration order, after the PhysicsScene base: holder must
        // come before probe, whose node is created beneath it.
        Node& holder = AddNode("Holder", {0, 0, 0});
        Node& mover = AddNode("Mover", {0, 0, 2});
        BoxCollider& probe = holder.GetWorld().CreateNode("Probe", &holder).AddComponent<BoxCollider>();
        BoxCollider& back = AddBox("Back", {0, 0, 20}, {1, 1, 1});
        // Feet at y = -1 put the capsule's centre at y = 0, so a ray along the axis meets it at
        // mid-height, at 2 - 0.5 = 1.5.
        CapsuleController& controller = AddController({0, -1, 2});
        ChangeScene()
        {
            probe.GetNode().SetLocalPosition({0, 0, 5});
            controller.GetNode().SetLayer(k_controllerLayer);
        }
    };
    struct Case
    {
        const char* label;
        // A plain function pointer, so the lambdas in the table may capture nothing and reach the
        // scene through the argument alone.
        void (*change)(ChangeScene& a_scene);
        std::uint32_t mask;
        const char* expected;
        float distance;
    };
    // The probe's front face starts at 4.5 and Back's at 19.5. Doubling the parent's z scale moves
    // the probe's centre to 10 and its half depth to 1, giving 9.0. Reparenting with false keeps
    // the local offset of 5, now from z = 2, so the face is at 7 - 0.5 = 6.5. A depth of 3 gives 5
    // - 1.5 = 3.5. Turning the parent swings the probe off the ray, leaving Back. The controller
    // at z = 2 gives 1.0 with radius 1, and 2.5 once its centre is at z = 3.
    const Case cases[] = {
        {"nothing", [](ChangeScene&) {}, k_withoutController, "Probe", 4.5f},
        {"parent moved", [](ChangeScene& a_s) { a_s.holder.SetPosition({0, 0, -2}); }, k_withoutController, "Probe",
         2.5f},
        {"parent turned", [](ChangeScene& a_s) { a_s.holder.SetRotation(Quat::FromYaw(90)); }, k_withoutController,
         "Back", 19.5f},
        {"parent scaled", [](ChangeScene& a_s) { a_s.holder.SetLocalScale({1, 1, 2}); }, k_withoutController, "Probe",
         9.0f},
        {"reparented", [](ChangeScene& a_s) { a_s.probe.GetNode().SetParent(&a_s.mover, false); },
         k_withoutController, "Probe", 6.5f},
        {"size", [](ChangeScene& a_s) { a_s.probe.SetSize({1, 1, 3}); }, k_withoutController, "Probe", 3.5f},
        {"centre", [](ChangeScene& a_s) { a_s.probe.SetCenter({0, 0, -1}); }, k_withoutController, "Probe", 3.5f},
        {"trigger", [](ChangeScene& a_s) { a_s.probe.SetTrigger(true); }, k_withoutController, "Back", 19.5f},
        {"layer", [](ChangeScene& a_s) { a_s.probe.GetNode().SetLayer(k_controllerLayer); }, k_withoutController,
         "Back", 19.5f},
        {"controller radius", [](ChangeScene& a_s) { a_s.controller.SetRadius(1.0f); }, k_allLayers, "Player", 1.0f},
        {"controller centre", [](ChangeScene& a_s) { a_s.controller.SetCenter({0, 1, 1}); }, k_allLayers, "Player",
         2.5f},
        {"controller hidden", [](ChangeScene& a_s) { a_s.controller.SetDetectCollisions(false); }, k_allLayers,
         "Probe", 4.5f},
        {"controller moved itself", [](ChangeScene& a_s) { a_s.controller.Move({0, 0, 1}); }, k_allLayers, "Player",
         2.5f},
    };
    for (const Case& c : cases)
    {
        // Each change alters the scene for good, so every case starts from a new one.
        ChangeScene scene;
        RaycastHit hit;
        // Brings the physics world up to date and leaves the next query to follow the changes.
        ASSERT_TRUE(scene.physics.Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, k_allLayers, EQueryTriggers::Ignore));
        // The controller must be the first hit before the change; otherwise the controller rows
        // could pass or fail for a reason unrelated to their change.
        ASSERT_EQ(scene.NameOf(hit), "Player") << c.label;
        c.change(scene);
        ASSERT_TRUE(scene.physics.Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, c.mask, EQueryTriggers::Ignore))
            << c.label;
        EXPECT_EQ(scene.NameOf(hit), c.expected) << c.label;
        EXPECT_NEAR(hit.distance, c.distance, 1e-2f) << c.label;
    }
}

// A floor box of a whole level: rays just above it used to pass through all but a few of its
// points (the cast the ray test used lost its way against supports hundreds of metres away).
TEST(PhysicsQueries, ShortRaysHitLargeBoxes)
{
    for (const float size : {1.0f, 100.0f, 1000.0f})
    {
        PhysicsScene scene;
        scene.AddBox("Floor", {0, -0.5f, 0}, {size, 1, size});
        int hits = 0;
        for (int i = 0; i < 50; ++i)
        {
            // Points spread over the top face (a tenth of its half size out at most).
            const float f = 0.1f * 0.5f * size * static_cast<float>(i) / 50.0f;
            RaycastHit hit;
            // The top face is at y = 0, so the 0.1 m ray starts 0.05 above it and ends 0.05 inside
            // the box. For the 1000 m box the points reach about x = 49; the factor -0.7 varies z
            // as well and keeps them off the diagonal.
            if (scene.physics.Raycast({f, 0.05f, -0.7f * f}, {0, -1, 0}, hit, 0.1f))
            {
                ++hits;
                EXPECT_NEAR(hit.distance, 0.05f, 1e-3f) << size;
                EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f) << size;
            }
        }
        // Misses are counted and not checked one by one, so a failure shows how many of the 50
        // points were lost.
        EXPECT_EQ(hits, 50) << "box of " << size << " m";
    }
}

TEST(PhysicsQueries, HitReportsTheBodyOfTheCollider)
{
    PhysicsScene scene;
    auto& box = scene.AddBox("Crate", {0, 0, 5}, {1, 1, 1});
    auto& body = box.GetNode().AddComponent<RigidBody>();
    body.SetUseGravity(false);
    RaycastHit hit;
    ASSERT_TRUE(scene.physics.Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider, &box);
    // The body was added after the collider, so the collider has to take up a body that arrives on
    // its node later.
    EXPECT_EQ(hit.body, &body);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
}

}  // namespace
}  // namespace engine::test
