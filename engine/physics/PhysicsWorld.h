#pragma once
// engine/physics: rigid-body physics, queries and trigger volumes for one scene World, over
// Bullet (single precision project-wide; no Bullet type appears in these headers).
//
// Public API in brief:
//   PhysicsWorld        (this file) gravity, the layer collision matrix, ray / line / sphere
//                       casts and sphere overlaps, trigger enter / stay / exit.
//   Collider            (Collider.h) BoxCollider, SphereCollider, CapsuleCollider, MeshCollider.
//   RigidBody, Joint    (RigidBody.h, Joint.h) dynamic and kinematic bodies, fixed / point /
//                       cone-twist joints.
//   CapsuleController   (CapsuleController.h) the character capsule with collide-and-slide Move.
//   RegisterPhysicsComponents() (PhysicsComponents.h) for scene files.
//
// Lifetime: create one PhysicsWorld per World after the World and destroy it before the World
// (declare it after the World). It adopts the physics components that already exist, fills the
// World's PhysicsSimulation slot (one Bullet step of the fixed physics delta) and Triggers slot,
// and on destruction takes every Bullet object out of its world before freeing anything; the
// components stay and simply stop taking part. PhysicsWorld::Of finds it from a World.
//
// Layers: the node layers of engine/scene (0..31). Two colliders meet (bodies collide, a
// controller is blocked, a trigger reports) only when the matrix lets their layers collide; by
// default every pair does. Queries take a layer mask instead (bit i = layer i); the default
// mask k_defaultRaycastLayers is every layer but 2 ("IgnoreRaycast").
//
// Queries see every enabled collider at its node's current pose (moved nodes are picked up at
// each query). Results are deterministic: sorted by distance, ties by Collider::Id (overlaps:
// by Id). Each collider is reported at most once per query, at its nearest hit. Triggers are hit
// by a query when its EQueryTriggers says so (UseWorldDefault: QueriesHitTriggers(), default
// true). Directions need not be unit length; a zero direction finds nothing. Distances are
// limited to k_maxQueryDistance (10 km; "no limit" means that).
//
// Casts that start inside or touching a shape:
//   - ray and line casts never report a collider their origin is inside (convex shapes: the
//     origin lies in the shape or on its surface; meshes are one-sided, so leaving a closed
//     mesh from inside meets only back faces);
//   - sphere casts report every collider the sphere overlaps at its origin (narrow-phase
//     distance <= 0) at distance 0, for convex shapes and meshes alike, with the contact's
//     point and its normal (out of the collider towards the sphere's centre, or -direction
//     when the centre lies on the surface).
//
// Triggers: after each step (Triggers slot), every enabled trigger collider is tested against
// the enabled colliders whose layers collide with its own (not those of its own node) by
// narrow-phase distance <= 0. For each overlapping pair both nodes' components are called, each
// with the other collider: OnTriggerEnter in the step the overlap begins, OnTriggerStay in
// every step it lasts (the first one included, after the enter), OnTriggerExit in the step it
// ends. A collider that is disabled, deactivated or destroyed leaves at once: the exits of its
// overlaps are sent from its OnDisable, while both colliders still exist. Pairs are handled in
// order of (lower Id, higher Id), the lower-Id node first.
//
// Main thread only; nothing here is thread-safe.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Mathf.h"
#include "engine/core/Vec3.h"
#include "engine/physics/RaycastHit.h"

namespace engine
{

class World;
class Collider;
class RigidBody;
class Joint;
class CapsuleController;

enum class EQueryTriggers
{
    UseWorldDefault,
    Ignore,
    Collide,
};

inline constexpr std::uint32_t k_allLayers = 0xffffffffu;
inline constexpr int k_ignoreRaycastLayer = 2;
inline constexpr std::uint32_t k_defaultRaycastLayers = ~(1u << k_ignoreRaycastLayer);
inline constexpr float k_maxQueryDistance = 10000.0f;

class PhysicsWorld
{
public:
    explicit PhysicsWorld(World& a_world);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The PhysicsWorld of a World, or null.
    static PhysicsWorld* Of(const World& a_world);
    World& GetWorld() const { return m_world; }

    // Metres per second squared; default (0, -9.81, 0).
    const Vec3& Gravity() const { return m_gravity; }
    void SetGravity(const Vec3& a_gravity);

    // The collision matrix, symmetric. Out-of-range layers log one error (and read false).
    void SetLayerCollision(int a_layerA, int a_layerB, bool a_collide);
    bool GetLayerCollision(int a_layerA, int a_layerB) const;
    // The mask of layers that collide with a_layer.
    std::uint32_t LayerCollisionMask(int a_layer) const;

    bool QueriesHitTriggers() const { return m_queriesHitTriggers; }
    void SetQueriesHitTriggers(bool a_hit) { m_queriesHitTriggers = a_hit; }

