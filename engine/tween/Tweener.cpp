/*
 * Moves alpha, anchored position and local scale towards a target over time. Each starting call
 * records the property's present value and the target in a Tween and hands it to Start, which
 * checks it, drops a running tween of the same object and property, and stamps an id and start
 * time. The system registered with the World then calls Advance in the tween slot, where Apply
 * writes each value and finished tweens leave the list. A registry from World to Tweener lets the
 * static forms find their instance.
 */
#include "engine/tween/Tweener.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UIElement.h"

namespace engine
{
namespace
{
// In seconds. Advance adds it to the elapsed time, so a tween may end up to a microsecond early.
constexpr double k_timeTolerance = 1e-6;

// Holds borrowed pointers: the constructor adds an entry and the destructor removes it. Being a
// function-local static, the map is built on first use.
std::map<const World*, Tweener*>& Registry()
{
    static std::map<const World*, Tweener*> s_registry;
    return s_registry;
}

bool Finite(const Vec3& a_v)
{
    return std::isfinite(a_v.x) && std::isfinite(a_v.y) && std::isfinite(a_v.z);
}

Tweener* TweenerOf(const World& a_world)
{
    Tweener* tweener = Tweener::Of(a_world);
    if (tweener == nullptr)
    {
        Log::Error("Tweener: this World has no Tweener; the tween is not started");
    }
    return tweener;
}
}  // namespace

Tweener::Tweener(World& a_world) : m_world(a_world)
{
    auto& registry = Registry();
    // Returning here leaves m_registered false, so destroying this second instance does not remove
    // the first one's system or registry entry.
    if (registry.count(&a_world) != 0)
    {
        Log::Error("Tweener: this World already has a Tweener; the new one is not attached to its frame loop");
        return;
    }
    registry[&a_world] = this;
    m_registered = true;
    m_system = a_world.AddSystem(EFrameSlot::Tweens, [this](World&) { Advance(); });
}

Tweener::~Tweener()
{
    if (m_registered)
    {
        m_world.RemoveSystem(m_system);
        Registry().erase(&m_world);
    }
}

Tweener* Tweener::Of(const World& a_world)
{
    auto& registry = Registry();
    const auto it = registry.find(&a_world);
    return it == registry.end() ? nullptr : it->second;
}

TweenId Tweener::FadeAlpha(CanvasGroup& a_group, float a_to, float a_duration, EEase a_ease)
{
    // Alpha travels in the x of the Vec3 fields; Apply reads it back from there.
    Tween tween;
    tween.property = EProperty::Alpha;
    tween.component = Handle<Component>(&a_group);
    tween.key = &a_group;
    tween.from = {a_group.m_alpha, 0.0f, 0.0f};
    tween.to = {a_to, 0.0f, 0.0f};
    tween.duration = a_duration;
    tween.ease = a_ease;
    return Start(tween);
}

TweenId Tweener::MoveAnchored(UIElement& a_element, Vec2 a_to, float a_duration, bool a_snapping, EEase a_ease)
{
    Tween tween;
    tween.property = EProperty::AnchoredPosition;
    tween.component = Handle<Component>(&a_element);
    tween.key = &a_element;
    tween.from = {a_element.m_anchoredPosition.x, a_element.m_anchoredPosition.y, 0.0f};
    tween.to = {a_to.x, a_to.y, 0.0f};
    tween.duration = a_duration;
    tween.ease = a_ease;
    tween.snapping = a_snapping;
    return Start(tween);
}

TweenId Tweener::Scale(Node& a_node, Vec3 a_to, float a_duration, EEase a_ease)
{
    Tween tween;
    tween.property = EProperty::Scale;
    tween.node = Handle<Node>(&a_node);
    tween.key = &a_node;
    tween.from = a_node.LocalScale();
    tween.to = a_to;
    tween.duration = a_duration;
    tween.ease = a_ease;
    return Start(tween);
}

TweenId Tweener::Fade(CanvasGroup& a_group, float a_to, float a_duration, EEase a_ease)
{
    Tweener* tweener = TweenerOf(a_group.GetWorld());
    return tweener != nullptr ? tweener->FadeAlpha(a_group, a_to, a_duration, a_ease) : 0;
}

TweenId Tweener::Move(UIElement& a_element, Vec2 a_to, float a_duration, bool a_snapping, EEase a_ease)
{
    Tweener* tweener = TweenerOf(a_element.GetWorld());
    return tweener != nullptr ? tweener->MoveAnchored(a_element, a_to, a_duration, a_snapping, a_ease) : 0;
}

TweenId Tweener::ScaleTo(Node& a_node, Vec3 a_to, float a_duration, EEase a_ease)
{
    Tweener* tweener = TweenerOf(a_node.GetWorld());
    return tweener != nullptr ? tweener->Scale(a_node, a_to, a_duration, a_ease) : 0;
}

TweenId Tweener::Start(Tween a_tween)
{
    // Written as a negated comparison so that NaN fails too. Infinity passes the comparison and
    // needs its own test.
    if (!(a_tween.duration >= 0.0f) || std::isinf(a_tween.duration))
    {
        Log::Error(Str("Tweener: duration must be finite and not negative, got ", a_tween.duration));
        return 0;
    }
    if (!Finite(a_tween.to))
    {
        Log::Error("Tweener: the target value is not finite");
        return 0;
    }
    // Runs after the checks, so a rejected call leaves the running tween alone. Both key and
    // property must match, so tweens of other objects go on. The key is only compared, never
    // dereferenced.
    std::erase_if(m_tweens, [&](const Tween& a_running)
                  { return a_running.key == a_tween.key && a_running.property == a_tween.property; });
    // Counting starts at 1, which keeps 0 free to mean that nothing was started.
    a_tween.id = ++m_lastId;
    a_tween.start = m_world.GetTime().FrameTime();
    m_tweens.push_back(a_tween);
    return a_tween.id;
}

bool Tweener::Apply(const Tween& a_tween, float a_t)
{
    const float eased = Ease(a_tween.ease, a_t);
    // The last step writes the target itself, not a value rounded on the way.
    Vec3 value = a_t >= 1.0f ? a_tween.to : LerpUnclamped(a_tween.from, a_tween.to, eased);
    switch (a_tween.property)
    {
        case EProperty::Alpha:
        {
            // A handle whose object is gone gives null, the cast passes null on, and false tells
            // Advance to drop the tween.
            auto* group = dynamic_cast<CanvasGroup*>(a_tween.component.Get());
            if (group == nullptr)
            {
                return false;
            }
            group->m_alpha = value.x;
            return true;
        }
        case EProperty::AnchoredPosition:
        {
            auto* element = dynamic_cast<UIElement*>(a_tween.component.Get());
            if (element == nullptr)
            {
                return false;
            }
            if (a_tween.snapping)
            {
                // Only the written value is rounded; from and to keep their fractions, so rounding
                // does not build up over the steps. The last step is rounded too: a target of 10.4
                // ends at 10.
                value = {std::round(value.x), std::round(value.y), 0.0f};
            }
            element->m_anchoredPosition = {value.x, value.y};
            return true;
        }
        case EProperty::Scale:
        {
            Node* node = a_tween.node.Get();
            if (node == nullptr)
            {
                return false;
            }
            node->SetLocalScale(value);
            return true;
        }
    }
    return false;
}

void Tweener::Advance()
{
    // Read once so that every tween in this pass sees the same time.
    const double now = m_world.GetTime().FrameTime();
    std::erase_if(m_tweens,
                  [now](const Tween& a_tween)
                  {
                      const double elapsed = now - a_tween.start;
                      // Frame times are sums of float deltas: 15 frames of 1/30 s must end a
                      // 0.5 s tween, as 30 of 1/60 s do.
                      const bool done = elapsed + k_timeTolerance >= static_cast<double>(a_tween.duration);
                      // A zero duration is already done at elapsed 0, so it does not reach the
                      // division. A linear 0.5 s fade from 1 to 0 that is 0.25 s old gets t = 0.5
                      // and alpha 0.5.
                      const float t =
                          done ? 1.0f : static_cast<float>(elapsed / static_cast<double>(a_tween.duration));
                      const bool alive = Apply(a_tween, t);
                      return !alive || done;
                  });
}

void Tweener::Kill(TweenId a_id, bool a_complete)
{
    // The predicate also does the write, which works because erase_if calls it once per tween. Id
    // 0 matches nothing.
    std::erase_if(m_tweens,
                  [&](const Tween& a_tween)
                  {
                      if (a_tween.id != a_id)
                      {
                          return false;
                      }
                      if (a_complete)
                      {
                          Apply(a_tween, 1.0f);
                      }
                      return true;
                  });
}

bool Tweener::IsRunning(TweenId a_id) const
{
    return std::any_of(m_tweens.begin(), m_tweens.end(), [&](const Tween& a_tween) { return a_tween.id == a_id; });
}

}  // namespace engine
