#pragma once
// A path planned on a navigation mesh: its corners from start to end.

#include <vector>

#include "engine/core/Vec3.h"

namespace engine
{

enum class ENavMeshPathStatus
{
    Complete,  // reaches the requested end
    Partial,   // ends at the reachable point nearest to the requested end
    Invalid,   // no path: the start or the end is not near the mesh
};

struct NavMeshPath
{
    ENavMeshPathStatus status = ENavMeshPathStatus::Invalid;
    std::vector<Vec3> corners;  // start first, end last; empty when Invalid

    // Sum of the corner-to-corner distances.
    float Length() const;
};

// A point found on, or a ray stopped by, a navigation mesh.
struct NavMeshHit
{
    Vec3 position;
    Vec3 normal;           // raycast: the blocking edge's outward normal (horizontal)
    float distance = 0.0f;
    int area = 0;          // area id of the polygon at position
    bool hit = false;
};

}  // namespace engine
