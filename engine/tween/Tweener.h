#pragma once
// engine/tween: values of UI and scene objects moved to a target over a duration, in the
// frame's tween slot (after the animation pass and the after-animation hooks, before drawing).
//
//   FadeAlpha(group, to, duration)        a CanvasGroup's alpha
//   MoveAnchored(element, to, duration)   a UIElement's anchored position (optionally snapped
//                                         to whole units at every step)
//   Scale(node, to, duration)             a node's local scale
// Each returns an id (0 when nothing was started). The start value is the property's value when
// the tween is started. At every tween slot the value is start + (to - start) * Ease(t), with t
// = (frame time - start time) / duration: it depends on the frame times only, not on how many
// frames there were; the first slot at or after start + duration writes exactly the target and
// ends the tween. A tween started during a frame starts at that frame's time, so it first moves
// in the next frame; duration 0 writes the target in the current frame's slot.
//
// A new tween on the same object and property replaces the running one, which stops where it is
// (the new one starts from there). Tweens of a destroyed object end silently; tweens keep
// running on inactive objects. A negative or NaN duration, or a target that is not finite, logs
// one error and starts nothing. Default easing: OutQuad.
//
// Lifetime: create one Tweener per World after the World, destroy it before; Tweener::Of finds
// it. The static forms (Fade, Move, ScaleTo) use the Tweener of the object's World, and log one
// error when there is none. Main thread only.

#include <cstdint>
#include <vector>

#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"
#include "engine/scene/Handle.h"
#include "engine/tween/Ease.h"

namespace engine
{

class World;
class Node;
class Component;
class CanvasGroup;
class UIElement;

using TweenId = std::uint64_t;

class Tweener
{
public:
    explicit Tweener(World& a_world);
    ~Tweener();
    Tweener(const Tweener&) = delete;
    Tweener& operator=(const Tweener&) = delete;

    static Tweener* Of(const World& a_world);

    TweenId FadeAlpha(CanvasGroup& a_group, float a_to, float a_duration, EEase a_ease = EEase::OutQuad);
    TweenId MoveAnchored(UIElement& a_element, Vec2 a_to, float a_duration, bool a_snapping = false,
                         EEase a_ease = EEase::OutQuad);
    TweenId Scale(Node& a_node, Vec3 a_to, float a_duration, EEase a_ease = EEase::OutQuad);

    static TweenId Fade(CanvasGroup& a_group, float a_to, float a_duration, EEase a_ease = EEase::OutQuad);
    static TweenId Move(UIElement& a_element, Vec2 a_to, float a_duration, bool a_snapping = false,
                        EEase a_ease = EEase::OutQuad);
    static TweenId ScaleTo(Node& a_node, Vec3 a_to, float a_duration, EEase a_ease = EEase::OutQuad);

    // Stops a tween where it is (with a_complete: writes its target first). Unknown ids are
    // ignored.
    void Kill(TweenId a_id, bool a_complete = false);
    bool IsRunning(TweenId a_id) const;
    std::size_t RunningCount() const { return m_tweens.size(); }

    // Advances every tween to the current frame time (the tween slot calls it).
    void Advance();

private:
    enum class EProperty
    {
        Alpha,
        AnchoredPosition,
        Scale,
    };
    struct Tween
    {
        TweenId id = 0;
        EProperty property = EProperty::Alpha;
        Handle<Component> component;  // the group or element
        Handle<Node> node;            // the scaled node
        const void* key = nullptr;    // the target's identity, for replacement
        Vec3 from;
        Vec3 to;
        double start = 0.0;
        float duration = 0.0f;
        EEase ease = EEase::OutQuad;
        bool snapping = false;
    };

    TweenId Start(Tween a_tween);
    // Writes the value at progress a_t; false when the target is gone.
    static bool Apply(const Tween& a_tween, float a_t);

    World& m_world;
    bool m_registered = false;
    std::uint32_t m_system = 0;
    TweenId m_lastId = 0;
    std::vector<Tween> m_tweens;  // in start order
};

}  // namespace engine
