#pragma once
// A capsule collider along the node's local y axis. m_height is the total height, tips
// included; a height below twice the radius gives a sphere. The radius is scaled by the larger
// of the node's absolute x and z scales, the height by its absolute y scale.

#include "engine/physics/Collider.h"

namespace engine
{

class CapsuleCollider : public Collider
{
public:
    CapsuleCollider() : Collider(EColliderShape::Capsule) {}

    float Radius() const { return m_radius; }
    void SetRadius(float a_radius)
    {
        m_radius = a_radius;
        NoteChanged();
    }
    float Height() const { return m_height; }
    void SetHeight(float a_height)
    {
        m_height = a_height;
        NoteChanged();
    }

    ColliderGeometry Geometry() const override;

    // Scene-file fields: those of Collider, m_radius, m_height.
    static void DescribeFields(FieldList& a_fields);

private:
    float m_radius = 0.5f;
    float m_height = 2.0f;
};

}  // namespace engine
