/*
 * Turns the authored radius into a world-size sphere, reading the node's scale afresh at each
 * call.
 */
#include "engine/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Node.h"

namespace engine
{

ColliderGeometry SphereCollider::Geometry() const
{
    ColliderGeometry geometry;
    geometry.shape = EColliderShape::Sphere;
    const Vec3 scale = GetNode().LossyScale();
    // Absolute values keep mirrored nodes valid: radius 0.5 under scale (1, -3, 2) gives 1.5.
    geometry.radius =
        std::fabs(m_radius) * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    PlaceShape(geometry);
    return geometry;
}

void SphereCollider::DescribeFields(FieldList& a_fields)
{
    Collider::DescribeFields(a_fields);
    a_fields.Add("m_radius", &SphereCollider::m_radius);
}

}  // namespace engine
