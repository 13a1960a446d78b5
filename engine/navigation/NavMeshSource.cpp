/*
 * Gathers a World's colliders and carving obstacles into one triangle list and a list of volumes
 * to cut out. Collect filters the colliders, looks up an area id for each and appends its shape as
 * triangles; obstacles add volumes only. The three arrays grow together: indices point into the
 * shared vertex list, and areas holds one entry for every three indices. Code that appends
 * geometry has to keep both relations, or later triangles get the wrong corners or area.
 */
#include "engine/navigation/NavMeshSource.h"

#include <algorithm>

#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshArea.h"
#include "engine/navigation/NavMeshBuildSettings.h"
#include "engine/navigation/NavMeshObstacle.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/TriangleMesh.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace engine
{

Vec3 NavCarveVolume::BoundsMin() const
{
    Vec3 result = corners[0];
    for (const Vec3& corner : corners)
    {
        result = Min(result, corner);
    }
    // The corners' own y is ignored, so the vertical bound comes from minY alone.
    result.y = minY;
    return result;
}

Vec3 NavCarveVolume::BoundsMax() const
{
    Vec3 result = corners[0];
    for (const Vec3& corner : corners)
    {
        result = Max(result, corner);
    }
    result.y = maxY;
    return result;
}

void NavMeshSource::AddTriangle(const Vec3& a_a, const Vec3& a_b, const Vec3& a_c, std::uint8_t a_area)
{
    // Taken before the vertices are added, so that it is the index of the first new one.
    const auto base = static_cast<std::uint32_t>(vertices.size());
    vertices.push_back(a_a);
    vertices.push_back(a_b);
    vertices.push_back(a_c);
    indices.push_back(base);
    indices.push_back(base + 1);
    indices.push_back(base + 2);
    areas.push_back(a_area);
}

void NavMeshSource::AddBox(const Vec3& a_center, const Quat& a_rotation, const Vec3& a_halfExtents,
                           std::uint8_t a_area)
{
    const auto base = static_cast<std::uint32_t>(vertices.size());
    // Corner i has the sign of bit 0 on x, bit 1 on y, bit 2 on z.
    for (int i = 0; i < 8; ++i)
    {
        const Vec3 local((i & 1) != 0 ? a_halfExtents.x : -a_halfExtents.x,
                         (i & 2) != 0 ? a_halfExtents.y : -a_halfExtents.y,
                         (i & 4) != 0 ? a_halfExtents.z : -a_halfExtents.z);
        vertices.push_back(a_center + a_rotation * local);
    }
    // Each face as two triangles wound counter-clockwise seen from outside.
    static constexpr std::uint32_t k_faces[6][4] = {
        {2, 6, 7, 3},  // +y
        {0, 1, 5, 4},  // -y
        {1, 3, 7, 5},  // +x
        {0, 4, 6, 2},  // -x
        {4, 5, 7, 6},  // +z
        {0, 2, 3, 1},  // -z
    };
    for (const auto& face : k_faces)
    {
        // Splits the quad along the diagonal from its first to its third corner: {2, 6, 7, 3}
        // gives 2, 6, 7 and 2, 7, 3, which keep the same facing. That makes two area entries per
        // face and 12 per box.
        for (const std::uint32_t index : {face[0], face[1], face[2], face[0], face[2], face[3]})
        {
            indices.push_back(base + index);
        }
        areas.push_back(a_area);
        areas.push_back(a_area);
    }
}

namespace
{

bool IsLevelGeometry(const Collider& a_collider)
{
    if (!a_collider.IsEnabled() || a_collider.IsTrigger() || dynamic_cast<const CapsuleController*>(&a_collider))
    {
        return false;
    }
    const Node& node = a_collider.GetNode();
    if (node.GetComponentInParent<NavMeshAgent>(true) != nullptr)
    {
        return false;
    }
    const RigidBody* body = a_collider.AttachedBody();
    // A collider without a body stands still, and a kinematic body is not pushed by the
    // simulation, so both count as level. Other bodies would leave their shape in the mesh after
    // moving away.
    return body == nullptr || body->IsKinematic();
}

std::uint8_t AreaOf(const Node& a_node)
{
    const NavMeshArea* area = a_node.GetComponentInParent<NavMeshArea>(true);
    // Clamped before the narrowing cast, which would otherwise wrap: an area of -1 would become
    // 255 instead of 0. No NavMeshArea also means area 0.
    return static_cast<std::uint8_t>(area != nullptr ? std::clamp(area->m_area, 0, k_navAreaCount - 1) : 0);
}

}  // namespace

NavMeshSource NavMeshSource::Collect(const World& a_world, std::uint32_t a_layerMask)
{
    NavMeshSource source;
    for (const Collider* collider : a_world.FindAll<Collider>())
    {
        if ((collider->GetNode().LayerBit() & a_layerMask) == 0 || !IsLevelGeometry(*collider))
        {
            continue;
        }
        const std::uint8_t area = AreaOf(collider->GetNode());
        if (area == k_navAreaNotWalkable)
        {
            // Recast lets the walkable floor under a thin slab win over the slab; cutting the
            // slab's box out of the surface keeps it unwalkable.
            const Bounds bounds = collider->WorldBounds();
            NavCarveVolume volume;
            const Vec3 low = bounds.Min();
            const Vec3 high = bounds.Max();
            volume.corners[0] = Vec3(low.x, 0.0f, low.z);
            volume.corners[1] = Vec3(low.x, 0.0f, high.z);
            volume.corners[2] = Vec3(high.x, 0.0f, high.z);
            volume.corners[3] = Vec3(high.x, 0.0f, low.z);
            volume.minY = low.y;
            volume.maxY = high.y;
            // The volume is added besides the triangles, not instead of them: the shape below is
            // still appended with the not-walkable area.
            source.carved.push_back(volume);
        }
        const ColliderGeometry geometry = collider->Geometry();
        switch (geometry.shape)
        {
        case EColliderShape::Box:
            source.AddBox(geometry.position, geometry.rotation, geometry.halfExtents, area);
            break;
        case EColliderShape::Sphere:
        case EColliderShape::Capsule:
        {
            const Bounds bounds = collider->WorldBounds();
            // The world bounds are already axis-aligned, so the box takes no rotation. A sphere of
            // radius 1 becomes a box with sides of 2.
            source.AddBox(bounds.center, Quat::Identity(), bounds.extents, area);
            break;
        }
        case EColliderShape::Mesh:
        {
            if (geometry.mesh == nullptr)
            {
                break;
            }
            const TriangleMesh& mesh = *geometry.mesh;
            // Mesh indices count from the mesh's own first vertex. With 8 vertices already stored,
            // its index 0 must become 8.
            const auto base = static_cast<std::uint32_t>(source.vertices.size());
            for (const Vec3& vertex : mesh.vertices)
            {
                source.vertices.push_back(geometry.position + geometry.rotation * Scale(vertex, geometry.meshScale));
            }
            for (const std::uint32_t index : mesh.indices)
            {
                source.indices.push_back(base + index);
            }
            source.areas.insert(source.areas.end(), mesh.TriangleCount(), area);
            break;
        }
        }
    }
    for (const NavMeshObstacle* obstacle : a_world.FindAll<NavMeshObstacle>())
    {
        // Obstacles are not tested against the layer mask; being enabled and m_carve decide alone.
        if (obstacle->IsEnabled() && obstacle->m_carve)
        {
            source.carved.push_back(obstacle->Volume());
        }
    }
    return source;
}

}  // namespace engine
