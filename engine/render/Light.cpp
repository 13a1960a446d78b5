/*
 * Lists the Light members by name for the field system, so that authored data can reach them.
 */
#include "engine/render/Light.h"

namespace engine
{

void Light::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_type", &Light::m_type);
    a_fields.Add("m_color", &Light::m_color);
    a_fields.Add("m_intensity", &Light::m_intensity);
    a_fields.Add("m_range", &Light::m_range);
    a_fields.Add("m_spotAngle", &Light::m_spotAngle);
}

}  // namespace engine
