/*
 * Works out where an element lies on the screen from its anchors, pivot and scale. ComputeLayout
 * looks upwards for the nearest canvas or element and recurses through the latter, and the
 * rectangle, scale and position queries all read its result. Nothing is cached, so a changed field
 * shows at the next call, at a cost that grows with the nesting depth.
 */
#include "engine/ui/UIElement.h"

#include "engine/render/Display.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"

namespace engine
{
namespace
{
Vec2 Mul(Vec2 a_a, Vec2 a_b)
{
    return {a_a.x * a_b.x, a_a.y * a_b.y};
}
}  // namespace

void UIElement::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_anchorMin", &UIElement::m_anchorMin);
    a_fields.Add("m_anchorMax", &UIElement::m_anchorMax);
    a_fields.Add("m_pivot", &UIElement::m_pivot);
    a_fields.Add("m_anchoredPosition", &UIElement::m_anchoredPosition);
    a_fields.Add("m_sizeDelta", &UIElement::m_sizeDelta);
    a_fields.Add("m_depth", &UIElement::m_depth);
    a_fields.Add("m_raycastTarget", &UIElement::m_raycastTarget);
}

Canvas* UIElement::GetCanvas() const
{
    return GetNode().GetComponentInParent<Canvas>(true);
}

UIElement::Layout UIElement::ComputeLayout() const
{
    const Node& node = GetNode();
    if (const Canvas* canvas = node.GetComponent<Canvas>())
    {
        // The canvas's own element is the canvas: the whole screen.
        const float factor = canvas->ScaleFactor();
        const UIRect rect = canvas->ScreenRect();
        return {rect, rect.Center(), {factor, factor}, {factor, factor}};
    }
    UIRect parent{Vec2::Zero(), Display::ScreenSize(GetWorld())};
    Vec2 k{1.0f, 1.0f};
    // On each node the Canvas is tested before the UIElement, so a node with both supplies the
    // canvas's rectangle. Nodes with neither are passed over, and their local scale does not enter
    // k.
    for (const Node* up = node.Parent(); up != nullptr; up = up->Parent())
    {
        if (const Canvas* canvas = up->GetComponent<Canvas>())
        {
            parent = canvas->ScreenRect();
            const float factor = canvas->ScaleFactor();
            k = {factor, factor};
            break;
        }
        if (const UIElement* element = up->GetComponent<UIElement>())
        {
            const Layout layout = element->ComputeLayout();
            parent = layout.rect;
            // The ancestor's ownScale already holds all scales above it, so k needs no further
            // multiplying on the way up.
            k = layout.ownScale;
            break;
        }
    }
    const Vec2 scale{node.LocalScale().x, node.LocalScale().y};
    // On one axis, with parent 0..800, anchors 0.25 and 0.75, k 2, size delta 100, scale 1, pivot
    // 0.5 and anchored position 10: the anchor box starts at 200 and is 400 wide, the size is 600,
    // the reference 400, the pivot 420 and the rectangle 120..720.
    const Vec2 anchorMin = parent.min + Mul(parent.Size(), m_anchorMin);
    const Vec2 anchorSize = Mul(parent.Size(), m_anchorMax - m_anchorMin);
    // Written without dividing by k, so a zero scale above gives an empty rectangle, not NaN.
    const Vec2 size = Mul(anchorSize + Mul(m_sizeDelta, k), scale);
    const Vec2 anchorReference = anchorMin + Mul(anchorSize, m_pivot);
    const Vec2 pivot = anchorReference + Mul(m_anchoredPosition, k);
    const UIRect rect{pivot - Mul(size, m_pivot), pivot + Mul(size, Vec2::One() - m_pivot)};
    return {rect, anchorReference, k, Mul(k, scale)};
}

UIRect UIElement::ScreenRect() const
{
    return ComputeLayout().rect;
}

Vec2 UIElement::PixelsPerUnit() const
{
    return ComputeLayout().ownScale;
}

Vec3 UIElement::Position() const
{
    const Layout layout = ComputeLayout();
    const Vec2 pivot = layout.anchorReference + Mul(m_anchoredPosition, layout.parentScale);
    return {pivot.x, pivot.y, m_depth};
}

void UIElement::SetPosition(const Vec3& a_screenPoint)
{
    const Layout layout = ComputeLayout();
    // The reference does not depend on m_anchoredPosition, so one division inverts Position:
    // reference 400, scale 2 and target 420 give 10.
    const Vec2 offset = Vec2{a_screenPoint.x, a_screenPoint.y} - layout.anchorReference;
    // An axis scaled to nothing cannot be moved along.
    if (layout.parentScale.x != 0.0f)
    {
        m_anchoredPosition.x = offset.x / layout.parentScale.x;
    }
    if (layout.parentScale.y != 0.0f)
    {
        m_anchoredPosition.y = offset.y / layout.parentScale.y;
    }
    m_depth = a_screenPoint.z;
}

}  // namespace engine
