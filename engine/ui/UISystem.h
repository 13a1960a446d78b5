#pragma once
// UI ray casts and pointer routing for one World.
//
// Ray casts (static, no UISystem needed): every element that is a ray-cast target, enabled,
// active in the hierarchy, under a root Canvas that is enabled, not under a CanvasGroup that
// stops ray casts, and whose rectangle contains the point (edges included). Hits come top
// first: canvases by sorting order (higher first; equal orders, the later created first), and
// within a canvas the reverse of drawing order (drawing is depth first, parents before their
// children, siblings in order, so later siblings and children are on top). The hit list is
// reused by the caller (no allocation once it has grown).
//
// Pointer routing (a UISystem object): once per frame, in the frame-start slot (after input is
// sampled, before the physics steps and updates, so the frame's game code sees what the UI did),
// every touch and, while no finger touches, the left mouse button are routed:
//   went down  the top hit is found; the pointer's receivers are the nearest node at or above
//              it with a down handler (IPointerDownHandler), a click handler and a drag handler;
//              OnPointerDown goes to the down receiver.
//   moved      OnDrag to the drag receiver (also for a pointer that moved off it).
//   released   OnPointerUp to the down receiver (or, without one, the click receiver); then,
//              if the top hit at the release point has the same click receiver, OnPointerClick.
// Touches are handled in touch order, each pointer by its id (finger id, -1 for the mouse), so
// several fingers press, drag and release different controls in one frame independently.
// Receivers destroyed or deactivated while pressed get nothing more.
//
// Lifetime: create after the World (and its Input), destroy before them; UISystem::Of finds it.
// Main thread only.

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/Vec2.h"
#include "engine/scene/Handle.h"
#include "engine/ui/PointerEvents.h"

namespace engine
{

class World;
class Node;
class UIElement;

struct UIRaycastHit
{
    UIElement* element = nullptr;
    Node* node = nullptr;
};

class UISystem
{
public:
    explicit UISystem(World& a_world);
    ~UISystem();
    UISystem(const UISystem&) = delete;
    UISystem& operator=(const UISystem&) = delete;

    static UISystem* Of(const World& a_world);

    static void RaycastAll(const World& a_world, Vec2 a_screenPoint, std::vector<UIRaycastHit>& a_hits);
    // The top hit's node, or null.
    static Node* RaycastTop(const World& a_world, Vec2 a_screenPoint);

    // Routes this frame's pointers now (the frame-start slot calls it; tests may too). Runs at
    // most once per frame.
    void Route();
    // Pointers currently pressed on a receiver.
    std::size_t PressedCount() const { return m_pointers.size(); }

private:
    struct Pointer
    {
        Handle<Node> down;
        Handle<Node> click;
        Handle<Node> drag;
        PointerEventData data;
    };
    void Press(int a_id, Vec2 a_position);
    void Move(int a_id, Vec2 a_position);
    void Release(int a_id, Vec2 a_position);

    World& m_world;
    bool m_registered = false;
    std::uint32_t m_system = 0;
    std::uint64_t m_routedFrame = ~0ull;
    std::map<int, Pointer> m_pointers;
    std::vector<UIRaycastHit> m_hits;
};

}  // namespace engine
