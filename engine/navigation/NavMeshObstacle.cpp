/*
 * Turns the box of an obstacle into a world-space volume to cut out of the navigation mesh, and
 * signs the obstacle in and out with its World's NavWorld. Enabling and disabling rebuild nothing
 * themselves. The NavWorld rebuilds tiles in a later Step, from the volume computed here.
 */
#include "engine/navigation/NavMeshObstacle.h"

#include <cmath>

#include "engine/navigation/NavWorld.h"
#include "engine/scene/Node.h"

namespace engine
{

void NavMeshObstacle::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_center", &NavMeshObstacle::m_center);
    a_fields.Add("m_size", &NavMeshObstacle::m_size);
    a_fields.Add("m_carve", &NavMeshObstacle::m_carve);
    a_fields.Add("m_carvingMoveThreshold", &NavMeshObstacle::m_carvingMoveThreshold);
}

NavCarveVolume NavMeshObstacle::Volume() const
{
    const Node& node = GetNode();
    const Vec3 half = Scale(m_size, node.LossyScale()) * 0.5f;
    // A negative scale would flip signs and reorder the corners, so the half extents are made
    // positive. Size (2, 1, 4) at scale (-1, 1, 1) gives (1, 0.5, 2).
    const Vec3 absHalf(std::fabs(half.x), std::fabs(half.y), std::fabs(half.z));
    const Vec3 center = node.TransformPoint(m_center);
    const Quat rotation = node.Rotation();
    NavCarveVolume volume;
    // Corners of the footprint counter-clockwise seen from above (x right, z forward).
    const float signs[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
    float low = center.y;
    float high = center.y;
    for (int i = 0; i < 4; ++i)
    {
        volume.corners[i] = center + rotation * Vec3(signs[i][0] * absHalf.x, 0.0f, signs[i][1] * absHalf.z);
    }
    // The vertical extent of the turned box.
    for (int i = 0; i < 8; ++i)
    {
        const Vec3 local((i & 1) != 0 ? absHalf.x : -absHalf.x, (i & 2) != 0 ? absHalf.y : -absHalf.y,
                         (i & 4) != 0 ? absHalf.z : -absHalf.z);
        const float y = (center + rotation * local).y;
        low = std::fmin(low, y);
        high = std::fmax(high, y);
    }
    volume.minY = low;
    volume.maxY = high;
    return volume;
}

void NavMeshObstacle::OnEnable()
{
    // Null while the World has no NavWorld; the NavWorld constructor later attaches obstacles that
    // are already enabled.
    if (NavWorld* world = NavWorld::Of(GetWorld()))
    {
        world->Attach(*this);
    }
}

void NavMeshObstacle::OnDisable()
{
    if (NavWorld* world = NavWorld::Of(GetWorld()))
    {
        world->Detach(*this);
    }
}

}  // namespace engine
