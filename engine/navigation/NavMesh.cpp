/*
 * Turns level triangles into a tiled Detour navigation mesh and answers position, ray, path and
 * random point queries on it. Build checks the settings and the source, sizes the tile grid, has
 * Init create the mesh and its query object, then runs BuildTile for each cell of the grid.
 * BuildTile takes one tile through Recast from voxels to polygons and swaps the result into the
 * mesh; RebuildTiles repeats that for the tiles around a changed box. The queries share the one
 * Detour query object, and they select polygons by the flag bits that BuildTile derives from the
 * area ids, so the filter and the tile flags have to follow the same scheme.
 */
#include "engine/navigation/NavMesh.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/core/Random.h"
#include "engine/navigation/detail/NavMeshImpl.h"

namespace engine
{

namespace
{

// Detour stores at most 6 vertices per polygon and refuses tile data made with more.
constexpr int k_maxVertsPerPoly = 6;
// Upper bound on the search nodes of one path search. A search that runs out of nodes ends with
// the best route so far, which CalculatePath reports as partial.
constexpr int k_queryNodes = 4096;
// Sizes the stack arrays for the polygons and corners of one query, so a route through more
// polygons is cut off here.
constexpr int k_maxPathPolys = 512;
// Salt bits of a 32-bit polygon reference must stay at 10 or more, so tile and polygon bits
// share 22.
constexpr int k_refBits = 22;
// Build refuses grids above 1 << 16 = 65536 tiles. At that limit 22 - 16 = 6 bits are left for
// polygons, which is 64 per tile.
constexpr int k_maxTileBits = 16;

// Smallest power of two that is not below a_v: 15 gives 16, 16 stays 16, and 0 gives 1. The
// argument must not exceed 1 << 31, or the shift runs out of bits and the loop never ends; Build's
// tile limit keeps it far below that.
unsigned NextPow2(unsigned a_v)
{
    unsigned result = 1;
    while (result < a_v)
    {
        result <<= 1;
    }
    return result;
}

// Rounds up: 16 gives 4, and 17 would give 5. Init passes a power of two, for which the result is
// exact.
int Log2(unsigned a_v)
{
    int result = 0;
    while ((1u << result) < a_v)
    {
        ++result;
    }
    return result;
}

bool Finite(const Vec3& a_v)
{
    return std::isfinite(a_v.x) && std::isfinite(a_v.y) && std::isfinite(a_v.z);
}

// Bit n of the mask admits area id n, because BuildTile gives each polygon the flag 1 << area. A
// mask of 0b1001 admits areas 0 and 3. A mask of 0 admits no polygon, so every query made with it
// finds nothing.
dtQueryFilter MakeFilter(std::uint32_t a_areaMask)
{
    dtQueryFilter filter;
    filter.setIncludeFlags(static_cast<unsigned short>(a_areaMask & k_navAllAreas));
    filter.setExcludeFlags(0);
    return filter;
}

// The extents around a query point within which the mesh is looked for.
void SearchExtents(const NavMeshBuildSettings& a_settings, float* a_extents)
{
    a_extents[0] = 2.0f;
    a_extents[1] = std::max(a_settings.m_agentHeight, 2.0f);
    a_extents[2] = 2.0f;
}

// Recast areas: 0 is "not walkable", so area id a is stored as a + 1 while voxelising.
unsigned char VoxelArea(std::uint8_t a_area)
{
    return a_area == k_navAreaNotWalkable ? RC_NULL_AREA : static_cast<unsigned char>(a_area + 1);
}

// Owns the Recast intermediates of one tile, so that each early return in BuildTile frees whatever
// was allocated by then; the members not yet reached are null, which the Recast free functions
// accept. Copying is deleted because two owners would free the same objects twice.
struct RecastTile
{
    rcHeightfield* heightfield = nullptr;
    rcCompactHeightfield* compact = nullptr;
    rcContourSet* contours = nullptr;
    rcPolyMesh* polys = nullptr;
    rcPolyMeshDetail* detail = nullptr;

