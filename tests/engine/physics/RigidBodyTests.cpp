// Rigid bodies and joints: gravity and node write-back, teleport by code, kinematic bodies,
// forces, joints keeping their relative pose, and teardown in either order.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/core/Log.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsComponents.h"
#include "tests/engine/physics/PhysicsTestScene.h"

namespace engine::test
{
namespace
{

// Runs rigid bodies and joints through the world's frame loop and checks the poses and velocities
// that come back to the nodes. AddCrate puts a 1 m box and its body on one node, and Steps
// advances the world by the scene's physics delta, so its count is a count of physics steps. Most
// tests change a node, body or joint between steps and check what the following ones make of it.
// The last two cover physics components made before their physics world and components loaded from
// a scene file.
RigidBody& AddCrate(PhysicsScene& a_scene, const std::string& a_name, const Vec3& a_position)
{
    auto& box = a_scene.AddBox(a_name, a_position, {1, 1, 1});
    return box.GetNode().AddComponent<RigidBody>();
}

void Steps(PhysicsScene& a_scene, int a_count)
{
    for (int i = 0; i < a_count; ++i)
    {
        a_scene.world.Step(0.02f);
    }
}

TEST(RigidBody, FallsRestsAndWritesItsNode)
{
    PhysicsScene scene;
    scene.AddGround();
    RigidBody& crate = AddCrate(scene, "Crate", {0, 3, 0});
    scene.world.Step(0.02f);
    // A single step must already show in both places: the body's velocity and the node it writes
    // back to.
    EXPECT_LT(crate.GetNode().Position().y, 3.0f);
    EXPECT_LT(crate.Velocity().y, 0.0f);
    // 150 steps are 3 s, enough to fall from y = 3 and come to rest with the centre at 0.5, half
    // the crate's height above the ground.
    Steps(scene, 150);
    EXPECT_NEAR(crate.GetNode().Position().y, 0.5f, 0.02f);
    EXPECT_NEAR(crate.Velocity().Length(), 0.0f, 0.05f);
}

TEST(RigidBody, AShapeSwitchedOnLaterDoesNotMoveTheNode)
{
    // A kinematic bone whose off-centre collider is switched on as it becomes dynamic (a ragdoll
    // taking over), for a node that has not moved since the last step.
    PhysicsScene scene;
    Node& bone = scene.world.CreateNode("Bone");
    bone.SetPosition({1, 2, 3});
    bone.SetRotation(Quat::Euler(30, 40, 0));
    auto& collider = bone.AddComponent<BoxCollider>();
    collider.SetSize({0.2f, 0.6f, 0.2f});
    collider.SetCenter({0, 0.3f, 0});
    // The body starts out without an enabled shape, and the two steps below run in that state
    // before the shape arrives.
    collider.SetEnabled(false);
    auto& body = bone.AddComponent<RigidBody>();
    body.SetKinematic(true);
    body.SetUseGravity(false);
    Steps(scene, 2);
    body.SetKinematic(false);
    collider.SetEnabled(true);
    Steps(scene, 2);
    // The shape's centre lies 0.3 from the node along a tilted axis. If that offset were not taken
    // into account when the shape is switched on, the node would jump by it; gravity is off, so
    // falling cannot explain a difference.
    EXPECT_LT(Distance(bone.Position(), {1, 2, 3}), 1e-4f);
}

TEST(RigidBody, CentreOffsetAndParentedNodes)
{
    // The body's centre is its collider's centre; the node keeps the offset when written back.
    PhysicsScene scene;
    scene.AddGround();
    Node& parent = scene.AddNode("Parent", {5, 0, 0});
    Node& node = scene.world.CreateNode("Child", &parent);
    // World height 3, as the parent is at y = 0; the parent's x = 5 is there to tell world from
    // local coordinates.
    node.SetLocalPosition({0, 3, 0});
    auto& box = node.AddComponent<BoxCollider>();
    box.SetCenter({0, 0.5f, 0});
    node.AddComponent<RigidBody>();
    Steps(scene, 150);
    EXPECT_NEAR(node.Position().y, 0.0f, 0.02f);  // box bottom on the ground at the node
    // Writing the world position back as a local one would add the parent's offset again and give
    // x = 10.
    EXPECT_NEAR(node.Position().x, 5.0f, 1e-3f);
}

TEST(RigidBody, ShapeFromAChildNode)
{
    // A body whose collider sits on a turned child: it rests on that collider, and the child
    // keeps its local pose; a second collider it carries does not collide with it.
    PhysicsScene scene;
    scene.AddGround();
    Node& root = scene.AddNode("Root", {0, 3, 0});
    RigidBody& body = root.AddComponent<RigidBody>();
    Node& child = scene.world.CreateNode("Shape", &root);
    child.SetLocalPosition({0, 1, 0});
    child.SetLocalRotation(Quat::FromYaw(90));
    // Turned by 90 degrees, the 4 m side runs along z, from -2 to 2.
    child.AddComponent<BoxCollider>().SetSize({4, 1, 1});
    Node& extra = scene.world.CreateNode("Extra", &root);
    extra.SetLocalPosition({0, 1, 0});  // overlapping the shape
    // The sphere reaches 0.6 below the shared centre, the box only 0.5. The height of 0.5 expected
    // below therefore means that the box, not this sphere, carries the body.
    extra.AddComponent<SphereCollider>().SetRadius(0.6f);
    Steps(scene, 150);
    EXPECT_NEAR(child.Position().y, 0.5f, 0.02f);
    // The root has no collider of its own, so it ends up below the ground surface, 1 m under the
    // child that rests on it.
    EXPECT_NEAR(root.Position().y, -0.5f, 0.02f);
    EXPECT_NEAR(child.LocalPosition().y, 1.0f, 1e-4f);
    // The absolute value accepts a turn to either side; what counts is that the child's right axis
    // still lies along z.
    EXPECT_GT(std::fabs(Dot(child.Right(), Vec3::Forward())), 0.999f) << "still turned";
    RaycastHit hit;
    // At z = 1.9 the ray meets the box only if it is still turned: unturned it would reach z =
    // 0.5, and the ray would hit the ground.
    ASSERT_TRUE(scene.physics.Raycast({0, 5, 1.9f}, {0, -1, 0}, hit));
    EXPECT_EQ(scene.NameOf(hit), "Shape");
    EXPECT_EQ(hit.body, &body);
    EXPECT_NEAR(body.Velocity().Length(), 0.0f, 0.05f);
}

TEST(RigidBody, NodeMovedByCodeTeleportsTheBodyKeepingVelocity)
{
    PhysicsScene scene;
    RigidBody& crate = AddCrate(scene, "Crate", {0, 0, 0});
    crate.SetUseGravity(false);
    crate.SetVelocity({1, 0, 0});
    scene.world.Step(0.02f);
    crate.GetNode().SetPosition({10, 0, 0});
    scene.world.Step(0.02f);
    // The teleport to 10 plus one step at 1 m/s: 10 + 1 * 0.02 = 10.02. A body that ignored the
    // node would have written back about 0.04.
    EXPECT_NEAR(crate.GetNode().Position().x, 10.02f, 1e-3f);
    EXPECT_NEAR(crate.Velocity().x, 1.0f, 1e-3f);
    // Queries see the teleported body before any step.
    crate.GetNode().SetPosition({20, 0, 0});
    RaycastHit hit;
    // The crate was last simulated near x = 10, so a ray down at x = 20 finds it only if the query
    // applies the node's new position itself.
    ASSERT_TRUE(scene.physics.Raycast({20, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.body, &crate);
}

TEST(RigidBody, ForceModes)
{
    struct Case
    {
        EForceMode mode;
        float expectedVelocity;  // after one step of 0.02 s, mass 2, value 10
    };
    // Force and Impulse divide by the mass, and Force and Acceleration act over the step. With
    // value 10 this gives 0.1, 0.2, 5 and 10 m/s.
    for (const Case c :
         {Case{EForceMode::Force, 10.0f / 2.0f * 0.02f}, Case{EForceMode::Acceleration, 10.0f * 0.02f},
          Case{EForceMode::Impulse, 10.0f / 2.0f}, Case{EForceMode::VelocityChange, 10.0f}})
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        PhysicsScene scene;
        RigidBody& crate = AddCrate(scene, "Crate", {0, 0, 0});
        crate.SetMass(2.0f);
        crate.SetUseGravity(false);
        // Any damping would pull the velocity below these values, most visibly in the second step.
        crate.SetDrag(0.0f);
        crate.AddForce({10, 0, 0}, c.mode);
        scene.world.Step(0.02f);
        EXPECT_NEAR(crate.Velocity().x, c.expectedVelocity, 1e-3f);
        // No force is added before this step, so a force that was kept instead of cleared would
        // double the velocity.
        scene.world.Step(0.02f);
        EXPECT_NEAR(crate.Velocity().x, c.expectedVelocity, 1e-3f) << "applied once";
    }
}

TEST(RigidBody, ForceAtAPointTurnsTheBody)
{
    PhysicsScene scene;
    RigidBody& crate = AddCrate(scene, "Crate", {0, 0, 0});
    crate.SetUseGravity(false);
    // The lever arm of 0.5 along x and the impulse of 10 along z give an angular impulse of 5
    // about y. The linear part is the same as for a push at the centre: 10 / 1 = 10 m/s with the
    // default mass.
    crate.AddForceAtPosition({0, 0, 10}, {0.5f, 0, 0}, EForceMode::Impulse);
    scene.world.Step(0.02f);
    EXPECT_GT(std::fabs(crate.AngularVelocity().y), 1.0f);
    EXPECT_NEAR(crate.Velocity().z, 10.0f, 1e-3f);
}

TEST(RigidBody, KinematicBodyFollowsItsNodeAndPushes)
{
    PhysicsScene scene;
    RigidBody& pusher = AddCrate(scene, "Pusher", {0, 0, 0});
    pusher.SetKinematic(true);
    RigidBody& ball = AddCrate(scene, "Pushed", {1.2f, 0, 0});
    ball.SetUseGravity(false);
    for (int i = 0; i < 25; ++i)
    {
        // The faces start 0.2 apart, at 0.5 and 0.7, so the pusher makes contact after 5 of its 25
        // moves of 0.04.
        pusher.GetNode().Translate({0.04f, 0, 0});
        scene.world.Step(0.02f);
    }
    EXPECT_NEAR(pusher.GetNode().Position().x, 1.0f, 1e-4f) << "not moved by the simulation";
    // The pusher ends at x = 1 with its face at 1.5, which puts the other crate's centre near 2.0;
    // 1.9 leaves room for slight penetration.
    EXPECT_GT(ball.GetNode().Position().x, 1.9f) << "pushed ahead";
    // The velocity is derived from the node's movement: 0.04 m in 0.02 s is 2 m/s.
    EXPECT_NEAR(pusher.Velocity().x, 2.0f, 0.05f);
}

TEST(RigidBody, SwitchingKinematicAndRemovingTheBody)
{
    PhysicsScene scene;
    scene.AddGround();
    RigidBody& crate = AddCrate(scene, "Crate", {0, 3, 0});
    crate.SetKinematic(true);
    Steps(scene, 10);
    // Compared exactly, since a kinematic body must not write even a rounding error back to its
    // node.
    EXPECT_EQ(crate.GetNode().Position().y, 3.0f) << "kinematic: held by its node";
    crate.SetKinematic(false);
    Steps(scene, 10);
    // The height reached after 10 steps of falling; the remaining checks measure against it.
    const float falling = crate.GetNode().Position().y;
    EXPECT_LT(falling, 2.9f);
    crate.SetKinematic(true);
    Steps(scene, 10);
    EXPECT_EQ(crate.GetNode().Position().y, falling) << "stops where it was";
    // Without its body the collider stays, as a static one at the node.
    crate.Destroy();
    // Destruction takes effect at the end of a frame, so a step is needed before the query. The
    // crate reference must not be used after it, which is why the last check finds the node by
    // name.
    scene.world.Step(0.02f);
    RaycastHit hit;
    ASSERT_TRUE(scene.physics.Raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(scene.NameOf(hit), "Crate");
    EXPECT_EQ(hit.body, nullptr);
    // The top of the crate is at falling + 0.5, so a ray from y = 10 travels 10 - falling - 0.5.
    EXPECT_NEAR(hit.distance, 10.0f - falling - 0.5f, 1e-3f);
    Steps(scene, 10);
    EXPECT_EQ(scene.world.FindByName("Crate")->Position().y, falling);
}

TEST(RigidBody, RejectsNonPositiveMass)
{
    PhysicsScene scene;
    RigidBody& crate = AddCrate(scene, "Crate", {0, 0, 0});
    LogCapture log;
    crate.SetMass(0.0f);
    EXPECT_EQ(log.Texts(LogLevel::Error),
              std::vector<std::string>{"RigidBody on 'Crate': mass must be positive, got 0"});
    // The rejected value must leave the previous mass, here the default of 1, in place.
    EXPECT_EQ(crate.Mass(), 1.0f);
}

TEST(Joint, FixedJointKeepsTheRelativePoseItWasConnectedIn)
{
    PhysicsScene scene;
    RigidBody& anchor = AddCrate(scene, "Anchor", {0, 5, 0});
    anchor.SetKinematic(true);
    RigidBody& hanging = AddCrate(scene, "Hanging", {2, 5, 0});
    auto& joint = hanging.GetNode().AddComponent<Joint>();
    joint.SetKind(EJointKind::Fixed);
    EXPECT_FALSE(joint.IsConnected()) << "no connected body: nothing";
    Steps(scene, 10);
    EXPECT_LT(hanging.GetNode().Position().y, 5.0f) << "falls while unconnected";
    // Taken after the fall, so the pose at connection differs from the one at creation; a joint
    // that had remembered the earlier pose would pull the crate back up.
    const Vec3 offset = hanging.GetNode().Position() - anchor.GetNode().Position();
    joint.SetConnectedBody(&anchor);
    EXPECT_TRUE(joint.IsConnected());
    Steps(scene, 50);
    const Vec3 now = hanging.GetNode().Position() - anchor.GetNode().Position();
    EXPECT_LT(Distance(now, offset), 0.02f) << "held where it was, not snapped";
    joint.SetConnectedBody(nullptr);
    Steps(scene, 10);
    EXPECT_FALSE(joint.IsConnected());
    // anchor.y + offset.y is the height at which the joint held the crate; once released it must
    // drop more than 0.1 below that.
    EXPECT_LT(hanging.GetNode().Position().y, anchor.GetNode().Position().y + offset.y - 0.1f);
}

TEST(Joint, PointAndConeTwistJointsHang)
{
    for (const EJointKind kind : {EJointKind::Point, EJointKind::ConeTwist})
    {
        SCOPED_TRACE(static_cast<int>(kind));
        PhysicsScene scene;
        RigidBody& anchor = AddCrate(scene, "Anchor", {0, 5, 0});
        anchor.SetKinematic(true);
        RigidBody& bob = AddCrate(scene, "Bob", {0, 3.5f, 0});
        auto& joint = bob.GetNode().AddComponent<Joint>();
        joint.SetKind(kind);
        // In the bob's own space, so the pivot is at y = 3.5 + 0.75 = 4.25, halfway between the
        // bob's top at 4.0 and the anchor's underside at 4.5.
        joint.SetAnchor({0, 0.75f, 0});  // between the two boxes
        joint.SetAxis({0, 1, 0});
        joint.SetConnectedBody(&anchor);
        Steps(scene, 100);
        // A bob that was not held would have fallen freely for the whole 2 s.
        EXPECT_NEAR(bob.GetNode().Position().y, 3.5f, 0.05f);
        EXPECT_TRUE(joint.IsConnected());
        // Destroying the connected body drops the joint.
        anchor.GetNode().Destroy();
        // The anchor goes at the end of the first of these frames, and the others give the bob
        // time to fall the 0.2 m checked below.
        Steps(scene, 20);
        EXPECT_FALSE(joint.IsConnected());
        EXPECT_LT(bob.GetNode().Position().y, 3.3f);
    }
}

TEST(PhysicsWorld, AdoptsComponentsAndTearsDownInEitherOrder)
{
    // Physics components made before the physics world take part once it exists; destroying
    // the physics world first leaves them inert; destroying the World first is also clean.
    World world;
    Node& floor = world.CreateNode("Floor");
    floor.AddComponent<BoxCollider>().SetSize({10, 1, 10});
    Node& crate = world.CreateNode("Crate");
    crate.SetPosition({0, 3, 0});
    crate.AddComponent<BoxCollider>();
    auto& body = crate.AddComponent<RigidBody>();
    Node& other = world.CreateNode("Other");
    other.SetPosition({0, 5, 0});
    other.AddComponent<RigidBody>();
    // Made with no physics world present, so the joint can be connected only when one adopts both
    // bodies.
    crate.AddComponent<Joint>().SetConnectedBody(other.GetComponent<RigidBody>());
    {
        PhysicsWorld physics(world);
        // Floor and Crate have colliders; Crate and Other have bodies. Other has no shape and must
        // be counted all the same.
        EXPECT_EQ(physics.ColliderCount(), 2u);
        EXPECT_EQ(physics.BodyCount(), 2u);
        EXPECT_EQ(physics.JointCount(), 1u);
        EXPECT_TRUE(crate.GetComponent<Joint>()->IsConnected());
        world.Step(0.02f);
        EXPECT_LT(crate.Position().y, 3.0f);
        LogCapture log;
        // Created while the first is still active; it must report the clash and leave the first in
        // charge.
        PhysicsWorld second(world);
        EXPECT_EQ(log.Texts(LogLevel::Error),
                  std::vector<std::string>{
                      "PhysicsWorld: this World already has a physics world; the new one does nothing"});
    }
    // The end of the block destroyed the physics world, and the World must no longer refer to it.
    EXPECT_EQ(PhysicsWorld::Of(world), nullptr);
    const Vec3 before = crate.Position();
    world.Step(0.02f);
    EXPECT_EQ(crate.Position(), before) << "no physics any more";
    // There is no expectation here: the call itself is the check, as the body must accept a setter
    // when no physics world is left.
    body.SetVelocity({1, 0, 0});

    auto late = std::make_unique<World>();
    auto physics = std::make_unique<PhysicsWorld>(*late);
    Node& n = late->CreateNode("N");
    n.AddComponent<SphereCollider>();
    n.AddComponent<RigidBody>();
    late->Step(0.02f);
    physics.reset();  // physics first
    // The World now destroys a collider and a body whose physics world is already gone, so their
    // teardown must not reach for it.
    late.reset();
}

}  // namespace
}  // namespace engine::test

namespace engine::test
{
namespace
{

TEST(PhysicsComponents, SceneFilesCreateCollidersBodiesAndControllers)
{
    // Has to run before LoadScene, which must turn the type names in the file into components.
    RegisterPhysicsComponents();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvo_physics_scene_test";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "level.json";
    {
        // The enclosing block closes the stream, so the text is completely written before
        // LoadScene opens the file.
        std::ofstream out(file);
        out << R"({"nodes": [
            {"name": "Wall", "position": [0, 0, 5], "layer": 9,
             "components": [{"type": "BoxCollider", "fields": {"m_size": [4, 2, 1], "m_center": [0, 1, 0]}}]},
            {"name": "Zone", "position": [0, 0, 2],
             "components": [{"type": "SphereCollider", "fields": {"m_radius": 0.75, "m_isTrigger": true}}]},
            {"name": "Crate", "position": [3, 1, 0],
             "components": [{"type": "CapsuleCollider", "fields": {"m_radius": 0.25, "m_height": 1.5}},
                            {"type": "RigidBody", "fields": {"m_mass": 4, "m_isKinematic": true}}]},
            {"name": "Player", "components": [{"type": "CapsuleController",
                 "fields": {"m_stepOffset": 0.4, "m_slopeLimit": 50, "m_skinWidth": 0.01}}]}
        ]})";
    }
    PhysicsScene scene;
    ASSERT_TRUE(scene.world.LoadScene(file));
    std::filesystem::remove_all(dir);
    RaycastHit hit;
    // The mask selects layer 9, which is Wall's. Its centre is at z = 5 with depth 1, so the face
    // is at 4.5.
    ASSERT_TRUE(scene.physics.Raycast({0, 1, 0}, {0, 0, 1}, hit, 100, 1u << 9));
    EXPECT_EQ(scene.NameOf(hit), "Wall");
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    // The wall is 2 high and centred at y = 1, so it spans 0 to 2 and a ray at 2.5 passes over it.
    EXPECT_FALSE(scene.physics.Raycast({0, 2.5f, 0}, {0, 0, 1}, hit, 100, 1u << 9))
        << "centre offset: top at 2";
    ASSERT_TRUE(scene.physics.Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, k_allLayers, EQueryTriggers::Collide));
    EXPECT_EQ(scene.NameOf(hit), "Zone");
    EXPECT_TRUE(hit.collider->IsTrigger());
    Node* crate = scene.world.FindByName("Crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_TRUE(crate->GetComponent<RigidBody>()->IsKinematic());
    EXPECT_EQ(crate->GetComponent<RigidBody>()->Mass(), 4.0f);
    ASSERT_TRUE(scene.physics.Raycast({3, 5, 0}, {0, -1, 0}, hit));
    // The capsule's height includes its round ends: the top is at 1 + 1.5 / 2 = 1.75, and 5 - 1.75
    // = 3.25. If the ends came on top of the height, the distance would be 3.0.
    EXPECT_NEAR(hit.distance, 3.25f, 5e-3f);
    auto* controller = scene.world.FindByName("Player")->GetComponent<CapsuleController>();
    EXPECT_EQ(controller->StepOffset(), 0.4f);
    EXPECT_EQ(controller->SlopeLimit(), 50.0f);
    EXPECT_EQ(controller->SkinWidth(), 0.01f);
}

}  // namespace
}  // namespace engine::test
