#pragma once
// The outline highlight drawn around the renderers of a node (pick-up items in reach). Switched
// on and off as a component (SetEnabled); a viewer draws the outline while it is enabled.
//
// Authored fields: m_color (outline colour, white), m_width (pixels, 2). Main thread only.

#include "engine/render/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

namespace engine
{

class Outline : public Component
{
public:
    static void DescribeFields(FieldList& a_fields)
    {
        a_fields.Add("m_color", &Outline::m_color);
        a_fields.Add("m_width", &Outline::m_width);
    }

    // True while the highlight is drawn.
    bool IsShown() const { return IsEnabled(); }

    Color m_color = Color::White();
    float m_width = 2.0f;
};

}  // namespace engine