    RecastTile() = default;
    RecastTile(const RecastTile&) = delete;
    RecastTile& operator=(const RecastTile&) = delete;
    ~RecastTile()
    {
        rcFreeHeightField(heightfield);
        rcFreeCompactHeightfield(compact);
        rcFreeContourSet(contours);
        rcFreePolyMesh(polys);
        rcFreePolyMeshDetail(detail);
    }
};

// Carries the caller's generator to NextRandom, which can take no arguments. It is set only while
// RandomPoint's Detour call runs, and being per thread it keeps callers on different threads from
// seeing each other's generator.
thread_local Random* t_random = nullptr;
float NextRandom()
{
    return t_random->Value01();
}

}  // namespace

// The query holds a pointer to the mesh, so it goes first. Either may be null when Init failed
// halfway; Detour accepts that.
NavMesh::Impl::~Impl()
{
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
}

// Returns the first problem found as text, or an empty string when the settings can be used. Build
// puts the text in its error line. The finite tests come first in each check because a NaN would
// slip through comparisons such as m_agentClimb < 0.
std::string NavMeshBuildSettings::Problem() const
{
    const auto positive = [](float a_v) { return std::isfinite(a_v) && a_v > 0.0f; };
    if (!positive(m_cellSize) || !positive(m_cellHeight))
    {
        return "cell size and cell height must be positive";
    }
    if (!positive(m_agentRadius) || !positive(m_agentHeight))
    {
        return "agent radius and height must be positive";
    }
    if (!std::isfinite(m_agentClimb) || m_agentClimb < 0.0f)
    {
        return "agent climb must be 0 or more";
    }
    if (!std::isfinite(m_agentMaxSlope) || m_agentMaxSlope < 0.0f || m_agentMaxSlope >= 90.0f)
    {
        return "agent max slope must be in [0, 90) degrees";
    }
    if (m_tileSize < 8 || m_tileSize > 1024)
    {
        return "tile size must be 8 to 1024 cells";
    }
    if (!std::isfinite(m_minRegionArea) || m_minRegionArea < 0.0f)
    {
        return "min region area must be 0 or more";
    }
    // Recast counts heights in cells of an 8-bit (climb) or 13-bit (height) field.
    if (m_agentHeight / m_cellHeight > 1000.0f || m_agentClimb / m_cellHeight > 250.0f ||
        m_agentRadius / m_cellSize > 250.0f)
    {
        return "agent sizes are too many cells for the cell sizes";
    }
    return {};
}

// Pairs each name with its member pointer by hand. The compiler does not check that the two match,
// so a mixed-up pair would describe one field under another's name.
void NavMeshBuildSettings::DescribeFields(RecordFields<NavMeshBuildSettings>& a_fields)
{
    a_fields.Add("m_agentRadius", &NavMeshBuildSettings::m_agentRadius);
    a_fields.Add("m_agentHeight", &NavMeshBuildSettings::m_agentHeight);
    a_fields.Add("m_agentClimb", &NavMeshBuildSettings::m_agentClimb);
    a_fields.Add("m_agentMaxSlope", &NavMeshBuildSettings::m_agentMaxSlope);
    a_fields.Add("m_cellSize", &NavMeshBuildSettings::m_cellSize);
    a_fields.Add("m_cellHeight", &NavMeshBuildSettings::m_cellHeight);
    a_fields.Add("m_tileSize", &NavMeshBuildSettings::m_tileSize);
    a_fields.Add("m_minRegionArea", &NavMeshBuildSettings::m_minRegionArea);
    a_fields.Add("m_layerMask", &NavMeshBuildSettings::m_layerMask);
}

// Sums the straight pieces between neighbouring corners: (0,0,0), (3,0,0), (3,0,4) gives 3 + 4 =
// 7. A path with no corner or a single one has length 0, as the loop starts at the second corner.
float NavMeshPath::Length() const
{
    float length = 0.0f;
    for (std::size_t i = 1; i < corners.size(); ++i)
    {
        length += Distance(corners[i - 1], corners[i]);
    }
    return length;
}

NavMesh::NavMesh() : m_impl(std::make_unique<Impl>()) {}
NavMesh::~NavMesh() = default;

// Stores the settings and the grid, then creates an empty mesh with room for every tile. The grid
// stays fixed afterwards: BuildTile and RebuildTiles derive tile bounds from these members, so
// they must be set before either runs. On failure the objects already allocated stay in m_impl and
// are freed with it.
bool NavMesh::Init(const NavMeshBuildSettings& a_settings, const Vec3& a_min, float a_maxY, int a_tilesX,
                   int a_tilesZ, std::string_view a_name)
{
    m_settings = a_settings;
    const float tileWidth = static_cast<float>(a_settings.m_tileSize) * a_settings.m_cellSize;
    m_tilesX = a_tilesX;
    m_tilesZ = a_tilesZ;
    m_gridMin = a_min;
    m_gridMax = Vec3(a_min.x + tileWidth * static_cast<float>(m_tilesX), a_maxY,
                     a_min.z + tileWidth * static_cast<float>(m_tilesZ));

    dtNavMeshParams params{};
    params.orig[0] = a_min.x;
    params.orig[1] = a_min.y;
    params.orig[2] = a_min.z;
    params.tileWidth = tileWidth;
    params.tileHeight = tileWidth;
    // The slot count is rounded up to a power of two so that it fills whole bits of the polygon
    // reference. A 5 x 3 grid has 15 tiles, which makes 16 slots and 4 tile bits; the other 22 - 4
    // = 18 bits allow 262144 polygons per tile.
    const unsigned tiles = NextPow2(static_cast<unsigned>(m_tilesX * m_tilesZ));
    const int tileBits = Log2(tiles);
    params.maxTiles = static_cast<int>(tiles);
    params.maxPolys = 1 << (k_refBits - tileBits);
    m_impl->mesh = dtAllocNavMesh();
    m_impl->query = dtAllocNavMeshQuery();
    // The order matters: the query can only be set up on a mesh that is already initialised, and
    // the null checks guard both calls.
    if (m_impl->mesh == nullptr || m_impl->query == nullptr || dtStatusFailed(m_impl->mesh->init(&params)) ||
        dtStatusFailed(m_impl->query->init(m_impl->mesh, k_queryNodes)))
    {
        Log::Error(Str(a_name, ": the navigation mesh could not be set up"));
        return false;
    }
    return true;
}

// Returns null after logging the reason if the input is unusable or any one tile fails, so a
// caller never receives a partly built mesh. Tiles without walkable ground are no failure; they
// are just absent from the mesh.
std::shared_ptr<NavMesh> NavMesh::Build(const NavMeshSource& a_source, const NavMeshBuildSettings& a_settings)
{
    const std::string problem = a_settings.Problem();
    if (!problem.empty())
    {
        Log::Error(Str("NavMesh build: ", problem));
        return nullptr;
    }
    if (a_source.indices.size() % 3 != 0 || a_source.areas.size() != a_source.TriangleCount())
    {
        Log::Error("NavMesh build: the source needs 3 indices and one area per triangle");
        return nullptr;
    }
    // The box starts inside out so that the first vertex sets both ends. Only vertices that a
    // triangle uses are checked and counted; a stray unused vertex does not enlarge the grid.
    Vec3 low(k_floatMax, k_floatMax, k_floatMax);
    Vec3 high = -low;
    for (const std::uint32_t index : a_source.indices)
    {
        if (index >= a_source.vertices.size() || !Finite(a_source.vertices[index]))
        {
            Log::Error("NavMesh build: a triangle indexes past the vertices or has a non-finite vertex");
            return nullptr;
        }
        low = Min(low, a_source.vertices[index]);
        high = Max(high, a_source.vertices[index]);
    }
    if (a_source.indices.empty())
    {
        Log::Error("NavMesh build: no level geometry to build from");
        return nullptr;
    }
    // Room above the highest surface for an agent standing on it.
    high.y += a_settings.m_agentHeight;
    const float tileWidth = static_cast<float>(a_settings.m_tileSize) * a_settings.m_cellSize;
    // Counted in double so that a huge level is turned away by the limit below before the counts
    // are cast to int. With 64 cells of 0.3 a tile is 19.2 wide, and a level 100 wide needs
    // ceil(5.2) = 6 tiles. The minimum of 1 covers geometry with no extent along an axis.
    const double tilesX = std::max(1.0, std::ceil(static_cast<double>(high.x - low.x) / tileWidth));
    const double tilesZ = std::max(1.0, std::ceil(static_cast<double>(high.z - low.z) / tileWidth));
    if (tilesX * tilesZ > static_cast<double>(1u << k_maxTileBits))
    {
        Log::Error(Str("NavMesh build: the level needs more than ", 1u << k_maxTileBits, " tiles at this tile size"));
        return nullptr;
    }
    std::shared_ptr<NavMesh> mesh(new NavMesh());
    if (!mesh->Init(a_settings, low, high.y, static_cast<int>(tilesX), static_cast<int>(tilesZ), "NavMesh build"))
    {
        return nullptr;
    }
    for (int z = 0; z < mesh->m_tilesZ; ++z)
    {
        for (int x = 0; x < mesh->m_tilesX; ++x)
        {
            if (!mesh->BuildTile(a_source, x, z))
            {
                return nullptr;
            }
        }
    }
    return mesh;
}

// Builds the tile at grid cell (a_x, a_z) and replaces the one there. True means the cell now
// matches the source, even if that leaves it empty. The old tile is removed only once its
// replacement is ready or the cell is known to be empty, so a failure in the Recast steps leaves
// it in place. The indices and areas of a_source are not checked here.
bool NavMesh::BuildTile(const NavMeshSource& a_source, int a_x, int a_z)
{
    const NavMeshBuildSettings& s = m_settings;
    rcContext context(false);
    rcConfig config{};
    config.cs = s.m_cellSize;
    config.ch = s.m_cellHeight;
    config.walkableSlopeAngle = s.m_agentMaxSlope;
    // Height and radius round up and climb rounds down, so that the voxel agent is never smaller
    // or more agile than the real one. With cells 0.3 wide and 0.2 high, height 1.9 becomes 10
    // cells, climb 0.5 becomes 2 and radius 0.5 becomes 2.
    config.walkableHeight = static_cast<int>(std::ceil(s.m_agentHeight / config.ch));
    config.walkableClimb = static_cast<int>(std::floor(s.m_agentClimb / config.ch));
    config.walkableRadius = static_cast<int>(std::ceil(s.m_agentRadius / config.cs));
    config.maxEdgeLen = static_cast<int>(12.0f / config.cs);
    config.maxSimplificationError = 1.3f;
    // Converts an area in world units to a number of cells: 2.0 with cells of 0.3 is 2 / 0.09,
    // which gives 22 cells.
    config.minRegionArea = static_cast<int>(s.m_minRegionArea / (config.cs * config.cs));
    config.mergeRegionArea = 400;
    config.maxVertsPerPoly = k_maxVertsPerPoly;
    config.tileSize = s.m_tileSize;
    // The border lets walls just outside the tile erode the walkable area inside it, so that
    // neighbouring tiles agree along their common edge.
    config.borderSize = config.walkableRadius + 3;
    // The border lies on both sides: 64 tile cells with a border of 5 make a field 74 cells wide.
    config.width = config.tileSize + config.borderSize * 2;
    config.height = config.width;
    config.detailSampleDist = config.cs * 6.0f;
    config.detailSampleMaxError = config.ch;

    const float tileWidth = static_cast<float>(s.m_tileSize) * s.m_cellSize;
    const float border = static_cast<float>(config.borderSize) * config.cs;
    const Vec3 tileMin(m_gridMin.x + tileWidth * static_cast<float>(a_x), m_gridMin.y,
                       m_gridMin.z + tileWidth * static_cast<float>(a_z));
    const Vec3 tileMax(tileMin.x + tileWidth, m_gridMax.y, tileMin.z + tileWidth);
    // Only x and z grow by the border. The vertical range is the same for the whole grid, as set
    // in Init.
    config.bmin[0] = tileMin.x - border;
    config.bmin[1] = tileMin.y;
    config.bmin[2] = tileMin.z - border;
    config.bmax[0] = tileMax.x + border;
    config.bmax[1] = tileMax.y;
    config.bmax[2] = tileMax.z + border;

    // The triangles that reach into the tile with its border.
    std::vector<float> vertices;
    std::vector<int> triangles;
    std::vector<unsigned char> areas;
    // Compared with the y of a unit normal, this tests the slope without an angle per triangle. At
    // 45 degrees it is about 0.707; a 60 degree slope has a normal y of 0.5 and fails.
    const float walkableCos = std::cos(s.m_agentMaxSlope * k_deg2Rad);
    for (std::size_t t = 0; t < a_source.TriangleCount(); ++t)
    {
        const Vec3& a = a_source.vertices[a_source.indices[t * 3]];
        const Vec3& b = a_source.vertices[a_source.indices[t * 3 + 1]];
        const Vec3& c = a_source.vertices[a_source.indices[t * 3 + 2]];
        const Vec3 low = Min(Min(a, b), c);
        const Vec3 high = Max(Max(a, b), c);
        // Triangles that only touch the edge are kept, and height plays no part in the test.
        if (high.x < config.bmin[0] || low.x > config.bmax[0] || high.z < config.bmin[2] || low.z > config.bmax[2])
        {
            continue;
        }
        const Vec3 normal = Cross(b - a, c - a).Normalized();
        // Each triangle gets its own three vertices, so shared corners are repeated and the
        // indices simply count up.
        const int first = static_cast<int>(vertices.size() / 3);
        for (const Vec3* v : {&a, &b, &c})
        {
            vertices.insert(vertices.end(), {v->x, v->y, v->z});
        }
        triangles.insert(triangles.end(), {first, first + 1, first + 2});
        // The winding decides which way a face points; one that faces down has a negative y and
        // fails. Triangles that fail are still rasterised, since they block the space they fill
        // even though nobody can stand on them.
        areas.push_back(normal.y > walkableCos ? VoxelArea(a_source.areas[t]) : RC_NULL_AREA);
    }

    // Looked up once, before anything is changed. A reference of 0 means that the cell holds no
    // tile yet.
    const dtTileRef existing = m_impl->mesh->getTileRefAt(a_x, a_z, 0);
    const auto clearTile = [&]
    {
        if (existing != 0)
        {
            // No output pointers are needed: the tile was added with DT_TILE_FREE_DATA, so the
            // mesh frees its data itself.
            m_impl->mesh->removeTile(existing, nullptr, nullptr);
        }
        // Always true, so that the paths which find nothing walkable can return it directly as
        // success.
        return true;
    };
    if (triangles.empty())
    {
        return clearTile();
    }

    RecastTile tile;
    tile.heightfield = rcAllocHeightfield();
    if (tile.heightfield == nullptr ||
        !rcCreateHeightfield(&context, *tile.heightfield, config.width, config.height, config.bmin, config.bmax,
                             config.cs, config.ch) ||
        !rcRasterizeTriangles(&context, vertices.data(), static_cast<int>(vertices.size() / 3), triangles.data(),
                              areas.data(), static_cast<int>(areas.size()), *tile.heightfield, config.walkableClimb))
    {
        Log::Error("NavMesh build: voxelising a tile failed");
        return false;
    }
    // This filter runs first because it makes low obstacles walkable when they can be stepped
    // onto; the two after it then take away spans at ledges and spans with too little headroom,
    // including any just added.
    rcFilterLowHangingWalkableObstacles(&context, config.walkableClimb, *tile.heightfield);
    rcFilterLedgeSpans(&context, config.walkableHeight, config.walkableClimb, *tile.heightfield);
    rcFilterWalkableLowHeightSpans(&context, config.walkableHeight, *tile.heightfield);

    tile.compact = rcAllocCompactHeightfield();
    if (tile.compact == nullptr || !rcBuildCompactHeightfield(&context, config.walkableHeight, config.walkableClimb,
                                                              *tile.heightfield, *tile.compact))
    {
        Log::Error("NavMesh build: compacting a tile failed");
        return false;
    }
    // Carved before the erosion, so that the agent radius is kept from holes as from walls.
    for (const NavCarveVolume& volume : a_source.carved)
    {
        const Vec3 low = volume.BoundsMin();
        const Vec3 high = volume.BoundsMax();
        if (high.x < config.bmin[0] || low.x > config.bmax[0] || high.z < config.bmin[2] || low.z > config.bmax[2])
        {
            continue;
        }
        // Recast reads only x and z from these points and takes the height range separately, so
        // minY is just a filler here. The four corners must run around a convex outline in order.
        float footprint[12];
        for (int i = 0; i < 4; ++i)
        {
            footprint[i * 3] = volume.corners[i].x;
            footprint[i * 3 + 1] = volume.minY;
            footprint[i * 3 + 2] = volume.corners[i].z;
        }
        // A cell of margin: the voxel floor lies up to a cell above the geometry's top.
        rcMarkConvexPolyArea(&context, footprint, 4, volume.minY - config.ch, volume.maxY + config.ch, RC_NULL_AREA,
                             *tile.compact);
    }
    tile.contours = rcAllocContourSet();
    tile.polys = rcAllocPolyMesh();
    tile.detail = rcAllocPolyMeshDetail();
    // The short-circuit keeps the steps in order, each one working on the result of the last: the
    // eroded area feeds the distance field, which the regions are grown from, and the contours
    // follow the regions. The border passed to the regions keeps its cells out of the tile's
    // polygons.
    if (tile.contours == nullptr || tile.polys == nullptr || tile.detail == nullptr ||
        !rcErodeWalkableArea(&context, config.walkableRadius, *tile.compact) ||
        !rcBuildDistanceField(&context, *tile.compact) ||
        !rcBuildRegions(&context, *tile.compact, config.borderSize, config.minRegionArea, config.mergeRegionArea) ||
        !rcBuildContours(&context, *tile.compact, config.maxSimplificationError, config.maxEdgeLen, *tile.contours))
    {
        Log::Error("NavMesh build: finding the walkable regions of a tile failed");
        return false;
    }
    // Nothing here can be walked on, for instance after a carve volume covered the whole floor, so
    // the old tile has to go as well.
    if (tile.contours->nconts == 0)
    {
        return clearTile();
    }
    if (!rcBuildPolyMesh(&context, *tile.contours, config.maxVertsPerPoly, *tile.polys) ||
        !rcBuildPolyMeshDetail(&context, *tile.polys, *tile.compact, config.detailSampleDist,
                               config.detailSampleMaxError, *tile.detail))
    {
        Log::Error("NavMesh build: making the polygons of a tile failed");
        return false;
    }
    rcPolyMesh& polys = *tile.polys;
    // Detour refuses to create a tile without polygons, which would look like an error further
    // down.
    if (polys.npolys == 0)
    {
        return clearTile();
    }
    for (int i = 0; i < polys.npolys; ++i)
    {
        // Undoes the + 1 of VoxelArea and sets the flag that MakeFilter's mask is tested against.
        // Area 3 was stored as 4, becomes 3 again and gets the flag 8. The flags have 16 bits, so
        // an area id must stay below 16 or its polygons could match no filter.
        const int area = polys.areas[i] - 1;
        polys.areas[i] = static_cast<unsigned char>(area);
        polys.flags[i] = static_cast<unsigned short>(1u << area);
    }
    // The voxel surface is the top of the cell column holding the floor: one cell height above
    // the geometry. Lowering the tile by it puts the surface on the floor.
    const float lift = config.ch;
    for (int i = 0; i < tile.detail->nverts; ++i)
    {
        tile.detail->verts[i * 3 + 1] -= lift;
    }

    dtNavMeshCreateParams params{};
    params.verts = polys.verts;
    params.vertCount = polys.nverts;
    params.polys = polys.polys;
    params.polyAreas = polys.areas;
    params.polyFlags = polys.flags;
    params.polyCount = polys.npolys;
    params.nvp = polys.nvp;
    params.detailMeshes = tile.detail->meshes;
    params.detailVerts = tile.detail->verts;
    params.detailVertsCount = tile.detail->nverts;
    params.detailTris = tile.detail->tris;
    params.detailTriCount = tile.detail->ntris;
    params.walkableHeight = s.m_agentHeight;
    params.walkableRadius = s.m_agentRadius;
    params.walkableClimb = s.m_agentClimb;
    // Detour's second grid axis, called y there, runs along world z.
    params.tileX = a_x;
    params.tileY = a_z;
    params.tileLayer = 0;
    dtVcopy(params.bmin, polys.bmin);
    dtVcopy(params.bmax, polys.bmax);
    // Polygon vertices are stored as cell counts from bmin, so lowering the box lowers them too.
    // The detail vertices are in world units and were lowered one by one above; both must move by
    // the same amount.
    params.bmin[1] -= lift;
    params.bmax[1] -= lift;
    params.cs = config.cs;
    params.ch = config.ch;
    params.buildBvTree = true;

    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&params, &data, &dataSize))
    {
        Log::Error("NavMesh build: a tile has too many vertices for the navigation mesh");
        return false;
    }
    // Detour allows one tile per cell and layer, so the old one must leave before the new one is
    // added.
    clearTile();
    // On success the mesh takes ownership of data and frees it with the tile. On failure it stays
    // ours, hence the dtFree below.
    if (dtStatusFailed(m_impl->mesh->addTile(data, dataSize, DT_TILE_FREE_DATA, 0, nullptr)))
    {
        dtFree(data);
        Log::Error("NavMesh build: a tile could not be added to the navigation mesh");
        return false;
    }
    return true;
}

