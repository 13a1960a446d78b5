#pragma once
// A drag area on the UI: measures how far the pointer that pressed it moved since the last
// frame.
//
// Pressing the area sets Pressed, PointerId (the event's pointer id) and PointerOld (its
// position); releasing clears Pressed. Each frame: not pressed, TouchDist is zero; pressed, the
// current position is that of touch number PointerId when 0 <= PointerId < touch count, else
// the mouse position (so a mouse press, id -1, measures the mouse), and TouchDist = position -
// PointerOld, then PointerOld = position. Pixels. Needs a UI element on its node to be pressed.
// Main thread only.

#include "engine/core/Vec2.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/ui/PointerEvents.h"

class FixedTouch : public engine::Component, public engine::IPointerDownHandler, public engine::IPointerUpHandler
{
public:
    void OnUpdate() override;
    void OnPointerDown(const engine::PointerEventData& a_event) override;
    void OnPointerUp(const engine::PointerEventData& a_event) override;

    engine::Vec2 TouchDist;
    engine::Vec2 PointerOld;
    int PointerId = 0;
    bool Pressed = false;
};
