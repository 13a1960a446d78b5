#pragma once
// Tags the colliders of its node and of its descendants with a navigation area id (0..15; see
// NavMeshBuildSettings.h) for the next navigation-mesh build. The nearest NavMeshArea up the
// hierarchy wins.

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

namespace engine
{

class NavMeshArea : public Component
{
public:
    int m_area = 0;

    static void DescribeFields(FieldList& a_fields) { a_fields.Add("m_area", &NavMeshArea::m_area); }
};

}  // namespace engine
