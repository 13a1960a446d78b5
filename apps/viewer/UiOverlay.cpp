/*
 * Draws the world's UI canvases with ImGui as flat rectangles and text. Draw picks the enabled
 * outermost canvases, sorts them by sorting order and hands each to DrawNode, which paints a node
 * and then recurses into its children, so later and deeper nodes land on top.
 */
#include "apps/viewer/UiOverlay.h"

#include <algorithm>
#include <vector>

#include <imgui.h>

#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace orvoviewer
{

namespace
{
ImU32 ToImGui(const engine::Color& a_c, float a_alpha)
{
    // Adding 0.5 rounds to the nearest step: 0.5 becomes 128.
    const auto channel = [](float a_v) { return static_cast<int>(std::clamp(a_v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return IM_COL32(channel(a_c.r), channel(a_c.g), channel(a_c.b), channel(a_c.a * a_alpha));
}

void DrawNode(ImDrawList& a_draw, const engine::Node& a_node, float a_height, float a_scale)
{
    // Returning here skips the children as well.
    if (!a_node.ActiveInHierarchy())
    {
        return;
    }
    const float alpha = engine::CanvasGroup::EffectiveAlpha(a_node);
    const auto flip = [a_height](const engine::UIRect& a_r, ImVec2& a_min, ImVec2& a_max)
    {
        // Flipping y swaps the edges: at height 720, a rectangle from y 100 to 150 becomes 570 to
        // 620.
        a_min = ImVec2(a_r.min.x, a_height - a_r.max.y);
        a_max = ImVec2(a_r.max.x, a_height - a_r.min.y);
    };
    if (const engine::Image* image = a_node.GetComponent<engine::Image>(); image != nullptr && image->IsEnabled())
    {
        engine::Color colour = image->m_color;
        if (image->m_sprite != nullptr && image->m_sprite->GetTexture() != nullptr)
        {
            const engine::Color& tint = image->m_sprite->GetTexture()->GetColor();
            colour = {colour.r * tint.r, colour.g * tint.g, colour.b * tint.b, colour.a * tint.a};
        }
        ImVec2 min;
        ImVec2 max;
        flip(image->ScreenRect(), min, max);
        if (image->m_type == engine::EImageType::Filled)
        {
            // The left edge stays fixed: 200 pixels at a fill of 0.25 leave the leftmost 50.
            max.x = min.x + (max.x - min.x) * std::clamp(image->m_fillAmount, 0.0f, 1.0f);
        }
        a_draw.AddRectFilled(min, max, ToImGui(colour, alpha));
    }
    if (const engine::Text* text = a_node.GetComponent<engine::Text>();
        text != nullptr && text->IsEnabled() && !text->m_text.empty())
    {
        ImVec2 min;
        ImVec2 max;
        flip(text->ScreenRect(), min, max);
        // A dark shadow keeps a light text readable on a light panel (levels often leave both white).
        const float size = text->m_fontSize * a_scale;
        // The shadow has to be drawn first, or it would cover the text.
        a_draw.AddText(ImGui::GetFont(), size, ImVec2(min.x + 1.0f, min.y + 1.0f),
                       ToImGui(engine::Color{0.0f, 0.0f, 0.0f, 0.8f}, alpha), text->m_text.c_str());
        a_draw.AddText(ImGui::GetFont(), size, min, ToImGui(text->m_color, alpha), text->m_text.c_str());
    }
    for (const engine::Node* child : a_node.Children())
    {
        DrawNode(a_draw, *child, a_height, a_scale);
    }
}
}  // namespace

void UiOverlay::Draw(const engine::World& a_world, float a_screenHeight)
{
    std::vector<const engine::Canvas*> roots;
    for (const engine::Canvas* canvas : a_world.FindAll<engine::Canvas>())
    {
        const engine::Node* parent = canvas->GetNode().Parent();
        // Nested canvases are left out because the recursion from their root reaches them; listing
        // them too would draw them twice. The search starts at the parent so that a canvas does
        // not find itself.
        if (canvas->IsEnabled() && (parent == nullptr || parent->GetComponentInParent<engine::Canvas>() == nullptr))
        {
            roots.push_back(canvas);
        }
    }
    // FindAll gives creation order; a stable sort keeps it among equal orders.
    std::stable_sort(roots.begin(), roots.end(), [](const engine::Canvas* a_a, const engine::Canvas* a_b)
                     { return a_a->m_sortingOrder < a_b->m_sortingOrder; });
    // The background list is drawn behind ImGui's windows, so panels stay on top of the game's UI.
    ImDrawList& draw = *ImGui::GetBackgroundDrawList();
    for (const engine::Canvas* canvas : roots)
    {
        DrawNode(draw, canvas->GetNode(), a_screenHeight, canvas->ScaleFactor());
    }
}

}  // namespace orvoviewer
