#pragma once
// A path of the city stand-in: a polyline through m_points (in the node's local space), open or
// closed (m_loop: the last point joins the first), with the spawn points that make new
// pedestrians for it. Positions along the path are distances in metres from the first point;
// on a loop they wrap. m_waitPoints are the distances of the curbs where walkers wait while
// their red-light flag is set.
//
// Authored fields: m_points (empty), m_loop (false), m_waitPoints (empty), m_spawnPoints
// (empty). Main thread only.

#include <vector>

#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{

class Node;
class SpawnPoint;

class MovePath : public Component
{
public:
    static void DescribeFields(FieldList& a_fields);

    // Total length in metres (with the closing segment on a loop); 0 with fewer than 2 points.
    float Length() const;
    // The world position at distance a_distance (wrapped on a loop, clamped otherwise).
    Vec3 PointAt(float a_distance) const;
    // The world unit direction of travel at a_distance (zero for a degenerate path).
    Vec3 DirectionAt(float a_distance) const;
    // Puts a_node at a_distance, facing the direction of travel (kept where that is zero).
    void PlaceAt(Node& a_node, float a_distance) const;
    // a_distance wrapped into [0, Length()) on a loop, clamped to [0, Length()] otherwise.
    float Wrap(float a_distance) const;
    // The first spawn point whose path index is a_pathIndex, or nullptr.
    SpawnPoint* FindSpawnPoint(int a_pathIndex) const;

    std::vector<Vec3> m_points;
    bool m_loop = false;
    std::vector<float> m_waitPoints;
    std::vector<Handle<SpawnPoint>> m_spawnPoints;

private:
    // Index of the segment holding a_distance and the distance into it.
    bool Locate(float a_distance, std::size_t& a_segment, float& a_into) const;
    Vec3 Corner(std::size_t a_index) const;
};

}  // namespace engine
