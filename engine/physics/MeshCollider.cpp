/*
 * Checks a triangle mesh before taking it and reports it as world-space collider geometry.
 */
#include "engine/physics/MeshCollider.h"

#include "engine/core/Log.h"
#include "engine/scene/Node.h"

namespace engine
{

void MeshCollider::SetMesh(std::shared_ptr<const TriangleMesh> a_mesh)
{
    // A null mesh skips the checks and clears the collider.
    if (a_mesh)
    {
        if (a_mesh->indices.size() % 3 != 0)
        {
            Log::Error(Str("MeshCollider on '", GetNode().Name(), "': index count ", a_mesh->indices.size(),
                           " is not a multiple of 3"));
            return;
        }
        // Bullet later reads vertices through these indices without a bounds check, so one bad
        // index refuses the whole mesh and the old one stays.
        for (const std::uint32_t index : a_mesh->indices)
        {
            if (index >= a_mesh->vertices.size())
            {
                Log::Error(Str("MeshCollider on '", GetNode().Name(), "': index ", index, " is past the ",
                               a_mesh->vertices.size(), " vertices"));
                return;
            }
        }
    }
    m_mesh = std::move(a_mesh);
    NoteChanged();
}

ColliderGeometry MeshCollider::Geometry() const
{
    ColliderGeometry geometry;
    geometry.shape = EColliderShape::Mesh;
    // A raw pointer: it lasts only as long as some shared_ptr holds the mesh.
    geometry.mesh = m_mesh.get();
    geometry.meshScale = GetNode().LossyScale();
    const Node& node = GetNode();
    geometry.position = node.Position();
    geometry.rotation = node.Rotation();
    return geometry;
}

}  // namespace engine
