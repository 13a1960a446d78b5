#pragma once
// A box collider: m_size is the full edge lengths in node-local metres (scaled by the node).

#include "engine/physics/Collider.h"

namespace engine
{

class BoxCollider : public Collider
{
public:
    BoxCollider() : Collider(EColliderShape::Box) {}

    const Vec3& Size() const { return m_size; }
    // Negative sizes are taken by absolute value.
    void SetSize(const Vec3& a_size)
    {
        m_size = a_size;
        NoteChanged();
    }

    ColliderGeometry Geometry() const override;

    // Scene-file fields: those of Collider, m_size.
    static void DescribeFields(FieldList& a_fields);

private:
    Vec3 m_size = Vec3::One();
};

}  // namespace engine
