#pragma once
// The root of a UI tree: covers the whole screen (Display.h) and sets how many screen pixels a
// canvas unit is.
//
// Scale modes:
//   ConstantPixelSize    m_scaleFactor pixels per unit.
//   ScaleWithScreenSize  the screen is compared with m_referenceResolution: the factor is
//                        2^lerp(log2(w / ref.w), log2(h / ref.h), m_matchWidthOrHeight), so a
//                        layout made for the reference resolution keeps its proportions.
// Canvases are ray cast and drawn by m_sortingOrder (higher on top; equal orders: the later
// created on top). A Canvas below another Canvas is part of the outer one's tree.
//
// Authored fields: m_scaleMode (ScaleWithScreenSize), m_referenceResolution (Vec2, 800 x 600),
// m_matchWidthOrHeight (0..1, 0), m_scaleFactor (1), m_sortingOrder (int, 0). Main thread only.

#include <string_view>
#include <utility>

#include "engine/core/Vec2.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/ui/UIElement.h"

namespace engine
{

enum class ECanvasScaleMode
{
    ConstantPixelSize = 0,
    ScaleWithScreenSize = 1,
};

template <>
struct EnumNames<ECanvasScaleMode>
{
    static constexpr std::string_view k_typeName = "ECanvasScaleMode";
    static constexpr std::pair<std::string_view, ECanvasScaleMode> k_values[] = {
        {"ConstantPixelSize", ECanvasScaleMode::ConstantPixelSize},
        {"ScaleWithScreenSize", ECanvasScaleMode::ScaleWithScreenSize}};
};

class Canvas : public Component
{
public:
    static void DescribeFields(FieldList& a_fields);

    // Screen pixels per canvas unit (always positive and finite).
    float ScaleFactor() const;
    UIRect ScreenRect() const;

    ECanvasScaleMode m_scaleMode = ECanvasScaleMode::ScaleWithScreenSize;
    Vec2 m_referenceResolution{800.0f, 600.0f};
    float m_matchWidthOrHeight = 0.0f;
    float m_scaleFactor = 1.0f;
    int m_sortingOrder = 0;
};

}  // namespace engine
