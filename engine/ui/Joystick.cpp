/*
 * Turns drags into a stick value and moves the knob to match. Pointer down and drag both compute
 * the offset in OnDrag; release and disabling reset it. All of them write through SetInput, which
 * keeps m_input and the knob in step.
 */
#include "engine/ui/Joystick.h"

#include "engine/input/Input.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace engine
{
namespace
{
// One slot serves the whole process: asking for another World replaces the entry and searches
// again.
struct CurrentStick
{
    const World* world = nullptr;
    Handle<Joystick> stick;
};
CurrentStick& Cache()
{
    static CurrentStick s_cache;
    return s_cache;
}

float AxisOrInput(const Joystick& a_stick, float a_value, const char* a_axis)
{
    // Decided per axis, so a stick pushed purely sideways still takes the vertical value from the
    // input axis.
    if (a_value != 0.0f)
    {
        return a_value;
    }
    Input* input = Input::Of(a_stick.GetWorld());
    return input != nullptr ? input->GetAxis(a_axis) : 0.0f;
}
}  // namespace

void Joystick::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_handle", &Joystick::m_handle);
    a_fields.Add("m_handleRange", &Joystick::m_handleRange);
}

Joystick* Joystick::Current(const World& a_world)
{
    CurrentStick& cache = Cache();
    // A weak handle: a stick destroyed by a scene reload is searched for again.
    if (cache.world != &a_world || !cache.stick)
    {
        cache.world = &a_world;
        cache.stick = a_world.FindFirst<Joystick>();
    }
    return cache.stick.Get();
}

float Joystick::Horizontal() const
{
    return AxisOrInput(*this, m_input.x, "Horizontal");
}

float Joystick::Vertical() const
{
    return AxisOrInput(*this, m_input.y, "Vertical");
}

void Joystick::SetInput(Vec2 a_input)
{
    m_input = a_input;
    UIElement* knob = m_handle.Get();
    const UIElement* element = GetComponent<UIElement>();
    if (knob != nullptr && element != nullptr)
    {
        // Half the stick's size in the knob's units (the stick may be stretched by anchors).
        const Vec2 half = element->ScreenRect().Size() * 0.5f;
        const Vec2 perUnit = element->PixelsPerUnit();
        const Vec2 halfUnits{perUnit.x != 0.0f ? half.x / perUnit.x : 0.0f,
                             perUnit.y != 0.0f ? half.y / perUnit.y : 0.0f};
        // A 200 pixel wide stick at 2 pixels per unit has a half width of 50 units, so input 0.5
        // at range 1 puts the knob at x = 25.
        knob->m_anchoredPosition = Vec2{a_input.x * halfUnits.x, a_input.y * halfUnits.y} * m_handleRange;
    }
}

void Joystick::OnPointerDown(const PointerEventData& a_event)
{
    OnDrag(a_event);
}

void Joystick::OnDrag(const PointerEventData& a_event)
{
    const UIElement* element = GetComponent<UIElement>();
    if (element == nullptr)
    {
        return;
    }
    const UIRect rect = element->ScreenRect();
    const Vec2 half = rect.Size() * 0.5f;
    // Guards the division below; the negated form also stops NaN sizes.
    if (!(half.x > 0.0f && half.y > 0.0f))
    {
        return;
    }
    const Vec2 offset = a_event.position - rect.Center();
    SetInput(ClampMagnitude({offset.x / half.x, offset.y / half.y}, 1.0f));
}

void Joystick::OnPointerUp(const PointerEventData&)
{
    SetInput(Vec2::Zero());
}

void Joystick::OnDisable()
{
    // A stick disabled in mid-drag would otherwise keep reporting its last value.
    SetInput(Vec2::Zero());
}

}  // namespace engine
