/*
 * Finds the UI nodes under a screen point and turns the frame's touches, or else the left mouse
 * button, into pointer calls on them. Route feeds Press, Move and Release, which share a map from
 * pointer id to the receivers chosen at press time; drags and releases go to those, not to
 * whatever lies under the pointer later. Receivers are kept as handles and resolved again before a
 * call, since a handler may destroy nodes or components. A registry ties each World to the one
 * system attached to its frame loop.
 */
#include "engine/ui/UISystem.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UIElement.h"

namespace engine
{
namespace
{
std::map<const World*, UISystem*>& Registry()
{
    // Built on first use, so it does not depend on the order of static initialization. It holds
    // plain pointers, which is why the destructor has to erase its entry.
    static std::map<const World*, UISystem*> s_registry;
    return s_registry;
}

bool Receives(const Component& a_component)
{
    return a_component.IsEnabled() && !a_component.IsPendingDestroy();
}

// The first running component of the node that implements T.
template <class T>
bool HasHandler(const Node& a_node)
{
    for (const auto& component : a_node.Components())
    {
        // The cast goes sideways, from Component to an interface the concrete class also derives
        // from (as Slider does), so it has to be a dynamic_cast.
        if (Receives(*component) && dynamic_cast<const T*>(component.get()) != nullptr)
        {
            return true;
        }
    }
    return false;
}

// The nearest node at or above a_node with a running T.
template <class T>
Node* Receiver(Node* a_node)
{
    for (Node* node = a_node; node != nullptr; node = node->Parent())
    {
        if (HasHandler<T>(*node))
        {
            return node;
        }
    }
    return nullptr;
}

// Calls a_call on every running T of the node; the list is taken first because a handler may
// add components.
template <class T, class F>
void Send(const Handle<Node>& a_node, F&& a_call)
{
    // Resolved at call time: the node was picked at the press and may have been destroyed or
    // deactivated in the meantime.
    Node* node = a_node.Get();
    if (node == nullptr || node->IsPendingDestroy() || !node->ActiveInHierarchy())
    {
        return;
    }
    std::vector<Handle<Component>> receivers;
    for (const auto& component : node->Components())
    {
        if (Receives(*component) && dynamic_cast<T*>(component.get()) != nullptr)
        {
            receivers.emplace_back(component.get());
        }
    }
    for (const Handle<Component>& receiver : receivers)
    {
        // Checked a second time because an earlier receiver's handler may have disabled or
        // destroyed this one.
        if (Component* component = receiver.Get(); component != nullptr && Receives(*component))
        {
            a_call(*dynamic_cast<T*>(component));
        }
    }
}

void CollectHits(Node& a_node, Vec2 a_point, std::vector<UIRaycastHit>& a_hits)
{
    // An inactive node cuts off its whole subtree, whereas a disabled or non-target element below
    // only drops itself and its children are still visited.
    if (!a_node.ActiveSelf() || a_node.IsPendingDestroy())
    {
        return;
    }
    if (UIElement* element = a_node.GetComponent<UIElement>())
    {
        if (element->m_raycastTarget && element->IsEnabled() && element->ScreenRect().Contains(a_point) &&
            CanvasGroup::BlocksRaycasts(a_node))
        {
            a_hits.push_back({element, &a_node});
        }
    }
    // Children follow their parent in the list, which gives the drawing order that RaycastAll
    // reverses.
    for (Node* child : a_node.Children())
    {
        CollectHits(*child, a_point, a_hits);
    }
}
}  // namespace

UISystem::UISystem(World& a_world) : m_world(a_world)
{
    auto& registry = Registry();
    // A second system stays unregistered, so m_registered is false and its destructor leaves the
    // first one's entry and frame callback alone.
    if (registry.count(&a_world) != 0)
    {
        Log::Error("UISystem: this World already has a UISystem; the new one is not attached to its frame loop");
        return;
    }
    registry[&a_world] = this;
    m_registered = true;
    m_system = a_world.AddSystem(EFrameSlot::FrameStart, [this](World&) { Route(); });
}

UISystem::~UISystem()
{
    if (m_registered)
    {
        // The frame callback captures this, so it must be removed before the object is gone.
        m_world.RemoveSystem(m_system);
        Registry().erase(&m_world);
    }
}

UISystem* UISystem::Of(const World& a_world)
{
    auto& registry = Registry();
    const auto it = registry.find(&a_world);
    return it == registry.end() ? nullptr : it->second;
}

void UISystem::RaycastAll(const World& a_world, Vec2 a_screenPoint, std::vector<UIRaycastHit>& a_hits)
{
    a_hits.clear();
    // Reused between calls (main thread only): a cast allocates nothing once both lists grew.
    static std::vector<Canvas*> s_canvases;
    s_canvases.clear();
    a_world.ForEachNode(
        [](Node& a_node)
        {
            Canvas* canvas = a_node.GetComponent<Canvas>();
            // Only canvases with no Canvas above them start a walk. A nested one is reached
            // through its root, and starting there too would list its hits twice.
            if (canvas != nullptr && canvas->IsEnabled() && a_node.ActiveInHierarchy() &&
                (a_node.Parent() == nullptr || a_node.Parent()->GetComponentInParent<Canvas>(true) == nullptr))
            {
                s_canvases.push_back(canvas);
            }
        });
    // Top first: higher sorting order, then the later created.
    std::reverse(s_canvases.begin(), s_canvases.end());
    // The sort must be stable to keep the reversed order among equals: A(0), B(5), C(0) reversed
    // is C, B, A and sorts to B, C, A.
    std::stable_sort(s_canvases.begin(), s_canvases.end(),
                     [](const Canvas* a_a, const Canvas* a_b) { return a_a->m_sortingOrder > a_b->m_sortingOrder; });
    for (Canvas* canvas : s_canvases)
    {
        // Marks where this canvas's hits start, so the reversal below leaves those of higher
        // canvases in front: parent, child 1, child 2 become child 2, child 1, parent.
        const std::size_t first = a_hits.size();
        CollectHits(canvas->GetNode(), a_screenPoint, a_hits);
        // Collected in drawing order; what is drawn last is on top.
        std::reverse(a_hits.begin() + static_cast<std::ptrdiff_t>(first), a_hits.end());
    }
}

Node* UISystem::RaycastTop(const World& a_world, Vec2 a_screenPoint)
{
    static std::vector<UIRaycastHit> s_hits;
    RaycastAll(a_world, a_screenPoint, s_hits);
    return s_hits.empty() ? nullptr : s_hits.front().node;
}

void UISystem::Route()
{
    const std::uint64_t frame = m_world.GetTime().FrameCount();
    // m_routedFrame starts at the largest 64-bit value, so frame 0 is still routed.
    if (frame == m_routedFrame)
    {
        return;
    }
    // Set before any handler runs, so a handler that calls Route returns at once instead of
    // sending the events again.
    m_routedFrame = frame;
    Input* input = Input::Of(m_world);
    if (input == nullptr)
    {
        return;
    }
    const std::span<const Touch> touches = input->Touches();
    if (!touches.empty())
    {
        // Copied: handlers may read input, which must not invalidate what we walk.
        const std::vector<Touch> copy(touches.begin(), touches.end());
        for (const Touch& touch : copy)
        {
            switch (touch.phase)
            {
                case ETouchPhase::Began:
                    Press(touch.fingerId, touch.position);
                    break;
                case ETouchPhase::Moved:
                    Move(touch.fingerId, touch.position);
                    break;
                case ETouchPhase::Ended:
                    Release(touch.fingerId, touch.position);
                    break;
                case ETouchPhase::Stationary:
                    break;
            }
        }
        // Any touch in the frame, even a stationary one, keeps the mouse from being routed.
        return;
    }
    constexpr int k_mouseId = -1;
    const Vec2 mouse = input->MousePosition();
    if (input->GetMouseButtonDown(0))
    {
        Press(k_mouseId, mouse);
    }
    else if (input->GetMouseButton(0))
    {
        Move(k_mouseId, mouse);
    }
    // Not an else branch: a button that goes down and up within one frame must get both its press
    // and its release.
    if (input->GetMouseButtonUp(0))
    {
        Release(k_mouseId, mouse);
    }
}

void UISystem::Press(int a_id, Vec2 a_position)
{
    if (m_pointers.count(a_id) != 0)
    {
        // A press we never saw released (its release fell outside routing): end it first.
        Release(a_id, m_pointers[a_id].data.position);
    }
    Node* hit = RaycastTop(m_world, a_position);
    Pointer pointer;
    pointer.down = Receiver<IPointerDownHandler>(hit);
    pointer.click = Receiver<IPointerClickHandler>(hit);
    pointer.drag = Receiver<IDragHandler>(hit);
    pointer.data = {a_id, a_position, Vec2::Zero(), a_position};
    // A press that meets no receiver is not stored, so later moves and the release for this id
    // find no entry and do nothing.
    if (!pointer.down && !pointer.click && !pointer.drag)
    {
        return;
    }
    m_pointers[a_id] = pointer;
    const PointerEventData data = pointer.data;
    Send<IPointerDownHandler>(pointer.down, [&](IPointerDownHandler& a_h) { a_h.OnPointerDown(data); });
}

void UISystem::Move(int a_id, Vec2 a_position)
{
    const auto it = m_pointers.find(a_id);
    // A held mouse button brings Move here each frame; an unchanged position must not produce a
    // drag event.
    if (it == m_pointers.end() || it->second.data.position == a_position)
    {
        return;
    }
    PointerEventData& data = it->second.data;
    data.delta = a_position - data.position;
    data.position = a_position;
    // Event and receiver are copied out first, so the call does not depend on the map entry
    // surviving what the handler does.
    const PointerEventData copy = data;
    const Handle<Node> drag = it->second.drag;
    Send<IDragHandler>(drag, [&](IDragHandler& a_h) { a_h.OnDrag(copy); });
}

void UISystem::Release(int a_id, Vec2 a_position)
{
    const auto it = m_pointers.find(a_id);
    if (it == m_pointers.end())
    {
        return;
    }
    Pointer pointer = it->second;
    // Erased before the handlers run, so PressedCount no longer includes this pointer inside
    // OnPointerUp or OnPointerClick.
    m_pointers.erase(it);
    pointer.data.delta = a_position - pointer.data.position;
    pointer.data.position = a_position;
    const PointerEventData data = pointer.data;
    const Handle<Node> up = pointer.down ? pointer.down : pointer.click;
    Send<IPointerUpHandler>(up, [&](IPointerUpHandler& a_h) { a_h.OnPointerUp(data); });
    // The cast is made after OnPointerUp, so changes made there count. Pressing a button, sliding
    // off and releasing elsewhere gives an up event but no click.
    if (pointer.click && Receiver<IPointerClickHandler>(RaycastTop(m_world, a_position)) == pointer.click.Get())
    {
        Send<IPointerClickHandler>(pointer.click, [&](IPointerClickHandler& a_h) { a_h.OnPointerClick(data); });
    }
}

}  // namespace engine
