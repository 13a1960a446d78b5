#pragma once
// A HUD element that slides in from one edge while it fades in, and fades out in place.
//
// On creation, with imageResource set: rect = the UIElement on the group's node and
// startPosition = its anchored position (canvas units). When enabled with onEnabled set:
// FadeInPlace. FadeInPlace toggles fadeState; when it was hidden the element first jumps
// distanceFromStart units toward desiredEdge (TOP +y, BOTTOM -y, RIGHT +x, LEFT -x). Then, either
// way, the group's alpha tweens to 1 (was hidden) or 0 (was shown) and the anchored position to
// startPosition, both over 0.5 s without pixel snapping.
//
// FadeInPlace is a UI-button operation ("FadeInPlace"). Without a group or without a UIElement
// on its node it logs one warning and does nothing. Needs the World's Tweener.
//
// Authored fields: imageResource (CanvasGroup reference), desiredEdge (Edge, TOP),
// distanceFromStart (50 canvas units), onEnabled (false). Main thread only.

#include <string_view>
#include <utility>

#include "engine/core/Vec2.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UIElement.h"

class ImageAnimator : public engine::Component
{
public:
    enum class Edge
    {
        TOP = 0,
        BOTTOM = 1,
        RIGHT = 2,
        LEFT = 3,
    };

    static constexpr float k_duration = 0.5f;  // seconds, both tweens

    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnEnable() override;

    void FadeInPlace();

    engine::Handle<engine::CanvasGroup> imageResource;
    engine::Handle<engine::UIElement> rect;
    engine::Vec2 startPosition;
    bool fadeState = false;
    Edge desiredEdge = Edge::TOP;
    float distanceFromStart = 50.0f;
    bool onEnabled = false;
};

template <>
struct engine::EnumNames<ImageAnimator::Edge>
{
    static constexpr std::string_view k_typeName = "ImageAnimator.Edge";
    static constexpr std::pair<std::string_view, ImageAnimator::Edge> k_values[] = {
        {"TOP", ImageAnimator::Edge::TOP},
        {"BOTTOM", ImageAnimator::Edge::BOTTOM},
        {"RIGHT", ImageAnimator::Edge::RIGHT},
        {"LEFT", ImageAnimator::Edge::LEFT}};
};
