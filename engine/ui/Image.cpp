/*
 * Registers an image's authored fields and keeps fill amounts set from code in range.
 */
#include "engine/ui/Image.h"

#include <cmath>

#include "engine/core/Mathf.h"

namespace engine
{

void Image::DescribeFields(FieldList& a_fields)
{
    UIElement::DescribeFields(a_fields);
    a_fields.Add("m_sprite", &Image::m_sprite);
    a_fields.Add("m_color", &Image::m_color);
    a_fields.Add("m_type", &Image::m_type);
    a_fields.Add("m_fillAmount", &Image::m_fillAmount);
}

void Image::SetFillAmount(float a_amount)
{
    // NaN is tested apart so the result does not depend on how Clamp01 treats it.
    m_fillAmount = std::isnan(a_amount) ? 0.0f : Clamp01(a_amount);
}

}  // namespace engine
