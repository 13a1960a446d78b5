/*
 * Works out how many pixels a canvas unit covers, either from a fixed factor or by comparing the
 * screen with a reference resolution. Both the factor and the rectangle are computed anew at each
 * call, so they follow screen size changes.
 */
#include "engine/ui/Canvas.h"

#include <cmath>

#include "engine/core/Mathf.h"
#include "engine/render/Display.h"

namespace engine
{

void Canvas::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_scaleMode", &Canvas::m_scaleMode);
    a_fields.Add("m_referenceResolution", &Canvas::m_referenceResolution);
    a_fields.Add("m_matchWidthOrHeight", &Canvas::m_matchWidthOrHeight);
    a_fields.Add("m_scaleFactor", &Canvas::m_scaleFactor);
    a_fields.Add("m_sortingOrder", &Canvas::m_sortingOrder);
}

float Canvas::ScaleFactor() const
{
    // Layouts multiply by the factor; a degenerate authored value falls back to 1.
    const auto usable = [](float a_value) { return a_value > 0.0f && std::isfinite(a_value); };
    if (m_scaleMode == ECanvasScaleMode::ConstantPixelSize)
    {
        return usable(m_scaleFactor) ? m_scaleFactor : 1.0f;
    }
    if (!usable(m_referenceResolution.x) || !usable(m_referenceResolution.y))
    {
        return 1.0f;
    }
    const Vec2 screen = Display::ScreenSize(GetWorld());
    const float logWidth = std::log2(screen.x / m_referenceResolution.x);
    const float logHeight = std::log2(screen.y / m_referenceResolution.y);
    const float match = std::isnan(m_matchWidthOrHeight) ? 0.0f : Clamp01(m_matchWidthOrHeight);
    // Blending logarithms treats doubling and halving evenly. With an 800 x 600 reference, a 1600
    // x 600 screen gives logs 1 and 0: match 0 yields 2, match 0.5 about 1.41, match 1 yields 1.
    return std::exp2(LerpUnclamped(logWidth, logHeight, match));
}

UIRect Canvas::ScreenRect() const
{
    return {Vec2::Zero(), Display::ScreenSize(GetWorld())};
}

}  // namespace engine