// Rebuilds the tiles that a changed box can affect and returns how many succeeded, counting those
// that end up empty. a_source must hold all geometry of those tiles, not just the change, because
// each one is built from scratch. It must also meet the conditions that Build checks, since they
// are not tested again.
int NavMesh::RebuildTiles(const NavMeshSource& a_source, const Vec3& a_min, const Vec3& a_max)
{
    const float tileWidth = static_cast<float>(m_settings.m_tileSize) * m_settings.m_cellSize;
    // The agent radius and the border reach into the neighbouring tile.
    const float reach = m_settings.m_agentRadius + 3.0f * m_settings.m_cellSize;
    const auto tileOf = [&](float a_value, float a_origin, int a_count)
    {
        return Clamp(static_cast<int>(std::floor((a_value - a_origin) / tileWidth)), 0, a_count - 1);
    };
    if (!Finite(a_min) || !Finite(a_max))
    {
        return 0;
    }
    // Needed before the clamping in tileOf, which would otherwise pull a box far outside the grid
    // onto its edge tiles and rebuild them for nothing.
    if (a_max.x + reach < m_gridMin.x || a_min.x - reach > m_gridMax.x || a_max.z + reach < m_gridMin.z ||
        a_min.z - reach > m_gridMax.z)
    {
        return 0;
    }
    // With tiles 20 wide, origin 0 and a reach of 1.4, a box from 19 to 19.5 covers 17.6 to 20.9,
    // so tiles 0 and 1 are both rebuilt.
    const int x0 = tileOf(a_min.x - reach, m_gridMin.x, m_tilesX);
    const int x1 = tileOf(a_max.x + reach, m_gridMin.x, m_tilesX);
    const int z0 = tileOf(a_min.z - reach, m_gridMin.z, m_tilesZ);
    const int z1 = tileOf(a_max.z + reach, m_gridMin.z, m_tilesZ);
    int rebuilt = 0;
    for (int z = z0; z <= z1; ++z)
    {
        for (int x = x0; x <= x1; ++x)
        {
            if (BuildTile(a_source, x, z))
            {
                ++rebuilt;
            }
        }
    }
    // The revision changes once per call, however many tiles were rebuilt, and stays the same if
    // none was.
    if (rebuilt > 0)
    {
        ++m_revision;
    }
    return rebuilt;
}

