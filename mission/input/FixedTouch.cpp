#include "mission/input/FixedTouch.h"

#include "engine/input/Input.h"

void FixedTouch::OnUpdate()
{
    if (!Pressed)
    {
        TouchDist = engine::Vec2::Zero();
        return;
    }
    engine::Input* input = engine::Input::Of(GetWorld());
    if (input == nullptr)
    {
        return;
    }
    // The pointer id is used as a touch index, as the area has always done; an id that is no
    // index of the touch list reads the mouse.
    const engine::Vec2 position = PointerId >= 0 && PointerId < input->TouchCount()
                                      ? input->GetTouch(PointerId).position
                                      : input->MousePosition();
    TouchDist = position - PointerOld;
    PointerOld = position;
}

void FixedTouch::OnPointerDown(const engine::PointerEventData& a_event)
{
    Pressed = true;
    PointerId = a_event.pointerId;
    PointerOld = a_event.position;
}

void FixedTouch::OnPointerUp(const engine::PointerEventData&)
{
    Pressed = false;
}
