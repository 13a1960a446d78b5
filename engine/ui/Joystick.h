#pragma once
// The on-screen stick: a UI element that a finger (or the mouse) drags. Its value is the drag
// offset from the element's centre divided by half the element's size, clamped to length 1;
// releasing returns it to 0. A knob element (m_handle) is moved with the offset for drawing.
//
// Horizontal() / Vertical(): the stick's value on that axis, or the "Horizontal" / "Vertical"
// input axis when the stick's value on it is exactly 0 (so keys and pads drive the same code).
// Current(world): the scene's stick, found on first use and kept (a weak reference: once that
// stick is destroyed the next call searches again); null when there is none.
//
// Authored fields: m_handle (UIElement reference, none), m_handleRange (0..1, 1: how far the
// knob travels, in halves of the stick's size). Needs a UIElement on its node. Main thread only.

#include "engine/core/Vec2.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UIElement.h"

namespace engine
{

class Joystick : public Component, public IPointerDownHandler, public IDragHandler, public IPointerUpHandler
{
public:
    static void DescribeFields(FieldList& a_fields);

    static Joystick* Current(const World& a_world);

    float Horizontal() const;
    float Vertical() const;
    // The stick alone, without the input-axis fallback.
    Vec2 Direction() const { return m_input; }

    void OnPointerDown(const PointerEventData& a_event) override;
    void OnDrag(const PointerEventData& a_event) override;
    void OnPointerUp(const PointerEventData& a_event) override;
    void OnDisable() override;

    Handle<UIElement> m_handle;
    float m_handleRange = 1.0f;

private:
    void SetInput(Vec2 a_input);

    Vec2 m_input;
};

}  // namespace engine
