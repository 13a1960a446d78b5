#pragma once
// A box that carves a hole in the navigation mesh, kept clear by the agent radius of the mesh.
//
// The box is m_size (node-local metres, scaled by the node) around m_center, turned with the
// node; only its footprint and vertical extent matter. While enabled and m_carve is set, the
// tiles under it are rebuilt without it whenever it has moved more than m_carvingMoveThreshold
// metres (or turned more than 1 degree) since it was last carved, and again without the hole
// once it is disabled or destroyed. The rebuild runs in the frame's navigation slot, before the
// agents step; agents whose path crosses a rebuilt tile plan again.
//
// Main thread only.

#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"
#include "engine/navigation/NavMeshSource.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

namespace engine
{

class NavMeshObstacle : public Component
{
public:
    Vec3 m_center;
    Vec3 m_size = Vec3::One();
    bool m_carve = true;
    float m_carvingMoveThreshold = 0.1f;

    static void DescribeFields(FieldList& a_fields);

    // The carved volume where the obstacle is now.
    NavCarveVolume Volume() const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class NavWorld;

    // Where it was carved last (valid when m_carved).
    bool m_carved = false;
    Vec3 m_carvedPosition;
    Quat m_carvedRotation;
    Vec3 m_carvedMin;
    Vec3 m_carvedMax;
};

}  // namespace engine
