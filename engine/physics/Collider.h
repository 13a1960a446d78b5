#pragma once
// Collider: the base of the collider components (BoxCollider, SphereCollider, CapsuleCollider,
// MeshCollider, CapsuleController).
//
// A collider takes part in physics while it is enabled (its own switch on and its node active
// in the hierarchy) and its World has a PhysicsWorld. Its layer is its node's layer. Shapes are
// sized by the node's lossy scale (absolute values) and placed at the node's pose, offset by
// m_center (node-local metres, scaled like the shape). Shape, size, centre, trigger flag, layer
// and node pose may change at any time: the physics world picks them up at its next step or
// query.
//
// A trigger collider (m_isTrigger) is not solid: bodies and capsule controllers pass through it,
// and it reports enter / stay / exit to the components of both nodes of an overlapping pair
// (see PhysicsWorld.h). A solid convex collider can shape a RigidBody on its node or an ancestor
// (RigidBody.h says which); other colliders follow their node.
//
// Ownership: owned by its node like every component. Main thread only.

#include <cstdint>

#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

namespace engine
{

class PhysicsWorld;
class RigidBody;
struct TriangleMesh;

enum class EColliderShape
{
    Box,
    Sphere,
    Capsule,  // along the node's local y axis (the controller's: along world y)
    Mesh,
};

// An axis-aligned box in world space.
struct Bounds
{
    Vec3 center;
    Vec3 extents;  // half sizes

    Vec3 Min() const { return center - extents; }
    Vec3 Max() const { return center + extents; }
    Vec3 Size() const { return extents * 2.0f; }
};

// The world-space shape of a collider as the physics world builds it.
struct ColliderGeometry
{
    EColliderShape shape = EColliderShape::Box;
    Vec3 halfExtents;                    // box
    float radius = 0.0f;                 // sphere, capsule
    float height = 0.0f;                 // capsule: total height, tips included (at least 2 * radius)
    const TriangleMesh* mesh = nullptr;  // mesh (vertices scaled by meshScale)
    Vec3 meshScale = Vec3::One();
    Vec3 position;  // world centre of the shape
    Quat rotation;  // world rotation of the shape
};

class Collider : public Component
{
public:
    ~Collider() override;

    EColliderShape Shape() const { return m_shape; }
    bool IsTrigger() const { return m_isTrigger; }
    void SetTrigger(bool a_trigger)
    {
        m_isTrigger = a_trigger;
        NoteChanged();
    }
    // Node-local centre of the shape.
    const Vec3& Center() const { return m_center; }
    void SetCenter(const Vec3& a_center)
    {
        m_center = a_center;
        NoteChanged();
    }
    // A number unique among the colliders of the process, in creation order: ties in query
    // results and trigger calls are broken by it.
    std::uint64_t Id() const { return m_id; }

    // The rigid body that carries this collider (RigidBody::Of its node), or null.
    RigidBody* AttachedBody() const;
    // The shape as it is now in world space.
    virtual ColliderGeometry Geometry() const = 0;
    // The world axis-aligned box around the shape.
    Bounds WorldBounds() const;
    // True when a world point lies inside the shape (surface included); false for meshes.
    bool ContainsPoint(const Vec3& a_worldPoint) const;

    // Scene-file fields: m_isTrigger, m_center.
    static void DescribeFields(FieldList& a_fields);

    // Hooks: a collider enters the physics world when enabled and leaves it when disabled or
    // destroyed (sending the trigger exits of its overlaps at once). Subclasses cannot override
    // them so that no collider escapes this bookkeeping.
    void OnEnable() final;
    void OnDisable() final;
    void OnDestroy() final;

protected:
    explicit Collider(EColliderShape a_shape);
    // The physics world this collider takes part in now, or null.
    PhysicsWorld* AttachedWorld() const { return m_physics; }
    // Pose of a shape with the given local centre: node pose, centre offset scaled and rotated.
    void PlaceShape(ColliderGeometry& a_geometry) const;
    // Every setter of what Geometry(), IsTrigger() or a controller's DetectCollisions() reads
    // calls this: the physics world looks again only at colliders that changed or moved.
    void NoteChanged();

    EColliderShape m_shape;
    bool m_isTrigger = false;
    Vec3 m_center;

private:
    friend class PhysicsWorld;

    std::uint64_t m_id;
    PhysicsWorld* m_physics = nullptr;  // the world this collider is attached to, or null
    void* m_entry = nullptr;            // that world's record of it
};

}  // namespace engine
