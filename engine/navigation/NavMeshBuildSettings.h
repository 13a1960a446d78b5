#pragma once
// How a navigation mesh is built: the agent it is built for, the voxel sizes and the tiling.
//
// Units are metres and degrees. The walkable surface is found by voxelising the source
// triangles into cells of m_cellSize x m_cellSize (horizontal) by m_cellHeight (vertical); the
// agent's radius is kept clear of walls and drops, its height of ceilings, and steps up to
// m_agentClimb are walkable. The world is cut into square tiles of m_tileSize cells, which can
// be rebuilt one by one when an obstacle moves.

#include <cstdint>
#include <string>

#include "engine/scene/FieldList.h"

namespace engine
{

// Area ids 0..15 tag the walkable surface; an agent's area mask has bit i set for each area it
// may walk on. Area 1 is never walkable: geometry tagged with it only blocks.
inline constexpr int k_navAreaCount = 16;
inline constexpr int k_navAreaWalkable = 0;
inline constexpr int k_navAreaNotWalkable = 1;
inline constexpr std::uint32_t k_navAllAreas = (1u << k_navAreaCount) - 1u;

struct NavMeshBuildSettings
{
    float m_agentRadius = 0.5f;
    float m_agentHeight = 2.0f;
    float m_agentClimb = 0.4f;      // highest step the agent walks up
    float m_agentMaxSlope = 45.0f;  // degrees
    float m_cellSize = 0.1f;        // at most a third of the radius keeps corners accurate
    float m_cellHeight = 0.1f;
    int m_tileSize = 64;            // cells per tile side
    float m_minRegionArea = 2.0f;   // square metres: smaller islands are dropped
    // Layers whose colliders make up the level (bit i = node layer i).
    std::uint32_t m_layerMask = 0xffffffffu;

    // One line naming the first setting out of range, or empty when all are usable.
    std::string Problem() const;

    static void DescribeFields(RecordFields<NavMeshBuildSettings>& a_fields);
};

}  // namespace engine
