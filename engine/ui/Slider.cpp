/*
 * Keeps a number between two bounds, which may come in either order, and mirrors it onto the fill
 * element's right anchor. Presses and drags are turned into a value by SetFromPointer and then go
 * through SetValue, as do changes of a bound, so clamping, fill and callback stay in step.
 * OnCreate stores its clamped value directly, so authored values raise no callback.
 */
#include "engine/ui/Slider.h"

#include <cmath>

#include "engine/core/Mathf.h"
#include "engine/ui/CanvasGroup.h"

namespace engine
{

void Slider::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_minValue", &Slider::m_minValue);
    a_fields.Add("m_maxValue", &Slider::m_maxValue);
    a_fields.Add("m_value", &Slider::m_value);
    a_fields.Add("m_wholeNumbers", &Slider::m_wholeNumbers);
    a_fields.Add("m_interactable", &Slider::m_interactable);
    a_fields.Add("m_fillRect", &Slider::m_fillRect);
}

float Slider::Clamped(float a_value) const
{
    const float low = std::fmin(m_minValue, m_maxValue);
    const float high = std::fmax(m_minValue, m_maxValue);
    // NaN becomes the lower bound; stored as it is, it would compare unequal to itself and make
    // SetValue notify on each call.
    float value = std::isnan(a_value) ? low : Clamp(a_value, low, high);
    if (m_wholeNumbers)
    {
        value = std::round(value);
    }
    return value;
}

void Slider::SetValue(float a_value)
{
    const float value = Clamped(a_value);
    const bool changed = value != m_value;
    m_value = value;
    // Refreshed even when the value is unchanged, because a new bound moves the fraction: value 5
    // fills 0.5 of 0..10 but 0.25 of 0..20.
    UpdateFill();
    if (changed)
    {
        m_onValueChanged.Invoke(m_value);
    }
}

void Slider::SetMinValue(float a_min)
{
    m_minValue = a_min;
    SetValue(m_value);
}

void Slider::SetMaxValue(float a_max)
{
    m_maxValue = a_max;
    SetValue(m_value);
}

float Slider::NormalizedValue() const
{
    // The sign is kept so reversed bounds work: min 10, max 0 and value 7.5 give -2.5 / -10 =
    // 0.25.
    const float range = m_maxValue - m_minValue;
    return range != 0.0f && std::isfinite(range) ? Clamp01((m_value - m_minValue) / range) : 0.0f;
}

void Slider::OnCreate()
{
    // Authored values may lie outside the authored range.
    m_value = Clamped(m_value);
    UpdateFill();
}

void Slider::UpdateFill()
{
    if (UIElement* fill = m_fillRect.Get())
    {
        fill->m_anchorMax.x = NormalizedValue();
    }
}

void Slider::SetFromPointer(Vec2 a_position)
{
    const UIElement* element = GetComponent<UIElement>();
    if (element == nullptr || !m_interactable || !CanvasGroup::IsInteractable(GetNode()))
    {
        return;
    }
    const UIRect rect = element->ScreenRect();
    const float width = rect.Size().x;
    // With a rectangle from x 100 to 300, a pointer at 150 gives t = 0.25, which is 2 for bounds 0
    // and 8.
    const float t = width > 0.0f ? Clamp01((a_position.x - rect.min.x) / width) : 0.0f;
    SetValue(LerpUnclamped(m_minValue, m_maxValue, t));
}

void Slider::OnPointerDown(const PointerEventData& a_event)
{
    SetFromPointer(a_event.position);
}

void Slider::OnDrag(const PointerEventData& a_event)
{
    SetFromPointer(a_event.position);
}

}  // namespace engine
