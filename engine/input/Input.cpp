/*
 * Takes one device snapshot per frame and answers button, key, axis and touch reads from it.
 * Sample keeps the current and previous snapshots, and frame code finds edges by comparing the
 * two. Edges are also gathered in a pending set, which EnsureStep hands to one physics step, so
 * steps neither miss nor repeat them when frame and step rates differ. Getters sample lazily, so a
 * read gets the current frame's data even before the frame system has run. A static map links a
 * World to its Input.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <bitset>
#include <map>

#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/scene/World.h"

namespace engine
{

namespace
{
constexpr float k_mouseAxisPerPixel = 0.1f;

// Whether bit a_code went to a_down between the two samples.
template <std::size_t N>
bool FrameEdge(const std::bitset<N>& a_now, const std::bitset<N>& a_before, int a_code, bool a_down)
{
    const auto bit = static_cast<std::size_t>(a_code);
    // For a press the bit must be set now and clear before; for a release the reverse.
    return a_now.test(bit) == a_down && a_before.test(bit) != a_down;
}

std::map<const World*, Input*>& Registry()
{
    static std::map<const World*, Input*> s_registry;
    return s_registry;
}
}  // namespace

Input::Input(World& a_world) : m_world(a_world)
{
    // Bindings are added before the duplicate check, so an unattached Input still answers reads
    // through lazy sampling.
    AddDefaultBindings();
    auto& registry = Registry();
    if (registry.count(&a_world) != 0)
    {
        Log::Error("Input: this World already has an Input; the new one is not attached to its frame loop");
        return;
    }
    registry[&a_world] = this;
    m_registered = true;
    // Each frame is sampled before anything of it runs, and each physics step claims the edges
    // pending before it even when no one reads them, so that edges are never shifted.
    m_frameSystem = a_world.AddSystem(EFrameSlot::FrameStart, [this](World&) { EnsureSampled(); });
    m_stepSystem = a_world.AddSystem(EFrameSlot::PhysicsAnimation, [this](World&) { EnsureStep(); });
}

Input::~Input()
{
    // An unattached Input must not erase the entry of the one that is registered. The systems
    // capture this, so they have to be removed before the object goes.
    if (m_registered)
    {
        m_world.RemoveSystem(m_stepSystem);
        m_world.RemoveSystem(m_frameSystem);
        Registry().erase(&m_world);
    }
}

Input* Input::Of(const World& a_world)
{
    auto& registry = Registry();
    const auto it = registry.find(&a_world);
    return it == registry.end() ? nullptr : it->second;
}

void Input::AddDefaultBindings()
{
    // Bindings sharing a name add up in GetAxis, so both key pairs drive the same axis.
    BindAxis("Horizontal", EKey::A, EKey::D);
    BindAxis("Horizontal", EKey::LeftArrow, EKey::RightArrow);
    BindAxis("Vertical", EKey::S, EKey::W);
    BindAxis("Vertical", EKey::DownArrow, EKey::UpArrow);
    BindButton("Jump", EKey::Space);
    BindButton("Fire1", EKey::LeftControl);
    BindMouseButton("Fire1", 0);
    BindButton("Fire2", EKey::LeftAlt);
    BindMouseButton("Fire2", 1);
    BindButton("Fire3", EKey::LeftShift);
    BindMouseButton("Fire3", 2);
    BindButton("Submit", EKey::Return);
    BindButton("Cancel", EKey::Escape);
}

void Input::BindButton(std::string a_name, EKey a_key)
{
    // The code is a key or a mouse button index, told apart by the flag. Sample tests it with
    // bitset::test, which throws when out of range, so a_key must lie within the key set.
    m_buttonBindings.push_back({std::move(a_name), false, static_cast<int>(a_key)});
}

void Input::BindMouseButton(std::string a_name, int a_button)
{
    // Checked here because Sample uses the stored index without a check of its own.
    if (a_button < 0 || a_button >= k_mouseButtonCount)
    {
        Log::Error(Str("Input: mouse button ", a_button, " out of range in BindMouseButton"));
        return;
    }
    m_buttonBindings.push_back({std::move(a_name), true, a_button});
}

void Input::BindAxis(std::string a_name, EKey a_negative, EKey a_positive)
{
    m_axisBindings.push_back({std::move(a_name), a_negative, a_positive});
}

void Input::ClearBindings()
{
    // Names that neither a new binding nor the device declares read as unknown from now on. The
    // built-in mouse axes stay known.
    m_buttonBindings.clear();
    m_axisBindings.clear();
}

bool Input::InPhysics() const
{
    return m_world.GetTime().InPhysicsStep();
}

void Input::EnsureSampled()
{
    // The frame number marks the snapshot as current, so repeated reads within a frame cost one
    // comparison and cannot shift current into previous twice.
    if (m_sampledFrame != m_world.GetTime().FrameCount())
    {
        Sample();
    }
}

void Input::Sample()
{
    const std::uint64_t frame = m_world.GetTime().FrameCount();
    // The old snapshot has to move before the device fills a fresh one. Starting from an empty
    // Frame means that without a device everything reads as released, which gives held buttons a
    // release edge.
    m_previous = std::move(m_current);
    m_current = Frame{};
    if (m_device != nullptr)
    {
        m_device->Sample(frame, m_current.state);
    }
    const InputState& now = m_current.state;
    const InputState& before = m_previous.state;
    // Names held by the device and names held through bindings merge into one set. Edges are taken
    // from that set, so pressing the mouse button while LeftControl already holds Fire1 makes no
    // second press, and the release comes when both are up.
    for (const auto& [name, held] : now.buttons)
    {
        if (held)
        {
            m_current.held.insert(name);
        }
    }
    for (const ButtonBinding& binding : m_buttonBindings)
    {
        const bool held = binding.mouse ? now.mouseButtons.test(static_cast<std::size_t>(binding.code))
                                        : now.keys.test(static_cast<std::size_t>(binding.code));
        if (held)
        {
            m_current.held.insert(binding.name);
        }
    }

    // Edges wait for the next physics step (see Input.h).
    for (const std::string& name : m_current.held)
    {
        // The sets build up over frames without a step. A press in one frame and a release in the
        // next both reach the following step.
        if (m_previous.held.count(name) == 0)
        {
            m_pending.buttonsDown.insert(name);
        }
    }
    for (const std::string& name : m_previous.held)
    {
        if (m_current.held.count(name) == 0)
        {
            m_pending.buttonsUp.insert(name);
        }
    }
    for (int key = 0; key < k_keyCount; ++key)
    {
        const auto bit = static_cast<std::size_t>(key);
        if (now.keys.test(bit) != before.keys.test(bit))
        {
            (now.keys.test(bit) ? m_pending.keysDown : m_pending.keysUp).insert(key);
        }
    }
    for (int button = 0; button < k_mouseButtonCount; ++button)
    {
        const auto bit = static_cast<std::size_t>(button);
        if (now.mouseButtons.test(bit) != before.mouseButtons.test(bit))
        {
            (now.mouseButtons.test(bit) ? m_pending.mouseDown : m_pending.mouseUp).insert(button);
        }
    }

    // The first sample has nothing to compare with; without this test a pointer starting at (400,
    // 300) would report a jump from the origin.
    m_mouseDelta = m_hasPrevious ? now.mousePosition - before.mousePosition : Vec2::Zero();

    std::vector<Touch> touches;
    for (const TouchPoint& point : now.touches)
    {
        Touch touch;
        touch.fingerId = point.id;
        touch.position = point.position;
        // Ended entries are skipped so that a finger id reused after a lift starts a new touch
        // instead of continuing the old one.
        const auto previous =
            std::find_if(m_touches.begin(), m_touches.end(),
                         [&point](const Touch& a_t)
                         { return a_t.fingerId == point.id && a_t.phase != ETouchPhase::Ended; });
        if (previous == m_touches.end())
        {
            touch.phase = ETouchPhase::Began;
        }
        else
        {
            touch.deltaPosition = point.position - previous->position;
            // The comparison is exact, so the smallest movement counts as Moved.
            touch.phase = touch.deltaPosition == Vec2::Zero() ? ETouchPhase::Stationary : ETouchPhase::Moved;
        }
        touches.push_back(touch);
    }
    for (const Touch& previous : m_touches)
    {
        // A lifted finger is reported as Ended for one frame at its last position. If finger 3 is
        // present in frame 11 and missing in 12, it is Ended in 12 and dropped in 13.
        const bool gone =
            previous.phase != ETouchPhase::Ended &&
            std::none_of(now.touches.begin(), now.touches.end(),
                         [&previous](const TouchPoint& a_p) { return a_p.id == previous.fingerId; });
        if (gone)
        {
            Touch ended = previous;
            ended.deltaPosition = Vec2::Zero();
            ended.phase = ETouchPhase::Ended;
            touches.push_back(ended);
        }
    }
    // Replaced after both loops, since they read last frame's touches.
    m_touches = std::move(touches);
    m_sampledFrame = frame;
    m_hasPrevious = true;
}

void Input::EnsureStep()
{
    const std::pair<std::uint64_t, int> id{m_world.GetTime().FrameCount(), m_world.PhysicsStepIndex()};
    // Frame and step index together identify a step, so the system and any number of readers share
    // one claim.
    if (id == m_stepId)
    {
        return;
    }
    // Sampling first puts this frame's edges into the pending set before it is claimed.
    EnsureSampled();
    // The previous step's edges are overwritten even when nothing is pending. With two steps in
    // one frame, the first gets the press and the second gets an empty set.
    m_step = std::move(m_pending);
    // A moved-from set has unspecified contents, so it is cleared explicitly.
    m_pending.Clear();
    m_stepId = id;
}

bool Input::Known(std::string_view a_name, bool a_axis)
{
    bool known = false;
    if (a_axis)
    {
        // These three need no binding because GetAxis derives them from the mouse state.
        known = a_name == "Mouse X" || a_name == "Mouse Y" || a_name == "Mouse ScrollWheel" ||
                std::any_of(m_axisBindings.begin(), m_axisBindings.end(),
                            [a_name](const AxisBinding& a_b) { return a_b.name == a_name; }) ||
                (m_device != nullptr && m_device->DeclaresAxis(a_name));
    }
    else
    {
        known = std::any_of(m_buttonBindings.begin(), m_buttonBindings.end(),
                            [a_name](const ButtonBinding& a_b) { return a_b.name == a_name; }) ||
                (m_device != nullptr && m_device->DeclaresButton(a_name));
    }
    // insert reports whether the entry is new, so a name warns once however often it is polled.
    // The prefix keeps an axis and a button of the same name apart.
    if (!known && m_warned.insert(std::string(a_axis ? "axis:" : "button:") + std::string(a_name)).second)
    {
        Log::Warning(Str("Input: unknown ", a_axis ? "axis" : "button", " '", a_name, "'"));
    }
    return known;
}

bool Input::GetButton(std::string_view a_name)
{
    if (!Known(a_name, false))
    {
        return false;
    }
    EnsureSampled();
    // Held state is the frame's, even inside a step. After a tap pressed and released between two
    // steps this is false, while GetButtonDown and GetButtonUp are both true in the step.
    return m_current.held.count(a_name) != 0;
}

bool Input::GetButtonDown(std::string_view a_name)
{
    if (!Known(a_name, false))
    {
        return false;
    }
    EnsureSampled();
    if (InPhysics())
    {
        // Reading the claimed set keeps the answer the same throughout the step. If a press
        // arrives in a frame without steps, it is still found here in a later frame.
        EnsureStep();
        return m_step.buttonsDown.count(a_name) != 0;
    }
    return m_current.held.count(a_name) != 0 && m_previous.held.count(a_name) == 0;
}

bool Input::GetButtonUp(std::string_view a_name)
{
    if (!Known(a_name, false))
    {
        return false;
    }
    EnsureSampled();
    if (InPhysics())
    {
        EnsureStep();
        return m_step.buttonsUp.count(a_name) != 0;
    }
    return m_current.held.count(a_name) == 0 && m_previous.held.count(a_name) != 0;
}

float Input::GetAxis(std::string_view a_name)
{
    if (!Known(a_name, true))
    {
        return 0.0f;
    }
    EnsureSampled();
    const InputState& state = m_current.state;
    // A nonzero device value wins and is returned unclamped; zero falls through to the keys.
    if (const auto it = state.axes.find(a_name); it != state.axes.end() && it->second != 0.0f)
    {
        return it->second;
    }
    float value = 0.0f;
    for (const AxisBinding& binding : m_axisBindings)
    {
        if (binding.name == a_name)
        {
            // Opposite keys cancel to 0, while D and RightArrow together give 2, which the final
            // clamp cuts to 1.
            value += state.keys.test(static_cast<std::size_t>(binding.positive)) ? 1.0f : 0.0f;
            value -= state.keys.test(static_cast<std::size_t>(binding.negative)) ? 1.0f : 0.0f;
        }
    }
    // Mouse values apply when no bound key moves the axis. They skip the clamp: 25 pixels give
    // 2.5.
    if (value == 0.0f)
    {
        if (a_name == "Mouse X")
        {
            return m_mouseDelta.x * k_mouseAxisPerPixel;
        }
        if (a_name == "Mouse Y")
        {
            return m_mouseDelta.y * k_mouseAxisPerPixel;
        }
        if (a_name == "Mouse ScrollWheel")
        {
            return state.scrollDelta.y;
        }
    }
    return Clamp(value, -1.0f, 1.0f);
}

bool Input::GetKey(EKey a_key)
{
    EnsureSampled();
    const int key = static_cast<int>(a_key);
    // The range is tested first because bitset::test throws for a bit outside the set.
    return key >= 0 && key < k_keyCount && m_current.state.keys.test(static_cast<std::size_t>(key));
}

bool Input::GetKeyDown(EKey a_key)
{
    return KeyEdge(static_cast<int>(a_key), true);
}

bool Input::GetKeyUp(EKey a_key)
{
    return KeyEdge(static_cast<int>(a_key), false);
}

bool Input::GetMouseButton(int a_button)
{
    EnsureSampled();
    return a_button >= 0 && a_button < k_mouseButtonCount &&
           m_current.state.mouseButtons.test(static_cast<std::size_t>(a_button));
}

bool Input::GetMouseButtonDown(int a_button)
{
    return MouseEdge(a_button, true);
}

bool Input::GetMouseButtonUp(int a_button)
{
    return MouseEdge(a_button, false);
}

bool Input::KeyEdge(int a_key, bool a_down)
{
    EnsureSampled();
    if (a_key < 0 || a_key >= k_keyCount)
    {
        return false;
    }
    if (InPhysics())
    {
        EnsureStep();
        // Inside a step the frame comparison would repeat the edge in each step of the frame, so
        // the claimed set is used.
        return (a_down ? m_step.keysDown : m_step.keysUp).count(a_key) != 0;
    }
    return FrameEdge(m_current.state.keys, m_previous.state.keys, a_key, a_down);
}

bool Input::MouseEdge(int a_button, bool a_down)
{
    EnsureSampled();
    if (a_button < 0 || a_button >= k_mouseButtonCount)
    {
        return false;
    }
    if (InPhysics())
    {
        EnsureStep();
        return (a_down ? m_step.mouseDown : m_step.mouseUp).count(a_button) != 0;
    }
    return FrameEdge(m_current.state.mouseButtons, m_previous.state.mouseButtons, a_button, a_down);
}

Vec2 Input::MousePosition()
{
    EnsureSampled();
    return m_current.state.mousePosition;
}

Vec2 Input::MouseScrollDelta()
{
    EnsureSampled();
    return m_current.state.scrollDelta;
}

int Input::TouchCount()
{
    EnsureSampled();
    // Includes touches that ended this frame, so the count can exceed the fingers still down.
    return static_cast<int>(m_touches.size());
}

Touch Input::GetTouch(int a_index)
{
    EnsureSampled();
    if (a_index < 0 || a_index >= static_cast<int>(m_touches.size()))
    {
        Log::Error(Str("Input: touch index ", a_index, " out of range (", m_touches.size(), " touches)"));
        return Touch{};
    }
    return m_touches[static_cast<std::size_t>(a_index)];
}

std::span<const Touch> Input::Touches()
{
    EnsureSampled();
    // The span views m_touches, which the next sample replaces, so it must not be kept across
    // frames.
    return m_touches;
}

}  // namespace engine
