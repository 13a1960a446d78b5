/*
 * Builds a World with its PhysicsWorld and fills it with named nodes carrying one collider each,
 * so a test can describe a scene in a few lines and identify a hit by node name. The collider
 * helpers go through AddNode for name, position and layer, then set the shape and return a
 * reference for further changes. Derived scenes may call them from member initialisers and
 * constructors, since this base is complete by then.
 */
#pragma once
// A World with a PhysicsWorld and helpers to place colliders, for the physics tests.

#include <memory>
#include <string>
#include <vector>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace engine::test
{

struct PhysicsScene
{
    World world;
    // Declared after world because it is built from it; members are destroyed in reverse, so the
    // physics world goes first.
    PhysicsWorld physics{world};

    // Fixes the physics step, so world.Step(0.02f) runs one step and Step(0.04f) two.
    PhysicsScene() { world.SetPhysicsDelta(0.02f); }

    Node& AddNode(const std::string& a_name, const Vec3& a_position, int a_layer = 0)
    {
        Node& node = world.CreateNode(a_name);
        node.SetPosition(a_position);
        node.SetLayer(a_layer);
        return node;
    }
    // a_size holds full edge lengths: size 1 at z = 5 gives faces at 4.5 and 5.5.
    BoxCollider& AddBox(const std::string& a_name, const Vec3& a_position, const Vec3& a_size,
                        int a_layer = 0, bool a_trigger = false)
    {
        auto& box = AddNode(a_name, a_position, a_layer).AddComponent<BoxCollider>();
        box.SetSize(a_size);
        box.SetTrigger(a_trigger);
        return box;
    }
    SphereCollider& AddSphere(const std::string& a_name, const Vec3& a_position, float a_radius,
                              int a_layer = 0, bool a_trigger = false)
    {
        auto& sphere = AddNode(a_name, a_position, a_layer).AddComponent<SphereCollider>();
        sphere.SetRadius(a_radius);
        sphere.SetTrigger(a_trigger);
        return sphere;
    }
    // A square of a_half metres around a_center at height a_center.y, front face up.
    MeshCollider& AddFloorMesh(const std::string& a_name, const Vec3& a_center, float a_half)
    {
        auto mesh = std::make_shared<TriangleMesh>();
        mesh->vertices = {
            {-a_half, 0, -a_half}, {-a_half, 0, a_half}, {a_half, 0, a_half}, {a_half, 0, -a_half}};
        // For both triangles (v1 - v0) x (v2 - v0) points to +y; swapping two indices of one would
        // turn its front face down.
        mesh->indices = {0, 1, 2, 0, 2, 3};
        auto& collider = AddNode(a_name, a_center).AddComponent<MeshCollider>();
        collider.SetMesh(mesh);
        return collider;
    }
    // A large floor box whose top is at y = 0.
    BoxCollider& AddGround() { return AddBox("Ground", {0, -0.5f, 0}, {100, 1, 100}); }
    // A controller standing with its feet at a_feet (centre one half height above).
    CapsuleController& AddController(const Vec3& a_feet, float a_stepOffset = 0.35f)
    {
        Node& node = AddNode("Player", a_feet);
        auto& controller = node.AddComponent<CapsuleController>();
        controller.SetHeight(2.0f);
        controller.SetRadius(0.5f);
        // Must stay half the height set above, or the feet no longer sit at the node.
        controller.SetCenter({0, 1.0f, 0});
        controller.SetStepOffset(a_stepOffset);
        return controller;
    }
    std::string NameOf(const RaycastHit& a_hit) const
    {
        return a_hit.node != nullptr ? a_hit.node->Name() : "";
    }
};

}  // namespace engine::test
