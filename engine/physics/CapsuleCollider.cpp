/*
 * Derives a capsule shape's radius and height from the fields and the node's scale, and exposes
 * both as scene fields.
 */
#include "engine/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Node.h"

namespace engine
{

ColliderGeometry CapsuleCollider::Geometry() const
{
    ColliderGeometry geometry;
    geometry.shape = EColliderShape::Capsule;
    const Vec3 scale = GetNode().LossyScale();
    geometry.radius = std::fabs(m_radius) * std::max(std::fabs(scale.x), std::fabs(scale.z));
    // Needs the scaled radius set above: radius 0.5 and height 2 at scale (3, 1, 1) give radius
    // 1.5 and height 3.
    geometry.height = std::max(std::fabs(m_height * scale.y), 2.0f * geometry.radius);
    PlaceShape(geometry);
    return geometry;
}

void CapsuleCollider::DescribeFields(FieldList& a_fields)
{
    Collider::DescribeFields(a_fields);
    a_fields.Add("m_radius", &CapsuleCollider::m_radius);
    a_fields.Add("m_height", &CapsuleCollider::m_height);
}

}  // namespace engine
