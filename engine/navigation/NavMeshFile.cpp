// The navigation-mesh file: little-endian, versioned, checksummed, validated completely before
// any tile reaches Detour (Detour trusts tile data and would read out of bounds on a bad count).
//
//   header   "OVNM", u32 version, u32 file size, u32 CRC-32 of every byte after the header,
//            u32 tile count, 3 x u32 reserved (0)                                     32 bytes
//   settings f32 agent radius, height, climb, max slope, cell size, cell height,
//            i32 tile size, f32 min region area, u32 layer mask                      36 bytes
//   grid     f32 x 3 min, f32 x 3 max, i32 tiles x, i32 tiles z                       32 bytes
//   tiles    each: i32 x, i32 z, u32 byte count, the Detour tile data, zero padding to 4

#include <DetourAlloc.h>
#include <DetourNavMesh.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "engine/core/FileContents.h"
#include "engine/core/Log.h"
#include "engine/navigation/NavMesh.h"
#include "engine/navigation/detail/NavMeshImpl.h"

namespace engine
{

namespace
{

constexpr std::array<std::uint8_t, 4> k_magic = {'O', 'V', 'N', 'M'};
constexpr std::size_t k_headerSize = 32;
// These sizes must follow the fields that ToBytes writes and FromBytes reads: nine 4-byte values
// for the settings, eight for the grid, three for a tile record. FromBytes checks for room with
// them before a group of reads, so a field added in one place only would shift everything after
// it.
constexpr std::size_t k_settingsSize = 36;
constexpr std::size_t k_gridSize = 32;
constexpr std::size_t k_tileRecordSize = 12;

// Appends values low byte first by shifting, so the result does not depend on the machine's byte
// order: U32(258) appends 02 01 00 00.
class Writer
{
public:
    void U32(std::uint32_t a_v)
    {
        for (int i = 0; i < 4; ++i)
        {
            bytes.push_back(static_cast<std::uint8_t>(a_v >> (8 * i)));
        }
    }
    void I32(std::int32_t a_v) { U32(static_cast<std::uint32_t>(a_v)); }
    void F32(float a_v)
    {
        std::uint32_t bits = 0;
        // Copies the bit pattern, so a float comes back from Reader::F32 exactly as it was, with
        // no rounding.
        std::memcpy(&bits, &a_v, 4);
        U32(bits);
    }
    // Overwrites four bytes already written, for header values known only once the rest exists.
    // The caller must keep a_at + 4 within bytes.
    void Put(std::uint32_t a_at, std::uint32_t a_v)
    {
        for (int i = 0; i < 4; ++i)
        {
            bytes[a_at + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(a_v >> (8 * i));
        }
    }
    std::vector<std::uint8_t> bytes;
};

// Bounds-checked reading: a read past the end sets the failure and yields zeros.
class Reader
{
public:
    explicit Reader(std::span<const std::uint8_t> a_bytes) : m_bytes(a_bytes) {}
    // Subtracts instead of adding a_count to m_at, so a huge count taken from the input cannot
    // wrap round and pass.
    bool Has(std::size_t a_count) const { return m_at <= m_bytes.size() && m_bytes.size() - m_at >= a_count; }
    std::uint32_t U32()
    {
        if (!Has(4))
        {
            // One past the end marks the failure and makes it last: from here on Has is false even
            // for 0 bytes. A caller can therefore read several values and check once afterwards.
            m_at = m_bytes.size() + 1;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
        {
            // The cast comes before the shift because a byte promotes to int, and 0x80 or more
            // shifted by 24 would not fit in one.
            v |= static_cast<std::uint32_t>(m_bytes[m_at + static_cast<std::size_t>(i)]) << (8 * i);
        }
        m_at += 4;
        return v;
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    float F32()
    {
        const std::uint32_t bits = U32();
        float v = 0.0f;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    std::span<const std::uint8_t> Take(std::size_t a_count)
    {
        if (!Has(a_count))
        {
            m_at = m_bytes.size() + 1;
            return {};
        }
        const auto result = m_bytes.subspan(m_at, a_count);
        m_at += a_count;
        return result;
    }
    void Skip(std::size_t a_count) { Take(a_count); }
    std::size_t Position() const { return m_at; }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

// Rounds up to a multiple of 4: 13 becomes 16, and 16 stays 16.
constexpr std::size_t Align4(std::size_t a_v)
{
    return (a_v + 3u) & ~std::size_t{3};
}

// Comparisons with NaN are false, so a test of the form "too large" would let it through; loaded
// floats are put through this as well.
bool Finite(const float* a_values, std::size_t a_count)
{
    for (std::size_t i = 0; i < a_count; ++i)
    {
        if (!std::isfinite(a_values[i]))
        {
            return false;
        }
    }
    return true;
}

// Checks a Detour tile completely: the layout its counts imply must be its size, and every index
// that Detour follows without a check must be in range. Returns the problem, or empty.
std::string TileProblem(const unsigned char* a_data, std::size_t a_size, int a_x, int a_z)
{
    // Has to come first, since the header fields can only be read once the data is known to hold a
    // whole dtMeshHeader.
    if (a_size < sizeof(dtMeshHeader))
    {
        return "is shorter than a tile header";
    }
    const auto* header = reinterpret_cast<const dtMeshHeader*>(a_data);
    if (header->magic != DT_NAVMESH_MAGIC || header->version != DT_NAVMESH_VERSION)
    {
        return "is not Detour tile data of the supported version";
    }
    // Detour places a tile by the x and y in its own header, with y being this grid's z. A
    // mismatch would put the tile in another cell than the one FromBytes checked.
    if (header->x != a_x || header->y != a_z || header->layer != 0)
    {
        return "has a header for another place in the grid";
    }
    const int counts[] = {header->polyCount,      header->vertCount,      header->maxLinkCount,
                          header->detailMeshCount, header->detailVertCount, header->detailTriCount,
                          header->bvNodeCount,     header->offMeshConCount};
    for (const int count : counts)
    {
        // The limit is 1,048,576 per count. A negative count would become an enormous std::size_t
        // in the layout sums below, and the upper bound keeps those sums from overflowing.
        if (count < 0 || count > (1 << 20))
        {
            return "has a count out of range";
        }
    }
    if (header->polyCount < 1 || header->vertCount < 3 || header->maxLinkCount < 1)
    {
        return "has no polygons, vertices or links";
    }
    if (header->offMeshConCount != 0 || header->offMeshBase != header->polyCount)
    {
        return "has off-mesh connections, which this engine does not build";
    }
    if (header->detailMeshCount != header->polyCount)
    {
        return "does not have one detail mesh per polygon";
    }
    // Reads three floats from walkableHeight on: the walkable height, radius and climb, which lie
    // side by side in dtMeshHeader.
    if (!Finite(&header->walkableHeight, 3) || !Finite(header->bmin, 3) || !Finite(header->bmax, 3) ||
        !std::isfinite(header->bvQuantFactor) || header->bvQuantFactor <= 0.0f)
    {
        return "has non-finite header values";
    }
    const auto n = [](int a_count) { return static_cast<std::size_t>(a_count); };
    // Follows the order in which Detour lays out a tile, each section rounded up to 4 bytes. With
    // a 100-byte header, vertices start at 100; four of them take 48 bytes, so polygons start at
    // 148. For links only the space counts, because addTile fills them in itself.
    const std::size_t vertsAt = Align4(sizeof(dtMeshHeader));
    const std::size_t polysAt = vertsAt + Align4(sizeof(float) * 3 * n(header->vertCount));
    const std::size_t linksAt = polysAt + Align4(sizeof(dtPoly) * n(header->polyCount));
    const std::size_t detailMeshesAt = linksAt + Align4(sizeof(dtLink) * n(header->maxLinkCount));
    const std::size_t detailVertsAt = detailMeshesAt + Align4(sizeof(dtPolyDetail) * n(header->detailMeshCount));
    const std::size_t detailTrisAt = detailVertsAt + Align4(sizeof(float) * 3 * n(header->detailVertCount));
    const std::size_t bvAt = detailTrisAt + Align4(4 * n(header->detailTriCount));
    const std::size_t end = bvAt + Align4(sizeof(dtBVNode) * n(header->bvNodeCount));
    // An exact match means that each section lies inside the buffer, which the pointers and loops
    // below rely on.
    if (end != a_size)
    {
        return "has counts that do not match its size";
    }
    const auto* verts = reinterpret_cast<const float*>(a_data + vertsAt);
    const auto* polys = reinterpret_cast<const dtPoly*>(a_data + polysAt);
    const auto* details = reinterpret_cast<const dtPolyDetail*>(a_data + detailMeshesAt);
    const auto* detailVerts = reinterpret_cast<const float*>(a_data + detailVertsAt);
    const auto* detailTris = a_data + detailTrisAt;
    const auto* bvNodes = reinterpret_cast<const dtBVNode*>(a_data + bvAt);
    if (!Finite(verts, 3 * n(header->vertCount)) || !Finite(detailVerts, 3 * n(header->detailVertCount)))
    {
        return "has a non-finite vertex";
    }
    for (int p = 0; p < header->polyCount; ++p)
    {
        const dtPoly& poly = polys[p];
        // The vertex count is checked before the loop below because verts and neis hold only
        // DT_VERTS_PER_POLYGON entries. Detour's area field can go up to 63, while area masks here
        // cover 0 to 15.
        if (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON || poly.getType() != DT_POLYTYPE_GROUND ||
            poly.getArea() >= k_navAreaCount)
        {
            return "has a polygon of a bad size, type or area";
        }
        for (int j = 0; j < poly.vertCount; ++j)
        {
            // An inner neighbour is stored as polygon index plus one, with 0 for no neighbour, so
            // with 10 polygons the value 10 is valid and means polygon 9. With DT_EXT_LINK set,
            // the low bits give one of eight tile sides, 0 to 7.
            const unsigned short nei = poly.neis[j];
            const bool external = (nei & DT_EXT_LINK) != 0;
            if (poly.verts[j] >= header->vertCount || (external && (nei & 0x7fff) > 7) ||
                (!external && nei > header->polyCount))
            {
                return "has a polygon index out of range";
            }
        }
        const dtPolyDetail& detail = details[p];
        // Widening to std::size_t before adding keeps a base near the 32-bit limit from wrapping
        // to a small sum where std::size_t has 64 bits.
        if (std::size_t{detail.vertBase} + detail.vertCount > n(header->detailVertCount) ||
            std::size_t{detail.triBase} + detail.triCount > n(header->detailTriCount) || detail.triCount == 0)
        {
            return "has a detail mesh out of range";
        }
        for (unsigned t = 0; t < detail.triCount; ++t)
        {
            // A detail triangle takes four bytes, three indices and a flag byte, and only the
            // indices are checked. Indices below poly.vertCount mean the polygon's own corners,
            // the rest its detail vertices: 5 corners and 2 detail vertices allow 0 to 6.
            const unsigned char* tri = detailTris + 4 * (std::size_t{detail.triBase} + t);
            for (int k = 0; k < 3; ++k)
            {
                if (tri[k] >= poly.vertCount + detail.vertCount)
                {
                    return "has a detail triangle index out of range";
                }
            }
        }
    }
    for (int b = 0; b < header->bvNodeCount; ++b)
    {
        // A negative value is the distance to skip. With 10 nodes, node 3 may hold -7, which lands
        // exactly on the end at 10, but not -8. INT32_MIN is ruled out first because subtracting
        // it would overflow.
        const int index = bvNodes[b].i;
        // A leaf names a polygon; an inner node skips its subtree, so it must move forward.
        if ((index >= 0 && index >= header->polyCount) || (index < 0 && (index == INT32_MIN || b - index > header->bvNodeCount)))
        {
            return "has a bounding-volume node out of range";
        }
    }
    return {};
}

}  // namespace

std::uint32_t NavMesh::FileChecksum(std::span<const std::uint8_t> a_bytes)
{
    // Built once, on the first call. Each entry is the result of eight one-bit steps on that byte
    // value, so the loop below needs one lookup per byte.
    static const std::array<std::uint32_t, 256> s_table = []
    {
        std::array<std::uint32_t, 256> table{};
        for (std::uint32_t i = 0; i < 256; ++i)
        {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
            {
                c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            table[i] = c;
        }
        return table;
    }();
    // The register starts with all bits set and is inverted at the end, as CRC-32 prescribes;
    // empty input therefore gives 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : a_bytes)
    {
        crc = s_table[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

// Writes the header with zeros for size and checksum, then settings, grid and tiles, and fills in
// the two values last. The order of the fields must stay the same as in FromBytes.
std::vector<std::uint8_t> NavMesh::ToBytes() const
{
    Writer w;
    w.bytes.insert(w.bytes.end(), k_magic.begin(), k_magic.end());
    w.U32(k_fileVersion);
    w.U32(0);  // size, patched below
    w.U32(0);  // checksum, patched below
    // FromBytes reads exactly this many records, so the count has to equal the number of tiles the
    // loop below writes.
    w.U32(static_cast<std::uint32_t>(TileCount()));
    w.U32(0);
    w.U32(0);
    w.U32(0);
    const NavMeshBuildSettings& s = m_settings;
    for (const float v : {s.m_agentRadius, s.m_agentHeight, s.m_agentClimb, s.m_agentMaxSlope, s.m_cellSize,
                          s.m_cellHeight})
    {
        w.F32(v);
    }
    w.I32(s.m_tileSize);
    w.F32(s.m_minRegionArea);
    w.U32(s.m_layerMask);
    for (const float v : {m_gridMin.x, m_gridMin.y, m_gridMin.z, m_gridMax.x, m_gridMax.y, m_gridMax.z})
    {
        w.F32(v);
    }
    w.I32(m_tilesX);
    w.I32(m_tilesZ);
    // Tiles in grid order, so the bytes do not depend on Detour's slot order.
    const dtNavMesh& mesh = *m_impl->mesh;
    for (int z = 0; z < m_tilesZ; ++z)
    {
        for (int x = 0; x < m_tilesX; ++x)
        {
            const dtMeshTile* tile = mesh.getTileAt(x, z, 0);
            // A grid cell without a tile gets no record at all; on loading it simply stays empty.
            if (tile == nullptr || tile->header == nullptr)
            {
                continue;
            }
            w.I32(x);
            w.I32(z);
            w.U32(static_cast<std::uint32_t>(tile->dataSize));
            w.bytes.insert(w.bytes.end(), tile->data, tile->data + tile->dataSize);
            // Padding the whole buffer pads the tile data alone, because everything before it, 100
            // bytes up to the grid's end and 12 per record, is already a multiple of 4.
            w.bytes.resize(Align4(w.bytes.size()), 0);
        }
    }
    // Offsets 8 and 12 follow the magic and the version. The checksum covers only bytes from 32
    // on, so patching the header does not change it.
    w.Put(8, static_cast<std::uint32_t>(w.bytes.size()));
    w.Put(12, FileChecksum(std::span<const std::uint8_t>(w.bytes).subspan(k_headerSize)));
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // buffer would be copied.
    return std::move(w.bytes);
}

bool NavMesh::Save(const std::filesystem::path& a_file) const
{
    std::string error;
    if (!WriteFileAtomically(a_file, ToBytes(), error))
    {
        Log::Error(Str(a_file.string(), ": ", error));
        return false;
    }
    return true;
}

std::shared_ptr<NavMesh> NavMesh::Load(const std::filesystem::path& a_file)
{
    std::string bytes;
    std::string error;
    if (!ReadFileContents(a_file, bytes, error, k_maxBinaryFileBytes))
    {
        Log::Error(Str(a_file.string(), ": ", error));
        return nullptr;
    }
    // The span points into the local string, which is enough because FromBytes copies each tile's
    // data before Detour gets it.
    return FromBytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                     a_file.string());
}

// Checks in order: magic, header, version, size, checksum, settings, grid, then tile by tile. A
// mesh that fails halfway is dropped with its shared_ptr, so the caller gets a complete mesh or
// null.
std::shared_ptr<NavMesh> NavMesh::FromBytes(std::span<const std::uint8_t> a_bytes, std::string_view a_name)
{
    const auto fail = [&](std::string_view a_problem)
    {
        Log::Error(Str(a_name, ": ", a_problem));
        return nullptr;
    };
    Reader r(a_bytes);
    const auto magic = r.Take(4);
    if (magic.size() != 4 || !std::equal(magic.begin(), magic.end(), k_magic.begin()))
    {
        return fail("not a navigation mesh file");
    }
    const std::uint32_t version = r.U32();
    const std::uint32_t size = r.U32();
    const std::uint32_t checksum = r.U32();
    const std::uint32_t tileCount = r.U32();
    r.Skip(12);
    // False only after a failed read. A 20-byte input has all the values read above, but skipping
    // the last 12 bytes fails and ends here. Passing also guarantees the 32 bytes that the subspan
    // for the checksum needs.
    if (!r.Has(0))
    {
        return fail("truncated header");
    }
    // Tested before size and checksum, so that a file of another version is reported as such and
    // not as damaged.
    if (version != k_fileVersion)
    {
        return fail(Str("version ", version, " is not the supported version ", k_fileVersion));
    }
    if (size != a_bytes.size())
    {
        return fail(Str("the header gives ", size, " bytes but the file has ", a_bytes.size()));
    }
    if (checksum != FileChecksum(a_bytes.subspan(k_headerSize)))
    {
        return fail("checksum mismatch (damaged file)");
    }
    // This one check covers the 68 bytes of settings and grid, so the reads below are not checked
    // one by one.
    if (!r.Has(k_settingsSize + k_gridSize))
    {
        return fail("truncated settings");
    }
    NavMeshBuildSettings s;
    s.m_agentRadius = r.F32();
    s.m_agentHeight = r.F32();
    s.m_agentClimb = r.F32();
    s.m_agentMaxSlope = r.F32();
    s.m_cellSize = r.F32();
    s.m_cellHeight = r.F32();
    s.m_tileSize = r.I32();
    s.m_minRegionArea = r.F32();
    s.m_layerMask = r.U32();
    const std::string problem = s.Problem();
    if (!problem.empty())
    {
        return fail(Str("bad settings: ", problem));
    }
    Vec3 gridMin;
    Vec3 gridMax;
    gridMin.x = r.F32();
    gridMin.y = r.F32();
    gridMin.z = r.F32();
    gridMax.x = r.F32();
    gridMax.y = r.F32();
    gridMax.z = r.F32();
    const int tilesX = r.I32();
    const int tilesZ = r.I32();
    const float tileWidth = static_cast<float>(s.m_tileSize) * s.m_cellSize;
    const float gridValues[] = {gridMin.x, gridMin.y, gridMin.z, gridMax.x, gridMax.y, gridMax.z};
    // Init is not given the stored maximum x and z, so they must agree with the minimum plus the
    // tiles, within a thousandth of a tile. With 64 cells of 0.1 m a tile is 6.4 m wide: ten tiles
    // from 0 must end within 0.0064 m of 64.
    if (!Finite(gridValues, 6) || tilesX < 1 || tilesZ < 1 || gridMax.y < gridMin.y ||
        std::fabs(gridMin.x + tileWidth * static_cast<float>(tilesX) - gridMax.x) > tileWidth * 1e-3f ||
        std::fabs(gridMin.z + tileWidth * static_cast<float>(tilesZ) - gridMax.z) > tileWidth * 1e-3f)
    {
        return fail("bad tile grid");
    }
    // At most 65,536 cells: 256 x 256 passes, 256 x 257 does not. The product is taken in 64 bits
    // because two large ints would overflow.
    if (static_cast<std::uint64_t>(tilesX) * static_cast<std::uint64_t>(tilesZ) > (1u << 16))
    {
        return fail("bad tile grid");
    }
    if (tileCount > static_cast<std::uint64_t>(tilesX) * static_cast<std::uint64_t>(tilesZ))
    {
        return fail(Str("it lists ", tileCount, " tiles, more than its grid holds"));
    }
    std::shared_ptr<NavMesh> mesh(new NavMesh());
    {
        // Init logs only its own failures; the grid was checked above, so none is expected.
        if (!mesh->Init(s, gridMin, gridMax.y, tilesX, tilesZ, a_name))
        {
            return nullptr;
        }
    }
    std::set<std::pair<int, int>> seen;
    for (std::uint32_t t = 0; t < tileCount; ++t)
    {
        if (!r.Has(k_tileRecordSize))
        {
            return fail(Str("tile ", t, ": truncated"));
        }
        const int x = r.I32();
        const int z = r.I32();
        const std::uint32_t dataSize = r.U32();
        if (x < 0 || x >= tilesX || z < 0 || z >= tilesZ)
        {
            return fail(Str("tile ", t, ": outside the grid"));
        }
        if (!seen.insert({x, z}).second)
        {
            return fail(Str("tile ", t, ": a second tile at (", x, ", ", z, ")"));
        }
        const std::span<const std::uint8_t> data = r.Take(dataSize);
        // A failed Take gives an empty span, which differs from any non-zero dataSize; a size of 0
        // would match it and so needs its own test.
        if (data.size() != dataSize || dataSize == 0)
        {
            return fail(Str("tile ", t, ": its data runs past the end of the file"));
        }
        // If the padding is missing, the position moves past the end, and the next record or the
        // final position check fails.
        r.Skip(Align4(dataSize) - dataSize);
        // Detour keeps pointers into the data, so it is checked in the aligned copy it will own.
        auto* copy = static_cast<unsigned char*>(dtAlloc(dataSize, DT_ALLOC_PERM));
        std::memcpy(copy, data.data(), dataSize);
        const std::string tileProblem = TileProblem(copy, dataSize, x, z);
        if (!tileProblem.empty())
        {
            dtFree(copy);
            return fail(Str("tile ", t, ": ", tileProblem));
        }
        // With DT_TILE_FREE_DATA the mesh owns the copy once it accepts the tile. When it refuses,
        // ownership stays here, hence the dtFree below.
        if (dtStatusFailed(mesh->m_impl->mesh->addTile(copy, static_cast<int>(dataSize), DT_TILE_FREE_DATA, 0,
                                                       nullptr)))
        {
            dtFree(copy);
            return fail(Str("tile ", t, ": Detour refused it"));
        }
    }
    // Position must be exactly the end: a smaller one means leftover bytes, a larger one that the
    // last tile's padding was cut off.
    if (r.Position() != a_bytes.size())
    {
        return fail("bytes after the last tile");
    }
    return mesh;
}

}  // namespace engine
