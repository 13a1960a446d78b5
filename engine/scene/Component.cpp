/*
 * Keeps a component's enabled state in line with its own switch and its node, and passes sequences
 * and delayed calls on to the world's scheduler. SetEnabled only records the switch; Refresh
 * compares it with the node's state and runs the hooks. The world is reached through m_node, so
 * the node must be set before any call that needs time, the scheduler or destruction.
 */
#include "engine/scene/Component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <typeindex>

#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scheduler.h"
#include "engine/scene/World.h"

namespace engine
{

World& Component::GetWorld() const
{
    return m_node->GetWorld();
}

const Time& Component::GetTime() const
{
    return GetWorld().GetTime();
}

std::string_view Component::TypeName() const
{
    const std::string_view registered = ComponentRegistry::NameOf(*this);
    if (!registered.empty())
    {
        return registered;
    }
    // Unregistered types (tests, code-only components) still get a readable name in messages.
    static std::map<std::type_index, std::string> s_demangled;
    // Component is polymorphic, so typeid of *this gives the derived type, and each derived type
    // gets its own cache entry.
    const std::type_index type(typeid(*this));
    auto it = s_demangled.find(type);
    if (it == s_demangled.end())
    {
        int status = 0;
        // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. If it
        // fails, the raw type name is cached instead.
        std::unique_ptr<char, void (*)(void*)> name(
            abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
        it = s_demangled
                 .emplace(type, status == 0 && name ? std::string(name.get()) : std::string(type.name()))
                 .first;
    }
    // A std::map does not move its elements when it grows, so views returned earlier stay valid.
    return it->second;
}

void Component::SetEnabled(bool a_enabled)
{
    if (m_enabledSelf == a_enabled)
    {
        return;
    }
    // Stored even when Refresh cannot act yet, for example before creation; a later Refresh then
    // uses the new value.
    m_enabledSelf = a_enabled;
    Refresh();
}

void Component::Refresh()
{
    // No hook may run before creation, after OnDestroy or outside the world. The null test must
    // stay ahead of the m_inWorld read.
    if (!m_created || m_destroyed || m_node == nullptr || !m_node->m_inWorld)
    {
        return;
    }
    const bool wanted = m_enabledSelf && m_node->ActiveInHierarchy();
    // A component already on its way out is not enabled again (e.g. one that removed itself in
    // OnCreate).
    if (wanted && m_state == EState::Disabled && !m_pendingDestroy)
    {
        // Enabled before the hook runs: code inside OnEnable already counts itself as enabled.
        m_state = EState::Enabled;
        // If OnEnable calls SetEnabled(false), the nested Refresh sees Enabled and runs OnDisable
        // before OnEnable has returned.
        OnEnable();
    }
    else if (!wanted && m_state == EState::Enabled)
    {
        // Still enabled while the hook runs, so "if enabled, undo what enabling did" balances.
        m_state = EState::Disabling;
        // While the state is Disabling, a nested Refresh matches neither branch. Switching back on
        // inside OnDisable therefore only sets the flag, and the Refresh after the hook acts on
        // it.
        OnDisable();
        m_state = EState::Disabled;
        // The hook may have switched the component (or its node) back on.
        Refresh();
    }
}

void Component::Destroy()
{
    GetWorld().Destroy(*this);
}

void Component::Destroy(float a_delaySeconds)
{
    GetWorld().Destroy(*this, a_delaySeconds);
}

SequenceId Component::StartSequence(Sequence a_sequence)
{
    // The component's own switch is not tested: a disabled component on an active node may still
    // start a sequence.
    if (m_pendingDestroy || m_destroyed || !m_node->ActiveInHierarchy() || !m_node->m_inWorld)
    {
        Log::Warning(
            Str("Cannot start a sequence on '", TypeName(), "' of node '", m_node->Name(),
                m_pendingDestroy || m_destroyed ? "': it is being destroyed" : "': the node is inactive"));
        return {};
    }
    const Time& time = GetTime();
    return GetWorld().GetScheduler().Start(*this, std::move(a_sequence), time.FrameTime(), time.FrameCount());
}

void Component::StopSequence(SequenceId a_id)
{
    GetWorld().GetScheduler().Stop(a_id);
}

void Component::StopAllSequences()
{
    GetWorld().GetScheduler().StopAllOf(*this);
}

bool Component::IsSequenceRunning(SequenceId a_id) const
{
    return GetWorld().GetScheduler().IsRunning(a_id);
}

bool Component::CallOperation(std::string_view a_name, const OperationArgument& a_argument)
{
    return m_operations.Call(a_name, a_argument, Str("'", TypeName(), "' of node '", m_node->Name(), "'"));
}

void Component::CallDelayed(std::string a_name, float a_seconds, OperationArgument a_argument)
{
    // Unlike StartSequence, this accepts an inactive node and drops the call without a warning
    // during destruction. The name is not looked up here, so it may be registered later, before
    // the call falls due.
    if (m_pendingDestroy || m_destroyed)
    {
        return;
    }
    GetWorld().GetScheduler().CallDelayed(*this, std::move(a_name), a_seconds, std::move(a_argument),
                                          GetTime().FrameTime());
}

void Component::CancelDelayed(std::string_view a_name)
{
    GetWorld().GetScheduler().CancelDelayed(*this, a_name);
}

void Component::CancelAllDelayed()
{
    GetWorld().GetScheduler().CancelAllDelayedOf(*this);
}

bool Component::IsDelayedPending(std::string_view a_name) const
{
    return GetWorld().GetScheduler().IsDelayedPending(*this, a_name);
}

}  // namespace engine
