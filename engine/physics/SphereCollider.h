#pragma once
// A sphere collider: m_radius in node-local metres, scaled by the largest absolute axis scale.

#include "engine/physics/Collider.h"

namespace engine
{

class SphereCollider : public Collider
{
public:
    SphereCollider() : Collider(EColliderShape::Sphere) {}

    float Radius() const { return m_radius; }
    void SetRadius(float a_radius)
    {
        m_radius = a_radius;
        NoteChanged();
    }

    ColliderGeometry Geometry() const override;

    // Scene-file fields: those of Collider, m_radius.
    static void DescribeFields(FieldList& a_fields);

private:
    float m_radius = 0.5f;
};

}  // namespace engine
