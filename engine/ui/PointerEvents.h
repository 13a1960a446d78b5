#pragma once
// What the UI system tells the components under a pointer (UISystem.h routes them). A
// component receives an event by implementing the interface; every such component on the
// receiving node gets it, in creation order.
//
// Pointer ids: a touch's finger id, -1 for the left mouse button.

#include "engine/core/Vec2.h"

namespace engine
{

struct PointerEventData
{
    int pointerId = -1;
    Vec2 position;       // screen pixels now
    Vec2 delta;          // since the last event of this pointer
    Vec2 pressPosition;  // where it went down
};

// The pointer went down on this node (or a descendant without a handler of its own).
class IPointerDownHandler
{
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& a_event) = 0;
};

// The pointer that went down here was released (wherever it is now).
class IPointerUpHandler
{
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& a_event) = 0;
};

// Pressed and released over the same receiver.
class IPointerClickHandler
{
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& a_event) = 0;
};

// The pointer that went down here moved.
class IDragHandler
{
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEventData& a_event) = 0;
};

}  // namespace engine
