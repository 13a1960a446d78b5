// The navigation mesh: built from the level's colliders, its queries, carving, and its file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/navigation/NavMesh.h"
#include "engine/navigation/NavMeshArea.h"
#include "engine/navigation/NavMeshObstacle.h"
#include "tests/engine/navigation/NavTestLevel.h"

namespace
{
using engine::Vec3;
using navtest::Box;
using navtest::NavTestLevel;

constexpr float k_radius = 0.4f;   // navtest::TestSettings
constexpr float k_cell = 0.1f;
constexpr std::uint32_t k_all = engine::k_navAllAreas;

// Two walls across the room with gaps at opposite ends, and a pillar between them: a path from
// the west side to the east side has to zig-zag.
std::vector<Box> Maze()
{
    return {
        {{-3.0f, 1.0f, -2.0f}, {0.6f, 2.0f, 16.0f}},  // gap at the north end (z > 6)
        {{3.0f, 1.0f, 2.0f}, {0.6f, 2.0f, 16.0f}},    // gap at the south end (z < -6)
        {{0.0f, 1.0f, 0.0f}, {1.5f, 2.0f, 1.5f}},
    };
}

// Walks a polyline every 5 cm and reports the worst distance off the mesh and the closest
// approach to an obstacle.
struct PathCheck
{
    float worstOffMesh = 0.0f;
    float minClearance = 1e9f;
};
PathCheck CheckPolyline(const NavTestLevel& a_level, const std::vector<Vec3>& a_corners)
{
    PathCheck check;
    const engine::NavMesh& mesh = *a_level.nav->Mesh();
    for (std::size_t i = 1; i < a_corners.size(); ++i)
    {
        const float length = engine::Distance(a_corners[i - 1], a_corners[i]);
        const int steps = std::max(1, static_cast<int>(std::ceil(length / 0.05f)));
        for (int s = 0; s <= steps; ++s)
        {
            const Vec3 p = engine::Lerp(a_corners[i - 1], a_corners[i], static_cast<float>(s) / steps);
            engine::NavMeshHit hit;
            const float off = mesh.SamplePosition(p, 1.0f, k_all, hit)
                                  ? engine::Distance(hit.position.Horizontal(), p.Horizontal())
                                  : 1e9f;
            check.worstOffMesh = std::fmax(check.worstOffMesh, off);
            check.minClearance = std::fmin(check.minClearance, a_level.Clearance(p));
        }
    }
    return check;
}

TEST(NavMesh, SurfaceLiesOnTheFloorAndKeepsTheRadiusFromObstacles)
{
    NavTestLevel level({{{0.0f, 1.0f, 0.0f}, {2.0f, 2.0f, 2.0f}}});
    ASSERT_TRUE(level.Build());
    const engine::NavMesh& mesh = *level.nav->Mesh();
    EXPECT_GT(mesh.TileCount(), 1);
    struct Case
    {
        Vec3 query;
        bool found;
        float minClearance;  // of the point found from the obstacle
    };
    const Case cases[] = {
        {{5.0f, 0.0f, 5.0f}, true, 0.0f},
        {{-3.0f, 0.7f, 2.0f}, true, 0.0f},                  // above the floor: dropped onto it
        {{0.0f, 0.0f, 0.0f}, true, k_radius - k_cell},     // inside the pillar: pushed out of it
        {{0.0f, 0.0f, 30.0f}, false, 0.0f},                 // far outside the room
    };
    for (const Case& c : cases)
    {
        engine::NavMeshHit hit;
        ASSERT_EQ(mesh.SamplePosition(c.query, 2.0f, k_all, hit), c.found) << c.query.x << " " << c.query.z;
        if (c.found)
        {
            EXPECT_NEAR(hit.position.y, 0.0f, 0.05f);
            EXPECT_GE(level.Clearance(hit.position), c.minClearance);
            EXPECT_NEAR(hit.distance, engine::Distance(hit.position, c.query), 1e-4f);
        }
    }
    // Walls keep the radius too: nothing walkable within it of the room's inner faces.
    engine::NavMeshHit corner;
    ASSERT_TRUE(mesh.SamplePosition({9.99f, 0.0f, 9.99f}, 2.0f, k_all, corner));
    EXPECT_LE(corner.position.x, 10.0f - k_radius + 1e-3f);
    EXPECT_LE(corner.position.z, 10.0f - k_radius + 1e-3f);
}

TEST(NavMesh, PathsAroundObstaclesNeverLeaveTheMesh)
{
    NavTestLevel level(Maze());
    ASSERT_TRUE(level.Build());
    const engine::NavMesh& mesh = *level.nav->Mesh();
    const std::pair<Vec3, Vec3> ends[] = {
        {{-8.0f, 0.0f, -8.0f}, {8.0f, 0.0f, 8.0f}},
        {{-8.0f, 0.0f, 0.0f}, {8.0f, 0.0f, 0.0f}},
        {{-1.5f, 0.0f, 0.0f}, {1.5f, 0.0f, 0.0f}},  // behind the pillar
        {{8.0f, 0.0f, -9.0f}, {-8.0f, 0.0f, 9.0f}},
    };
    for (const auto& [from, to] : ends)
    {
        engine::NavMeshPath path;
        ASSERT_TRUE(mesh.CalculatePath(from, to, k_all, path));
        EXPECT_EQ(path.status, engine::ENavMeshPathStatus::Complete);
        ASSERT_GE(path.corners.size(), 3u);  // none is a straight line
        EXPECT_NEAR(engine::Distance(path.corners.front(), from), 0.0f, 1e-3f);
        EXPECT_NEAR(engine::Distance(path.corners.back(), to), 0.0f, 1e-3f);
        EXPECT_GT(path.Length(), engine::Distance(from, to) + 0.5f);
        const PathCheck check = CheckPolyline(level, path.corners);
        std::printf("path (%.0f, %.0f) -> (%.0f, %.0f): %zu corners, %.2f m, off mesh %.4f m, clearance %.3f m\n",
                    from.x, from.z, to.x, to.z, path.corners.size(), path.Length(), check.worstOffMesh,
                    check.minClearance);
        EXPECT_LT(check.worstOffMesh, 0.01f);
        // The erosion cuts the corners of the cleared band diagonally, by up to a cell.
        EXPECT_GE(check.minClearance, k_radius - k_cell);
    }
}

TEST(NavMesh, RaycastStopsAtTheEdgeOfTheClearedBand)
{
    NavTestLevel level({{{0.0f, 1.0f, 0.0f}, {2.0f, 2.0f, 2.0f}}});
    ASSERT_TRUE(level.Build());
    const engine::NavMesh& mesh = *level.nav->Mesh();
    engine::NavMeshHit hit;
    ASSERT_TRUE(mesh.Raycast({-5.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, k_all, hit));
    EXPECT_NEAR(hit.position.x, -1.0f - k_radius, k_cell + 1e-3f);
    EXPECT_NEAR(hit.distance, 5.0f - 1.0f - k_radius, k_cell + 1e-3f);
    EXPECT_LT(hit.normal.x, -0.9f);
    // A clear line ends where it was asked to.
    EXPECT_FALSE(mesh.Raycast({-5.0f, 0.0f, 3.0f}, {5.0f, 0.0f, 3.0f}, k_all, hit));
    EXPECT_NEAR(hit.position.x, 5.0f, 1e-3f);
    // From off the mesh nothing is cast.
    EXPECT_FALSE(mesh.Raycast({0.0f, 0.0f, 40.0f}, {5.0f, 0.0f, 40.0f}, k_all, hit));
}

TEST(NavMesh, AreasAndMasks)
{
    NavTestLevel level;
    // A strip of area 3 across the room on a raised slab, and a not-walkable slab.
    engine::Node& strip = level.AddBox("Strip", {0.0f, 0.05f, 0.0f}, {20.0f, 0.1f, 2.0f});
    strip.AddComponent<engine::NavMeshArea>().m_area = 3;
    engine::Node& blocked = level.AddBox("Blocked", {6.0f, 0.05f, 6.0f}, {3.0f, 0.1f, 3.0f});
    blocked.AddComponent<engine::NavMeshArea>().m_area = engine::k_navAreaNotWalkable;
    ASSERT_TRUE(level.Build());
    const engine::NavMesh& mesh = *level.nav->Mesh();
    engine::NavMeshHit hit;
    ASSERT_TRUE(mesh.SamplePosition({0.0f, 0.1f, 0.0f}, 0.2f, k_all, hit));
    EXPECT_EQ(hit.area, 3);
    ASSERT_TRUE(mesh.SamplePosition({0.0f, 0.0f, 5.0f}, 0.2f, k_all, hit));
    EXPECT_EQ(hit.area, 0);
    EXPECT_FALSE(mesh.SamplePosition({6.0f, 0.1f, 6.0f}, 0.3f, k_all, hit));
    // Without area 3 the strip splits the room: the far side is reachable only partially.
    engine::NavMeshPath path;
    ASSERT_TRUE(mesh.CalculatePath({0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 5.0f}, 1u << 0, path));
    EXPECT_EQ(path.status, engine::ENavMeshPathStatus::Partial);
    EXPECT_LT(path.corners.back().z, -0.5f);
    ASSERT_TRUE(mesh.CalculatePath({0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 5.0f}, (1u << 0) | (1u << 3), path));
    EXPECT_EQ(path.status, engine::ENavMeshPathStatus::Complete);
}

TEST(NavMesh, RandomPointsLieOnTheMeshAndFollowTheSeed)
{
    NavTestLevel level(Maze());
    ASSERT_TRUE(level.Build());
    const engine::NavMesh& mesh = *level.nav->Mesh();
    engine::Random a(7);
    engine::Random b(7);
    for (int i = 0; i < 50; ++i)
    {
        Vec3 p;
        Vec3 q;
        ASSERT_TRUE(mesh.RandomPoint(a, k_all, p));
        ASSERT_TRUE(mesh.RandomPoint(b, k_all, q));
        EXPECT_EQ(p, q);
        EXPECT_GE(level.Clearance(p), k_radius - k_cell);
        EXPECT_LT(std::fabs(p.x), 10.0f - k_radius + 1e-3f);
    }
}

TEST(NavMesh, CarvingObstacleRebuildsOnlyTheTilesItTouches)
{
    // A corridor 2 m wide along x between two walls across the room.
    NavTestLevel level({{{0.0f, 1.0f, 1.5f}, {20.0f, 2.0f, 1.0f}}, {{0.0f, 1.0f, -1.5f}, {20.0f, 2.0f, 1.0f}}});
    ASSERT_TRUE(level.Build());
    const engine::NavMesh& mesh = *level.nav->Mesh();
    const std::vector<std::uint8_t> before = mesh.ToBytes();
    const auto pathLength = [&]
    {
        engine::NavMeshPath path;
        mesh.CalculatePath({-7.0f, 0.0f, 0.0f}, {7.0f, 0.0f, 0.0f}, k_all, path);
        return std::make_pair(path.status, path.Length());
    };
    ASSERT_EQ(pathLength().first, engine::ENavMeshPathStatus::Complete);
    EXPECT_NEAR(pathLength().second, 14.0f, 0.01f);

    // A crate that blocks the corridor.
    engine::Node& crate = level.world.CreateNode("Crate");
    crate.SetPosition({0.0f, 0.5f, 0.0f});
    auto& obstacle = crate.AddComponent<engine::NavMeshObstacle>();
    obstacle.m_size = {1.0f, 1.0f, 1.0f};
    level.world.Step(1.0f / 60.0f);
    const int carved = level.nav->CarveRebuilds();
    EXPECT_GT(carved, 0);
    EXPECT_LT(carved, mesh.TilesX() * mesh.TilesZ());
    // Blocked: the path stops at the crate, the agent radius short of it.
    EXPECT_EQ(pathLength().first, engine::ENavMeshPathStatus::Partial);
    engine::NavMeshHit hit;
    EXPECT_FALSE(mesh.SamplePosition({0.0f, 0.0f, 0.0f}, 0.5f + k_radius - 2.0f * k_cell, k_all, hit));

    // Still: nothing is rebuilt. Moved a little (below the threshold): neither.
    level.world.Step(1.0f / 60.0f);
    crate.SetPosition({0.05f, 0.5f, 0.0f});
    level.world.Step(1.0f / 60.0f);
    EXPECT_EQ(level.nav->CarveRebuilds(), carved);

    // Moved out of the corridor: it is open again.
    crate.SetPosition({0.0f, 0.5f, 6.0f});
    level.world.Step(1.0f / 60.0f);
    EXPECT_GT(level.nav->CarveRebuilds(), carved);
    EXPECT_EQ(pathLength().first, engine::ENavMeshPathStatus::Complete);
    // Gone: the mesh is what it was before the crate.
    crate.SetActive(false);
    level.world.Step(1.0f / 60.0f);
    EXPECT_EQ(mesh.ToBytes().size(), before.size());
    EXPECT_NEAR(pathLength().second, 14.0f, 0.01f);
}

TEST(NavMesh, SameLevelSameBytes)
{
    NavTestLevel a(Maze());
    NavTestLevel b(Maze());
    ASSERT_TRUE(a.Build());
    ASSERT_TRUE(b.Build());
    EXPECT_EQ(a.nav->Mesh()->ToBytes(), b.nav->Mesh()->ToBytes());
}

TEST(NavMesh, BuildRejectsBadSettingsWithOneLine)
{
    NavTestLevel level;
    struct Case
    {
        std::function<void(engine::NavMeshBuildSettings&)> change;
        const char* line;
    };
    const Case cases[] = {
        {[](auto& s) { s.m_cellSize = 0.0f; }, "NavMesh build: cell size and cell height must be positive"},
        {[](auto& s) { s.m_agentRadius = NAN; }, "NavMesh build: agent radius and height must be positive"},
        {[](auto& s) { s.m_agentMaxSlope = 90.0f; }, "NavMesh build: agent max slope must be in [0, 90) degrees"},
        {[](auto& s) { s.m_tileSize = 4; }, "NavMesh build: tile size must be 8 to 1024 cells"},
        {[](auto& s) { s.m_layerMask = 0; }, "NavMesh build: no level geometry to build from"},
    };
    for (const Case& c : cases)
    {
        engine::NavMeshBuildSettings settings = navtest::TestSettings();
        c.change(settings);
        engine::LogCapture log;
        EXPECT_FALSE(level.nav->BuildNavMesh(settings));
        ASSERT_EQ(log.Count(), 1u) << c.line;
        EXPECT_EQ(log.Lines()[0].text, c.line);
    }
    EXPECT_EQ(level.nav->Mesh(), nullptr);
}

// ---- the file -------------------------------------------------------------------------------

std::uint32_t ReadU32(const std::vector<std::uint8_t>& a_bytes, std::size_t a_at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, a_bytes.data() + a_at, 4);
    return v;
}
void WriteU32(std::vector<std::uint8_t>& a_bytes, std::size_t a_at, std::uint32_t a_v)
{
    std::memcpy(a_bytes.data() + a_at, &a_v, 4);
}
// Size and checksum made right again after a change, so that the check behind them is reached.
void Reseal(std::vector<std::uint8_t>& a_bytes)
{
    WriteU32(a_bytes, 8, static_cast<std::uint32_t>(a_bytes.size()));
    WriteU32(a_bytes, 12, engine::NavMesh::FileChecksum(std::span<const std::uint8_t>(a_bytes).subspan(32)));
}

// Offsets in the file (NavMeshFile.cpp): header 32, settings 36, grid 32, then the first tile's
// x, z and size, then its data: a 100-byte Detour header (15 ints, 3 floats, 2 x 3 floats, 1
// float), the vertices (12 bytes each), the 32-byte polygons.
constexpr std::size_t k_cellSizeAt = 32 + 16;
constexpr std::size_t k_tilesXAt = 32 + 36 + 24;
constexpr std::size_t k_tileAt = 100;
constexpr std::size_t k_tileDataAt = k_tileAt + 12;
constexpr std::size_t k_tileVertCountAt = k_tileDataAt + 28;

TEST(NavMeshFile, SavedAndLoadedMeshAnswersTheSame)
{
    NavTestLevel level(Maze());
    ASSERT_TRUE(level.Build());
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "orvo-navmesh-roundtrip.ovnm";
    ASSERT_TRUE(level.nav->Mesh()->Save(file));
    engine::LogCapture log;
    const std::shared_ptr<engine::NavMesh> loaded = engine::NavMesh::Load(file);
    std::filesystem::remove(file);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(loaded->ToBytes(), level.nav->Mesh()->ToBytes());
    EXPECT_EQ(loaded->Settings().m_agentRadius, k_radius);
    engine::NavMeshPath a;
    engine::NavMeshPath b;
    level.nav->Mesh()->CalculatePath({-8.0f, 0.0f, -8.0f}, {8.0f, 0.0f, 8.0f}, k_all, a);
    loaded->CalculatePath({-8.0f, 0.0f, -8.0f}, {8.0f, 0.0f, 8.0f}, k_all, b);
    EXPECT_EQ(a.corners, b.corners);
}

TEST(NavMeshFile, EveryKindOfBadFileIsRejectedWithOneLine)
{
    NavTestLevel level(Maze());
    ASSERT_TRUE(level.Build());
    const std::vector<std::uint8_t> good = level.nav->Mesh()->ToBytes();
    ASSERT_GT(good.size(), k_tileDataAt + 200);
    const std::uint32_t vertCount = ReadU32(good, k_tileVertCountAt);
    const std::size_t polysAt = k_tileDataAt + 100 + vertCount * 12;

    struct Case
    {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* problem;
    };
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "not a navigation mesh file"},
        {"magic", [](auto& b) { b[0] = 'X'; }, "not a navigation mesh file"},
        {"short header", [](auto& b) { b.erase(b.begin() + 20, b.end()); }, "truncated header"},
        {"version", [](auto& b) { WriteU32(b, 4, 99); }, "version 99 is not the supported version 1"},
        {"truncated", [](auto& b) { b.erase(b.end() - 8, b.end()); }, "the header gives"},
        {"damaged", [](auto& b) { b[b.size() / 2] ^= 0x40; }, "checksum mismatch (damaged file)"},
        {"settings", [](auto& b) { WriteU32(b, k_cellSizeAt, 0xFFC00000u); Reseal(b); },
         "bad settings: cell size and cell height must be positive"},
        {"grid", [](auto& b) { WriteU32(b, k_tilesXAt, 0); Reseal(b); }, "bad tile grid"},
        {"tile count", [](auto& b) { WriteU32(b, 16, 100000); Reseal(b); }, "more than its grid holds"},
        {"tile outside", [](auto& b) { WriteU32(b, k_tileAt, 77); Reseal(b); }, "tile 0: outside the grid"},
        {"tile past end", [](auto& b) { WriteU32(b, k_tileAt + 8, 0x7FFFFFF0u); Reseal(b); },
         "tile 0: its data runs past the end of the file"},
        {"tile magic", [](auto& b) { b[k_tileDataAt] ^= 0xFF; Reseal(b); },
         "tile 0: is not Detour tile data of the supported version"},
        {"tile place", [](auto& b) { WriteU32(b, k_tileDataAt + 8, ReadU32(b, k_tileDataAt + 8) + 1); Reseal(b); },
         "tile 0: has a header for another place in the grid"},
        {"tile counts", [](auto& b) { WriteU32(b, k_tileVertCountAt, ReadU32(b, k_tileVertCountAt) + 1); Reseal(b); },
         "tile 0: has counts that do not match its size"},
        {"poly vertex", [polysAt](auto& b) { b[polysAt + 4] = 0xFF; b[polysAt + 5] = 0x7F; Reseal(b); },
         "tile 0: has a polygon index out of range"},
        {"poly neighbour", [polysAt](auto& b) { b[polysAt + 16] = 0xFF; b[polysAt + 17] = 0x7F; Reseal(b); },
         "tile 0: has a polygon index out of range"},
        {"trailing", [](auto& b) { b.insert(b.end(), {0, 0, 0, 0}); Reseal(b); }, "bytes after the last tile"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        engine::LogCapture log;
        EXPECT_EQ(engine::NavMesh::FromBytes(bytes, "level.ovnm"), nullptr) << c.name;
        ASSERT_EQ(log.Count(), 1u) << c.name;
        const std::string line = log.Lines()[0].text;
        EXPECT_EQ(line.rfind("level.ovnm: ", 0), 0u) << line;
        EXPECT_NE(line.find(c.problem), std::string::npos) << c.name << ": " << line;
    }
    // A second tile at the first one's place: the second tile record copied over the first's.
    {
        engine::LogCapture log;
        std::vector<std::uint8_t> bytes = good;
        const std::uint32_t firstSize = ReadU32(bytes, k_tileAt + 8);
        const std::size_t second = k_tileDataAt + ((firstSize + 3u) & ~3u);
        WriteU32(bytes, second, ReadU32(bytes, k_tileAt));
        WriteU32(bytes, second + 4, ReadU32(bytes, k_tileAt + 4));
        Reseal(bytes);
        EXPECT_EQ(engine::NavMesh::FromBytes(bytes, "level.ovnm"), nullptr);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_NE(log.Lines()[0].text.find("tile 1: a second tile at"), std::string::npos) << log.Lines()[0].text;
    }
    {
        engine::LogCapture log;
        EXPECT_EQ(engine::NavMesh::Load("/nonexistent/level.ovnm"), nullptr);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Lines()[0].text, "/nonexistent/level.ovnm: cannot read the file");
    }
}

}  // namespace
