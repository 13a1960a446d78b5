#pragma once
// The base class of everything that runs game code on a node.
//
// Lifecycle (see World.h for where each hook sits in the frame):
//   OnCreate          once, right after the component exists and its authored fields are set
//                     (for a scene file: after every node and component of the file exists, so
//                     collaborators can be looked up here). Runs whether or not it is enabled.
//   OnEnable          each time it becomes enabled: its own flag on and its node active in the
//                     hierarchy. Scene loads run every OnCreate of the file before any OnEnable.
//   OnStart           once, before its first physics-step or frame update, the first time it is
//                     enabled at one of the start points (the beginning of each physics step and
//                     of the per-frame update phase).
//   OnPhysicsStep     each fixed physics step; Time::DeltaTime() is the physics delta there.
//   OnUpdate          each frame.
//   OnRootMotion      after the pass of this node's animation component (called by the
//                     animation module through Node::SendRootMotion).
//   OnAfterAnimation  each frame after the animation pass and root-motion delivery.
//   OnTriggerEnter/Stay/Exit  from the physics module through Node::SendTrigger*.
//   OnDisable         each time it stops being enabled, and before destruction if enabled.
//   OnDestroy         once, at the end of the frame in which it (or its node) was destroyed.
// Only enabled, started components receive the step, update, root-motion, after-animation and
// trigger hooks. A component pending destruction receives nothing but OnDisable/OnDestroy.
//
// "Enabled" (IsEnabled) means: the enable hook has begun and the disable hook has not yet
// returned. So it is true inside OnEnable and still true inside OnDisable, and false for a
// component whose node was just activated but whose own OnEnable has not run yet. Code that
// keeps counters balanced ("decrement on pause if enabled, increment on unpause if enabled,
// decrement on disable, increment on enable") stays balanced whatever order the hooks of
// several components of one node run in. IsEnabledSelf is the component's own switch.
//
// Ownership: a component is owned by its node. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine/scene/Handle.h"
#include "engine/scene/OperationTable.h"
#include "engine/scene/Sequence.h"

namespace engine
{

class Collider;  // defined by engine/physics
class Node;
class World;
class Time;

class Component : public ILifetime
{
public:
    Component() = default;
    ~Component() override = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Node& GetNode() const { return *m_node; }
    // Shortcuts for the same lookups on this component's node (Node.h defines them).
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool a_includeInactive = false) const;
    template <class T>
    T* GetComponentInParent(bool a_includeInactive = false) const;
    World& GetWorld() const;
    const Time& GetTime() const;
    // The name this type was registered under (ComponentRegistry); for an unregistered type its
    // C++ name. For messages.
    std::string_view TypeName() const;

    // True from the start of OnEnable to the end of OnDisable (see above).
    bool IsEnabled() const { return m_state == EState::Enabled || m_state == EState::Disabling; }
    bool IsEnabledSelf() const { return m_enabledSelf; }
    // Switches the component on or off; runs OnEnable/OnDisable at once when that changes
    // IsEnabled.
    void SetEnabled(bool a_enabled);
    bool IsStarted() const { return m_started; }
    // True from Destroy until the end of the frame.
    bool IsPendingDestroy() const { return m_pendingDestroy; }
    // Destroys this component at the end of the frame; a second call is a no-op. With a delay:
    // at the end of the frame a_delaySeconds later (World::Destroy).
    void Destroy();
    void Destroy(float a_delaySeconds);

    // Timed sequences owned by this component (see Sequence.h). Starting one on a component
    // whose node is inactive, or that is pending destruction, logs a warning and returns none.
    SequenceId StartSequence(Sequence a_sequence);
    // Stops a sequence of this component; unknown or finished ids are ignored.
    void StopSequence(SequenceId a_id);
    void StopAllSequences();
    bool IsSequenceRunning(SequenceId a_id) const;

    // Named operations (animation events, UI bindings, delayed calls).
    template <class F>
    void RegisterOperation(std::string a_name, F a_function)
    {
        m_operations.Register(std::move(a_name), std::move(a_function));
    }
    bool HasOperation(std::string_view a_name) const { return m_operations.Has(a_name); }
    // Calls a named operation now. Returns false when this component has none of that name.
    bool CallOperation(std::string_view a_name, const OperationArgument& a_argument = {});
    // Calls a named operation after a_seconds of frame time, in the sequence phase. Delayed calls
    // survive disabling the component and are dropped when it is destroyed. A name that is not
    // registered when the call falls due logs one warning.
    void CallDelayed(std::string a_name, float a_seconds, OperationArgument a_argument = {});
    // Cancels every pending delayed call of that name on this component.
    void CancelDelayed(std::string_view a_name);
    void CancelAllDelayed();
    bool IsDelayedPending(std::string_view a_name) const;

    // Hooks. The default implementations do nothing.
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnStart() {}
    virtual void OnPhysicsStep() {}
    virtual void OnUpdate() {}
    virtual void OnRootMotion() {}
    virtual void OnAfterAnimation() {}
    virtual void OnTriggerEnter(Collider& a_other) { (void)a_other; }
    virtual void OnTriggerStay(Collider& a_other) { (void)a_other; }
    virtual void OnTriggerExit(Collider& a_other) { (void)a_other; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class Node;
    friend class World;
    friend class SceneLoader;

    enum class EState : std::uint8_t
    {
        Disabled,
        Enabled,
        Disabling,
    };

    // Brings the enabled state in line with the switch and the node (runs the hooks).
    void Refresh();
    // Receives update-type hooks now?
    bool IsRunning() const { return m_started && IsEnabled() && !m_pendingDestroy; }

    Node* m_node = nullptr;
    std::uint64_t m_serial = 0;  // creation order within the world
    EState m_state = EState::Disabled;
    bool m_enabledSelf = true;
    bool m_created = false;
    bool m_started = false;
    bool m_pendingDestroy = false;
    bool m_destroyed = false;  // OnDestroy has run
    OperationTable m_operations;
};

}  // namespace engine
