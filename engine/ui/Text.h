#pragma once
// A UI label. Enabled means drawn and hit by ray casts.
//
// Authored fields: those of UIElement (m_raycastTarget true), m_text (""), m_fontSize (canvas
// units, 14), m_color (white). Main thread only.

#include <string>

#include "engine/render/Color.h"
#include "engine/ui/UIElement.h"

namespace engine
{

class Text : public UIElement
{
public:
    Text() { m_raycastTarget = true; }
    static void DescribeFields(FieldList& a_fields)
    {
        UIElement::DescribeFields(a_fields);
        a_fields.Add("m_text", &Text::m_text);
        a_fields.Add("m_fontSize", &Text::m_fontSize);
        a_fields.Add("m_color", &Text::m_color);
    }

    std::string m_text;
    float m_fontSize = 14.0f;
    Color m_color = Color::White();
};

}  // namespace engine
