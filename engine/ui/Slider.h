#pragma once
// A UI slider (health bars): a value between a minimum and a maximum, shown by a fill element
// whose right anchor follows the value. Pressing or dragging it sets the value from the
// pointer's x within the slider's rectangle when it is interactable (as for buttons).
//
// SetValue clamps to [m_minValue, m_maxValue] (rounded with m_wholeNumbers), moves the fill and
// calls the listeners when the value changed. Setting a minimum or maximum re-clamps the value.
//
// Authored fields: m_minValue (0), m_maxValue (1), m_value (0), m_wholeNumbers (false),
// m_interactable (true), m_fillRect (UIElement reference, none). Main thread only.

#include "engine/core/CallbackList.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UIElement.h"

namespace engine
{

class Slider : public Component, public IPointerDownHandler, public IDragHandler
{
public:
    static void DescribeFields(FieldList& a_fields);

    float Value() const { return m_value; }
    void SetValue(float a_value);
    void SetMinValue(float a_min);
    void SetMaxValue(float a_max);
    // (value - min) / (max - min), 0 when the range is empty.
    float NormalizedValue() const;

    void OnCreate() override;
    void OnPointerDown(const PointerEventData& a_event) override;
    void OnDrag(const PointerEventData& a_event) override;

    float m_minValue = 0.0f;
    float m_maxValue = 1.0f;
    float m_value = 0.0f;
    bool m_wholeNumbers = false;
    bool m_interactable = true;
    Handle<UIElement> m_fillRect;
    CallbackList<float> m_onValueChanged;

private:
    float Clamped(float a_value) const;
    void UpdateFill();
    void SetFromPointer(Vec2 a_position);
};

}  // namespace engine
