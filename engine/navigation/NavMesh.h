#pragma once
// engine/navigation: navigation meshes over Recast/Detour, and agents steered by DetourCrowd.
// No Recast or Detour type appears in these headers.
//
// Public API in brief:
//   NavMesh          (this file) a tiled walkable surface: built from a NavMeshSource, saved and
//                    loaded as a versioned, checksummed, fully validated file; tiles rebuilt
//                    in place; nearest-point, raycast, path and random-point queries.
//   NavWorld         (NavWorld.h) one per World: holds the mesh, builds it from the level,
//                    carves obstacles and steps the agents in the frame's navigation slot.
//   NavMeshAgent     (NavMeshAgent.h) the path-following agent component.
//   NavMeshObstacle  (NavMeshObstacle.h) a carving box; NavMeshArea (NavMeshArea.h) area ids.
//   RegisterNavigationComponents() (NavigationComponents.h) for scene files.
//
// Heights: the surface lies on the source geometry (within a cell height). Queries take an
// area mask (bit i = area id i, NavMeshBuildSettings.h). Results are deterministic: the same
// source and settings give the same mesh, byte for byte.
//
// Errors are one log line; nothing is thrown. Not thread-safe: a NavMesh is used from one
// thread at a time (the main thread, in the frame loop).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/Vec3.h"
#include "engine/navigation/NavMeshBuildSettings.h"
#include "engine/navigation/NavMeshPath.h"
#include "engine/navigation/NavMeshSource.h"

namespace engine
{

class Random;

class NavMesh
{
public:
    // File identity: "OVNM", then this version.
    static constexpr std::uint32_t k_fileVersion = 1;

    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Builds every tile of the source's bounds. Bad settings or an empty source: one error, null.
    static std::shared_ptr<NavMesh> Build(const NavMeshSource& a_source, const NavMeshBuildSettings& a_settings);
    // Reads a file written by Save. Any problem: one error "<file>: <problem>", null.
    static std::shared_ptr<NavMesh> Load(const std::filesystem::path& a_file);
    // The same from bytes; a_name stands for the file in the message.
    static std::shared_ptr<NavMesh> FromBytes(std::span<const std::uint8_t> a_bytes, std::string_view a_name);
    // Writes to a temporary file and renames it; false (and one error) on failure.
    bool Save(const std::filesystem::path& a_file) const;
    std::vector<std::uint8_t> ToBytes() const;
    // The file's checksum: CRC-32 of a_bytes (every byte after the 32-byte header).
    static std::uint32_t FileChecksum(std::span<const std::uint8_t> a_bytes);

    const NavMeshBuildSettings& Settings() const { return m_settings; }
    // World bounds of the tile grid.
    const Vec3& GridMin() const { return m_gridMin; }
    const Vec3& GridMax() const { return m_gridMax; }
    int TilesX() const { return m_tilesX; }
    int TilesZ() const { return m_tilesZ; }
    // Tiles holding polygons now.
    int TileCount() const;
    int PolygonCount() const;
    // Counts rebuilds: changes whenever a tile was rebuilt.
    std::uint64_t Revision() const { return m_revision; }

    // Rebuilds the tiles whose area meets [a_min, a_max] (x and z) from a_source, which must hold
    // the geometry of those tiles. Returns the number of tiles rebuilt.
    int RebuildTiles(const NavMeshSource& a_source, const Vec3& a_min, const Vec3& a_max);

    // The nearest point of the surface within a_maxDistance of a_position.
    bool SamplePosition(const Vec3& a_position, float a_maxDistance, std::uint32_t a_areaMask,
                        NavMeshHit& a_hit) const;
    // Walks the surface from a_from (snapped to the mesh) toward a_to. True when an edge stops it
    // first: a_hit then holds the stop point, the edge normal and the distance walked. False
    // when the way is clear (a_hit.position = the end reached) or a_from is off the mesh.
    bool Raycast(const Vec3& a_from, const Vec3& a_to, std::uint32_t a_areaMask, NavMeshHit& a_hit) const;
    // Plans a path; false (status Invalid) when either end is not near the mesh.
    bool CalculatePath(const Vec3& a_from, const Vec3& a_to, std::uint32_t a_areaMask, NavMeshPath& a_path) const;
    // A point chosen uniformly by area over the surface; false on an empty mesh.
    bool RandomPoint(Random& a_random, std::uint32_t a_areaMask, Vec3& a_point) const;

    struct Impl;
    Impl& GetImpl() const { return *m_impl; }

private:
    NavMesh();
    // Sizes the Detour mesh for a grid of a_tilesX x a_tilesZ tiles from a_min, up to a_maxY.
    bool Init(const NavMeshBuildSettings& a_settings, const Vec3& a_min, float a_maxY, int a_tilesX, int a_tilesZ,
              std::string_view a_name);
    bool BuildTile(const NavMeshSource& a_source, int a_x, int a_z);

    NavMeshBuildSettings m_settings;
    Vec3 m_gridMin;
    Vec3 m_gridMax;
    int m_tilesX = 0;
    int m_tilesZ = 0;
    std::uint64_t m_revision = 0;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
