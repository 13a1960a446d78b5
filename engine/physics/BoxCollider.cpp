/*
 * Combines the local size with the node's scale into the half extents of a box shape, and exposes
 * the size as a scene field.
 */
#include "engine/physics/BoxCollider.h"

#include <cmath>

#include "engine/scene/Node.h"

namespace engine
{

ColliderGeometry BoxCollider::Geometry() const
{
    ColliderGeometry geometry;
    geometry.shape = EColliderShape::Box;
    const Vec3 size = Scale(m_size, GetNode().LossyScale());
    // Absolute values keep mirrored scales from giving negative extents: size 2 at scale -3 gives
    // 3.
    geometry.halfExtents = Vec3(std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)) * 0.5f;
    PlaceShape(geometry);
    return geometry;
}

void BoxCollider::DescribeFields(FieldList& a_fields)
{
    Collider::DescribeFields(a_fields);
    a_fields.Add("m_size", &BoxCollider::m_size);
}

}  // namespace engine
