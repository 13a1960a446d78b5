#pragma once
// engine/ui: a retained, headless UI model. The viewer draws it; headless it is data that game
// code changes and tests read.
//
// Public API in brief:
//   Canvas         (Canvas.h) the root of a UI tree: the whole screen, with a scale factor
//                  from a reference resolution.
//   UIElement      (this file) a rectangle laid out in its parent's rectangle by anchors,
//                  pivot, anchored position and size; the base of the drawn kinds.
//   Image, Text    (Image.h, Text.h) sprites with a fill amount, labels. A panel is an Image
//                  (its background) or a bare UIElement holding other elements.
//   CanvasGroup    (CanvasGroup.h) alpha, interactable and ray-cast blocking for a subtree.
//   Button, Slider (Button.h, Slider.h) controls that call named operations / hold a value.
//   UISystem       (UISystem.h) UI ray casts and the routing of touches and the mouse to
//                  pointer handlers (PointerEvents.h).
//   Joystick       (Joystick.h) the on-screen stick.
//   RegisterUITypes() (UITypes.h) for scene files.
//
// Layout. Units: canvas units, which are screen pixels times the canvas's scale factor (and the
// node scales on the way down). An element's parent rectangle is that of the nearest ancestor
// node with a UIElement, or the canvas's (the whole screen) when a Canvas comes first. With the
// parent rectangle P (screen pixels) and k screen pixels per unit at the parent:
//   anchor box   A = [P.min + P.size * m_anchorMin, P.min + P.size * m_anchorMax]
//   size         (A.size + m_sizeDelta * k) * own scale           (pixels)
//   pivot        A.min + A.size * m_pivot + m_anchoredPosition * k   (pixels)
//   rectangle    [pivot - size * m_pivot, pivot + size * (1 - m_pivot)]
// The own scale is the node's local scale (x, y); its children are scaled with it. Node
// positions and rotations are not used by the UI. Screen space: Display.h (pixels, origin
// bottom-left, y up). An element with no Canvas above it is laid out on the screen with k = 1
// and is never hit by ray casts.
//
// Position: the pivot's screen point, with a depth as third value (the value a world point
// projected by a camera carries; it does not change the layout). SetPosition moves the element
// by changing its anchored position.
//
// Authored fields: m_anchorMin, m_anchorMax, m_pivot (Vec2, (0.5, 0.5)), m_anchoredPosition
// (Vec2, canvas units, 0), m_sizeDelta (Vec2, canvas units, (100, 100)), m_depth (float, 0),
// m_raycastTarget (bool: hit by UI ray casts; false for a bare element, true for the drawn
// kinds). Main thread only.

#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

namespace engine
{

class Canvas;

// An axis-aligned rectangle in screen pixels.
struct UIRect
{
    Vec2 min;
    Vec2 max;
    Vec2 Size() const { return max - min; }
    Vec2 Center() const { return (min + max) * 0.5f; }
    bool Contains(Vec2 a_point) const
    {
        return a_point.x >= min.x && a_point.x <= max.x && a_point.y >= min.y && a_point.y <= max.y;
    }
};

class UIElement : public Component
{
public:
    static void DescribeFields(FieldList& a_fields);

    // The canvas this element is laid out in (the nearest Canvas on the node or above), or null.
    Canvas* GetCanvas() const;
    // The rectangle in screen pixels.
    UIRect ScreenRect() const;
    // Screen pixels per canvas unit for this element's own content (its children), per axis.
    Vec2 PixelsPerUnit() const;

    Vec3 Position() const;
    void SetPosition(const Vec3& a_screenPoint);

    Vec2 m_anchorMin{0.5f, 0.5f};
    Vec2 m_anchorMax{0.5f, 0.5f};
    Vec2 m_pivot{0.5f, 0.5f};
    Vec2 m_anchoredPosition;
    Vec2 m_sizeDelta{100.0f, 100.0f};
    float m_depth = 0.0f;
    bool m_raycastTarget = false;

private:
    struct Layout
    {
        UIRect rect;
        Vec2 anchorReference;       // pixels: where m_anchoredPosition is measured from
        Vec2 parentScale{1, 1};     // pixels per unit at the parent
        Vec2 ownScale{1, 1};        // pixels per unit for the children
    };
    Layout ComputeLayout() const;
};

}  // namespace engine