// Counts filled slots, since a slot without a header holds no tile. The result can be below the
// grid size because cells without walkable ground have none, and the slot count itself is rounded
// up by Init.
int NavMesh::TileCount() const
{
    int count = 0;
    const dtNavMesh& mesh = *m_impl->mesh;
    for (int i = 0; i < mesh.getMaxTiles(); ++i)
    {
        const dtMeshTile* tile = mesh.getTile(i);
        count += (tile != nullptr && tile->header != nullptr) ? 1 : 0;
    }
    return count;
}

int NavMesh::PolygonCount() const
{
    int count = 0;
    const dtNavMesh& mesh = *m_impl->mesh;
    for (int i = 0; i < mesh.getMaxTiles(); ++i)
    {
        const dtMeshTile* tile = mesh.getTile(i);
        count += (tile != nullptr && tile->header != nullptr) ? tile->header->polyCount : 0;
    }
    return count;
}

// Finds the nearest mesh point within a_maxDistance. When it returns false, a_hit is back at its
// defaults and not left over from an earlier call.
bool NavMesh::SamplePosition(const Vec3& a_position, float a_maxDistance, std::uint32_t a_areaMask,
                             NavMeshHit& a_hit) const
{
    a_hit = NavMeshHit();
    // Written as !(x >= 0) so that a NaN distance is rejected along with negative ones.
    if (!Finite(a_position) || !(a_maxDistance >= 0.0f) || !std::isfinite(a_maxDistance))
    {
        return false;
    }
    const dtQueryFilter filter = MakeFilter(a_areaMask);
    const float extents[3] = {a_maxDistance, a_maxDistance, a_maxDistance};
    dtPolyRef ref = 0;
    float nearest[3];
    // Detour reports success with a reference of 0 when the search box holds no matching polygon,
    // so both have to be tested.
    if (dtStatusFailed(m_impl->query->findNearestPoly(&a_position.x, extents, &filter, &ref, nearest)) || ref == 0)
    {
        return false;
    }
    const Vec3 point(nearest[0], nearest[1], nearest[2]);
    const float distance = Distance(point, a_position);
    // Detour searches a box, whose corners lie farther away than its sides: for a distance of 1 a
    // corner is about 1.73 away. This check cuts the result down to a sphere.
    if (distance > a_maxDistance)
    {
        return false;
    }
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    m_impl->mesh->getTileAndPolyByRefUnsafe(ref, &tile, &poly);
    a_hit.position = point;
    a_hit.normal = Vec3::Up();
    a_hit.distance = distance;
    a_hit.area = poly->getArea();
    a_hit.hit = true;
    return true;
}

