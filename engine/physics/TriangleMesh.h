#pragma once
// Triangle data for a MeshCollider, in the collider node's local space (metres).
//
// Each triangle is three indices into vertices. Its front face is the side that
// Cross(b - a, c - a) points to (counter-clockwise seen from the front): ray and line casts hit
// front faces only. Shared read-only between colliders (shared_ptr); do not change it while a
// collider uses it.

#include <cstdint>
#include <vector>

#include "engine/core/Vec3.h"

namespace engine
{

struct TriangleMesh
{
    std::vector<Vec3> vertices;
    std::vector<std::uint32_t> indices;  // 3 per triangle

    std::size_t TriangleCount() const { return indices.size() / 3; }
};

}  // namespace engine
