// The navigation mesh: built from the level's colliders, its queries, carving, and its file.

#include <gtest/gtest.h>

#include <cstdio>

#include "engine/core/Log.h"
#include "engine/navigation/NavMesh.h"
#include "tests/engine/navigation/NavTestLevel.h"

namespace
{
using engine::Vec3;
using navtest::Box;
using navtest::NavTestLevel;

TEST(NavMeshProbe, Heights)
{
    NavTestLevel level({{{0.0f, 1.0f, 0.0f}, {2.0f, 2.0f, 2.0f}}});
    ASSERT_TRUE(level.Build());
    const engine::NavMesh& mesh = *level.nav->Mesh();
    std::printf("tiles %d polys %d grid %d x %d\n", mesh.TileCount(), mesh.PolygonCount(), mesh.TilesX(), mesh.TilesZ());
    for (const Vec3 p : {Vec3(5, 0, 5), Vec3(0, 0, 0), Vec3(0.5f, 0, 1.5f), Vec3(9.9f, 0, 9.9f), Vec3(-3, 0.5f, 2)})
    {
        engine::NavMeshHit hit;
        const bool found = mesh.SamplePosition(p, 3.0f, engine::k_navAllAreas, hit);
        std::printf("(%.2f %.2f %.2f) -> %d (%.3f %.3f %.3f) d %.3f clear %.3f\n", p.x, p.y, p.z, found, hit.position.x,
                    hit.position.y, hit.position.z, hit.distance, level.Clearance(hit.position));
    }
    engine::NavMeshPath path;
    mesh.CalculatePath({-5, 0, 0}, {5, 0, 0.2f}, engine::k_navAllAreas, path);
    for (const Vec3& c : path.corners)
    {
        std::printf("corner %.3f %.3f %.3f\n", c.x, c.y, c.z);
    }
}

}  // namespace