// Walks the mesh surface from a_from towards a_to and returns true if an edge stops it. False has
// two meanings: the way is clear, and a_hit holds the end point, or no ray could be cast, and
// a_hit stays at its defaults. Distances are measured from the start after it is snapped to the
// mesh.
bool NavMesh::Raycast(const Vec3& a_from, const Vec3& a_to, std::uint32_t a_areaMask, NavMeshHit& a_hit) const
{
    a_hit = NavMeshHit();
    if (!Finite(a_from) || !Finite(a_to))
    {
        return false;
    }
    const dtQueryFilter filter = MakeFilter(a_areaMask);
    float extents[3];
    SearchExtents(m_settings, extents);
    dtPolyRef start = 0;
    float startPos[3];
    if (dtStatusFailed(m_impl->query->findNearestPoly(&a_from.x, extents, &filter, &start, startPos)) || start == 0)
    {
        return false;
    }
    float t = 0.0f;
    float normal[3] = {0.0f, 0.0f, 0.0f};
    dtPolyRef path[k_maxPathPolys];
    int pathCount = 0;
    m_impl->query->raycast(start, startPos, &a_to.x, &filter, &t, normal, path, &pathCount, k_maxPathPolys);
    const Vec3 from(startPos[0], startPos[1], startPos[2]);
    // Detour gives the hit as a fraction of the ray, and a very large value if the end was
    // reached. From x = 0 to x = 10, t = 0.25 stops at 2.5.
    const bool blocked = t <= 1.0f;
    Vec3 end = blocked ? LerpUnclamped(from, a_to, t) : a_to;
    // The ray is traced in x and z only, so the height on the straight line may be above or below
    // the floor. The last polygon crossed supplies the real one; if it cannot, the line's height
    // is kept.
    float height = end.y;
    if (pathCount > 0 && dtStatusSucceed(m_impl->query->getPolyHeight(path[pathCount - 1], &end.x, &height)))
    {
        end.y = height;
    }
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    m_impl->mesh->getTileAndPolyByRefUnsafe(pathCount > 0 ? path[pathCount - 1] : start, &tile, &poly);
    a_hit.position = end;
    a_hit.normal = Vec3(normal[0], normal[1], normal[2]);
    a_hit.distance = Distance(from, end);
    a_hit.area = poly->getArea();
    a_hit.hit = blocked;
    return blocked;
}

