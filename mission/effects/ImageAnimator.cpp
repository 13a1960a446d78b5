/*
 * Toggles a UI group between shown and hidden with a paired fade and slide. OnCreate caches the
 * group's element and its resting position, which FadeInPlace uses as the target of each slide, so
 * creation has to come before the first toggle. The fadeState flag decides the direction of each
 * call.
 */
#include "mission/effects/ImageAnimator.h"

#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/tween/Tweener.h"

void ImageAnimator::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("imageResource", &ImageAnimator::imageResource);
    a_fields.Add("desiredEdge", &ImageAnimator::desiredEdge);
    a_fields.Add("distanceFromStart", &ImageAnimator::distanceFromStart);
    a_fields.Add("onEnabled", &ImageAnimator::onEnabled);
}

void ImageAnimator::OnCreate()
{
    RegisterOperation("FadeInPlace", [this] { FadeInPlace(); });
    engine::CanvasGroup* group = imageResource.Get();
    if (group == nullptr)
    {
        return;
    }
    engine::UIElement* element = group->GetNode().GetComponent<engine::UIElement>();
    rect = element;
    if (element != nullptr)
    {
        // Must be read before a slide shifts the element, or the shifted place would become the
        // resting one.
        startPosition = element->m_anchoredPosition;
    }
}

void ImageAnimator::OnEnable()
{
    if (onEnabled)
    {
        FadeInPlace();
    }
}

void ImageAnimator::FadeInPlace()
{
    engine::CanvasGroup* group = imageResource.Get();
    engine::UIElement* element = rect.Get();
    if (group == nullptr || element == nullptr)
    {
        engine::Log::Warning("ImageAnimator on " + GetNode().Name() +
                             ": no image group with a UI element to animate");
        return;
    }
    const bool wasShown = fadeState;
    // Flipped only after the null checks, so a call that had nothing to animate leaves the
    // direction unchanged.
    fadeState = !fadeState;
    if (!wasShown)
    {
        engine::Vec2 offset;
        switch (desiredEdge)
        {
            case Edge::TOP:
                offset = {0.0f, distanceFromStart};
                break;
            case Edge::BOTTOM:
                offset = {0.0f, -distanceFromStart};
                break;
            case Edge::RIGHT:
                offset = {distanceFromStart, 0.0f};
                break;
            case Edge::LEFT:
                offset = {-distanceFromStart, 0.0f};
                break;
        }
        // With a resting place of (100, 20), LEFT and a distance of 50, the element jumps to (50,
        // 20) and then slides back to (100, 20).
        element->m_anchoredPosition = element->m_anchoredPosition + offset;
    }
    engine::Tweener::Fade(*group, wasShown ? 0.0f : 1.0f, k_duration);
    // Runs for a fade-out too: an element at rest stays put, and one still sliding carries on to
    // its resting place.
    engine::Tweener::Move(*element, startPosition, k_duration, false);
}
