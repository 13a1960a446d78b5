#pragma once
// The input of a navigation-mesh build: world-space triangles with an area id each, and the
// volumes carved out of the walkable surface.
//
// Triangles face the side Cross(b - a, c - a) points to; only upward-facing triangles within
// the slope limit are walkable, the rest only block. Collect() gathers the level's solid
// colliders from a World: trigger volumes, character capsules, colliders of non-kinematic
// bodies and colliders on nodes with a NavMeshAgent are left out (they move or are the
// walkers); boxes and meshes are exact, spheres and capsules are taken as their bounding boxes.
// A NavMeshArea on a collider's node or an ancestor gives its area id (default walkable);
// the bounds of a collider tagged not walkable are also cut out of the surface (a thin slab on
// a floor would otherwise leave the floor walkable through it).
// Carved volumes come from enabled carving NavMeshObstacles.

#include <cstdint>
#include <vector>

#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"

namespace engine
{

class World;

struct NavCarveVolume
{
    Vec3 corners[4];  // the footprint, counter-clockwise seen from above (y of each ignored)
    float minY = 0.0f;
    float maxY = 0.0f;

    Vec3 BoundsMin() const;
    Vec3 BoundsMax() const;
};

struct NavMeshSource
{
    std::vector<Vec3> vertices;
    std::vector<std::uint32_t> indices;  // 3 per triangle
    std::vector<std::uint8_t> areas;     // 1 per triangle
    std::vector<NavCarveVolume> carved;

    std::size_t TriangleCount() const { return indices.size() / 3; }
    void AddTriangle(const Vec3& a_a, const Vec3& a_b, const Vec3& a_c, std::uint8_t a_area);
    // An oriented box (centre, rotation, half extents) as 12 outward-facing triangles.
    void AddBox(const Vec3& a_center, const Quat& a_rotation, const Vec3& a_halfExtents, std::uint8_t a_area);

    // The level of a_world on the layers of a_layerMask (see above).
    static NavMeshSource Collect(const World& a_world, std::uint32_t a_layerMask);
};

}  // namespace engine
