#pragma once
// A triangle-mesh collider (level geometry). One-sided for ray and line casts (TriangleMesh.h);
// sphere casts, overlaps, triggers and capsule controllers meet both sides. A mesh collider
// never shapes a rigid body: on a body's node it follows the node like a static collider.
// m_center is not used.

#include <memory>

#include "engine/physics/Collider.h"
#include "engine/physics/TriangleMesh.h"

namespace engine
{

class MeshCollider : public Collider
{
public:
    MeshCollider() : Collider(EColliderShape::Mesh) {}

    const std::shared_ptr<const TriangleMesh>& Mesh() const { return m_mesh; }
    // A mesh whose index count is not a multiple of 3 or that indexes past its vertices logs
    // one error and is not set.
    void SetMesh(std::shared_ptr<const TriangleMesh> a_mesh);

    ColliderGeometry Geometry() const override;

private:
    std::shared_ptr<const TriangleMesh> m_mesh;
};

}  // namespace engine
