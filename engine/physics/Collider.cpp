/*
 * Connects a collider component to the physics world of its World and works out its shape in world
 * space. Enabling attaches it, disabling or destroying detaches it, and m_physics, which
 * PhysicsWorld sets and clears, tells whether it is attached. Setters call NoteChanged, which only
 * marks the collider; the new shape is read through Geometry at the next reconcile. WorldBounds
 * and ContainsPoint also start from Geometry, so they answer for the node's present pose.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/TriangleMesh.h"
#include "engine/scene/Node.h"

namespace engine
{

namespace
{
// The counter only grows, so Id order is construction order. It has no lock, in line with main
// thread use.
std::uint64_t s_nextColliderId = 1;
constexpr float k_containsTolerance = 1e-5f;

Vec3 Abs(const Vec3& a_v)
{
    return {std::fabs(a_v.x), std::fabs(a_v.y), std::fabs(a_v.z)};
}
}  // namespace

Collider::Collider(EColliderShape a_shape) : m_shape(a_shape), m_id(s_nextColliderId++)
{
}

Collider::~Collider()
{
    // Normally left in OnDisable; this covers a world torn down without the hooks.
    if (m_physics != nullptr)
    {
        m_physics->Detach(*this, false);
    }
}

void Collider::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_isTrigger", &Collider::m_isTrigger);
    a_fields.Add("m_center", &Collider::m_center);
}

void Collider::OnEnable()
{
    if (PhysicsWorld* physics = PhysicsWorld::Of(GetWorld()))
    {
        physics->Attach(*this);
    }
}

void Collider::OnDisable()
{
    if (m_physics != nullptr)
    {
        m_physics->Detach(*this, true);
    }
}

void Collider::OnDestroy()
{
    // After OnDisable has run, m_physics is null and nothing is sent twice.
    if (m_physics != nullptr)
    {
        m_physics->Detach(*this, true);
    }
}

void Collider::NoteChanged()
{
    if (m_physics != nullptr)
    {
        m_physics->ColliderChanged(*this);
    }
}

RigidBody* Collider::AttachedBody() const
{
    return RigidBody::Of(GetNode());
}

void Collider::PlaceShape(ColliderGeometry& a_geometry) const
{
    const Node& node = GetNode();
    a_geometry.rotation = node.Rotation();
    // The offset is scaled in node axes first and rotated afterwards; the other order would skew
    // it under uneven scale.
    a_geometry.position = node.Position() + a_geometry.rotation * Scale(m_center, node.LossyScale());
}

Bounds Collider::WorldBounds() const
{
    const ColliderGeometry g = Geometry();
    Bounds bounds;
    bounds.center = g.position;
    switch (g.shape)
    {
        case EColliderShape::Box:
            // Each rotated half axis adds its absolute reach. Half extents (1, 2, 1) turned 90
            // degrees about z give (2, 1, 1).
            bounds.extents = Abs(g.rotation * Vec3(g.halfExtents.x, 0, 0)) +
                             Abs(g.rotation * Vec3(0, g.halfExtents.y, 0)) +
                             Abs(g.rotation * Vec3(0, 0, g.halfExtents.z));
            break;
        case EColliderShape::Sphere:
            bounds.extents = Vec3(g.radius, g.radius, g.radius);
            break;
        case EColliderShape::Capsule:
        {
            // Half the straight part: height 2 and radius 0.5 give 0.5, so an upright capsule
            // reaches 0.5 + 0.5 = 1 upwards. A height below two radii gives 0, a sphere.
            const float half = std::max(0.0f, g.height * 0.5f - g.radius);
            bounds.extents = Abs(g.rotation * Vec3::Up()) * half + Vec3(g.radius, g.radius, g.radius);
            break;
        }
        case EColliderShape::Mesh:
        {
            if (g.mesh == nullptr || g.mesh->vertices.empty())
            {
                bounds.extents = Vec3::Zero();
                break;
            }
            // An inside-out box, so the first vertex sets both corners.
            Vec3 low(k_infinity, k_infinity, k_infinity);
            Vec3 high = -low;
            for (const Vec3& vertex : g.mesh->vertices)
            {
                const Vec3 world = g.position + g.rotation * Scale(vertex, g.meshScale);
                low = Min(low, world);
                high = Max(high, world);
            }
            bounds.center = (low + high) * 0.5f;
            bounds.extents = (high - low) * 0.5f;
            break;
        }
    }
    return bounds;
}

bool Collider::ContainsPoint(const Vec3& a_worldPoint) const
{
    const ColliderGeometry g = Geometry();
    const Vec3 local = g.rotation.Inverse() * (a_worldPoint - g.position);
    switch (g.shape)
    {
        case EColliderShape::Box:
            return std::fabs(local.x) <= g.halfExtents.x + k_containsTolerance &&
                   std::fabs(local.y) <= g.halfExtents.y + k_containsTolerance &&
                   std::fabs(local.z) <= g.halfExtents.z + k_containsTolerance;
        case EColliderShape::Sphere:
            return local.Length() <= g.radius + k_containsTolerance;
        case EColliderShape::Capsule:
        {
            const float half = std::max(0.0f, g.height * 0.5f - g.radius);
            // The nearest point on the capsule's axis; the distance to it decides.
            const Vec3 axisPoint(0.0f, Clamp(local.y, -half, half), 0.0f);
            return (local - axisPoint).Length() <= g.radius + k_containsTolerance;
        }
        case EColliderShape::Mesh:
            return false;
    }
    return false;
}

}  // namespace engine