    // The nearest hit along a ray of a_maxDistance metres.
    bool Raycast(const Vec3& a_origin, const Vec3& a_direction, RaycastHit& a_hit,
                 float a_maxDistance = k_maxQueryDistance, std::uint32_t a_layerMask = k_defaultRaycastLayers,
                 EQueryTriggers a_triggers = EQueryTriggers::UseWorldDefault);
    // Every collider along the ray, nearest first.
    std::vector<RaycastHit> RaycastAll(const Vec3& a_origin, const Vec3& a_direction,
                                       float a_maxDistance = k_maxQueryDistance,
                                       std::uint32_t a_layerMask = k_defaultRaycastLayers,
                                       EQueryTriggers a_triggers = EQueryTriggers::UseWorldDefault);
    // The nearest hit on the segment from a_start to a_end.
    bool Linecast(const Vec3& a_start, const Vec3& a_end, RaycastHit& a_hit,
                  std::uint32_t a_layerMask = k_defaultRaycastLayers,
                  EQueryTriggers a_triggers = EQueryTriggers::UseWorldDefault);
    // The nearest hit of a sphere of a_radius swept from a_origin along a_direction.
    bool SphereCast(const Vec3& a_origin, float a_radius, const Vec3& a_direction, RaycastHit& a_hit,
                    float a_maxDistance = k_maxQueryDistance,
                    std::uint32_t a_layerMask = k_defaultRaycastLayers,
                    EQueryTriggers a_triggers = EQueryTriggers::UseWorldDefault);
    std::vector<RaycastHit> SphereCastAll(const Vec3& a_origin, float a_radius, const Vec3& a_direction,
                                          float a_maxDistance = k_maxQueryDistance,
                                          std::uint32_t a_layerMask = k_defaultRaycastLayers,
                                          EQueryTriggers a_triggers = EQueryTriggers::UseWorldDefault);
    // Every collider within a_radius of a_center (narrow-phase distance <= 0), by Id.
    std::vector<Collider*> OverlapSphere(const Vec3& a_center, float a_radius,
                                         std::uint32_t a_layerMask = k_allLayers,
                                         EQueryTriggers a_triggers = EQueryTriggers::UseWorldDefault);

    // One physics step of a_delta seconds and the trigger pass, for tests and tools that drive
    // physics without World::Step. The frame loop calls the same two steps through its slots.
    void Simulate(float a_delta);
    void DispatchTriggers();

    // Bookkeeping counts, for tests: colliders, bodies and joints taking part now.
    std::size_t ColliderCount() const;
    std::size_t BodyCount() const;
    std::size_t JointCount() const;
    std::size_t TriggerPairCount() const;

    struct Impl;

private:
    friend class Collider;
    friend class RigidBody;
    friend class Joint;
    friend class CapsuleController;

    void Attach(Collider& a_collider);
    void Detach(Collider& a_collider, bool a_sendExits);
    void Attach(RigidBody& a_body);
    void Detach(RigidBody& a_body);
    void Attach(Joint& a_joint);
    void Detach(Joint& a_joint);
    bool IsJointConnected(const Joint& a_joint) const;

    // What the capsule controller needs: the nearest solid hit of a capsule swept by a_motion
    // from a_center, ignoring surfaces it moves away from or along; the pushes that take the
    // capsule out of what it penetrates; a ray against the same solids. All skip a_self and
    // colliders whose layers do not collide with a_self's. They read the Bullet objects as the
    // last Reconcile left them (Move reconciles once and then sweeps many times).
    struct SweepHit
    {
        float distance = 0.0f;
        Vec3 normal;
        Vec3 point;
    };
    bool SweepCapsule(const CapsuleController& a_self, float a_radius, float a_height, const Vec3& a_center,
                      const Vec3& a_motion, SweepHit& a_hit);
    std::vector<Vec3> CapsulePenetrations(const CapsuleController& a_self, float a_radius, float a_height,
                                          const Vec3& a_center);
    bool RaycastSolid(const CapsuleController& a_self, const Vec3& a_origin, const Vec3& a_direction,
                      float a_distance, RaycastHit& a_hit);
    // Brings the Bullet objects in line with the components and their nodes: only the
    // colliders that changed (ColliderChanged) or whose node or an ancestor changed
    // (World::ReadNodeChanges) are looked at, all of them once a frame.
    void Reconcile();
    void ColliderChanged(Collider& a_collider);

    World& m_world;
    Vec3 m_gravity{0.0f, -9.81f, 0.0f};
    bool m_queriesHitTriggers = true;
    std::uint32_t m_layerMasks[32];
    std::uint32_t m_simulationSystem = 0;
    std::uint32_t m_triggerSystem = 0;
    bool m_registered = false;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