// Snaps both ends to the mesh, finds the chain of polygons between them and pulls it straight into
// corners. Each false return before the corners are read leaves the path Invalid and without
// corners. A partial path returns true, so callers who need to arrive must check the status.
bool NavMesh::CalculatePath(const Vec3& a_from, const Vec3& a_to, std::uint32_t a_areaMask,
                            NavMeshPath& a_path) const
{
    a_path.status = ENavMeshPathStatus::Invalid;
    a_path.corners.clear();
    if (!Finite(a_from) || !Finite(a_to))
    {
        return false;
    }
    const dtQueryFilter filter = MakeFilter(a_areaMask);
    float extents[3];
    SearchExtents(m_settings, extents);
    dtPolyRef startRef = 0;
    dtPolyRef endRef = 0;
    float start[3];
    float end[3];
    // The search writes to the query's node pool although this method is const, so two path
    // searches on the same mesh must not overlap.
    dtNavMeshQuery& query = *m_impl->query;
    if (dtStatusFailed(query.findNearestPoly(&a_from.x, extents, &filter, &startRef, start)) || startRef == 0 ||
        dtStatusFailed(query.findNearestPoly(&a_to.x, extents, &filter, &endRef, end)) || endRef == 0)
    {
        return false;
    }
    dtPolyRef polys[k_maxPathPolys];
    int polyCount = 0;
    const dtStatus status = query.findPath(startRef, endRef, start, end, &filter, polys, &polyCount, k_maxPathPolys);
    if (dtStatusFailed(status) || polyCount == 0)
    {
        return false;
    }
    // The second test also catches a chain that was cut off at k_maxPathPolys before it reached
    // the target.
    const bool partial = dtStatusDetail(status, DT_PARTIAL_RESULT) || polys[polyCount - 1] != endRef;
    if (partial)
    {
        // The end of a partial path is the nearest point of its last polygon.
        query.closestPointOnPoly(polys[polyCount - 1], end, end, nullptr);
    }
    float straight[k_maxPathPolys * 3];
    int straightCount = 0;
    query.findStraightPath(start, end, polys, polyCount, straight, nullptr, nullptr, &straightCount, k_maxPathPolys);
    a_path.corners.reserve(static_cast<std::size_t>(straightCount));
    for (int i = 0; i < straightCount; ++i)
    {
        a_path.corners.emplace_back(straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]);
    }
    a_path.status = partial ? ENavMeshPathStatus::Partial : ENavMeshPathStatus::Complete;
    return !a_path.corners.empty();
}

// Picks a point on a polygon that the mask admits. a_point is written only on success.
bool NavMesh::RandomPoint(Random& a_random, std::uint32_t a_areaMask, Vec3& a_point) const
{
    const dtQueryFilter filter = MakeFilter(a_areaMask);
    dtPolyRef ref = 0;
    float point[3];
    // Detour's random source is a plain function; the generator is handed over for this call.
    t_random = &a_random;
    const dtStatus status = m_impl->query->findRandomPoint(&filter, NextRandom, &ref, point);
    t_random = nullptr;
    if (dtStatusFailed(status) || ref == 0)
    {
        return false;
    }
    a_point = Vec3(point[0], point[1], point[2]);
    return true;
}

}  // namespace engine
