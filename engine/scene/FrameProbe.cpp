/*
 * Reports lifecycle hooks as trace lines, so that the order of a frame can be read from the
 * output. Each hook passes its own name to Write, which applies the m_hooks filter, formats the
 * line with the world's frame and phase, and hands it to World::Trace. OnCreate registers the
 * delayed operation, OnStart launches the optional sequence and delayed call, and OnUpdate carries
 * out the spawning and destruction set for given frames.
 */
#include "engine/scene/FrameProbe.h"

#include <algorithm>
#include <iterator>

#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace engine
{

std::string FormatFrameLine(const World& a_world, std::string_view a_node, std::string_view a_component,
                            std::string_view a_what)
{
    std::string phase(FramePhaseName(a_world.Phase()));
    // Only an index above zero is shown: index 2 during triggers in frame 7 gives "frame 7 |
    // triggers #2 | ...".
    if (a_world.PhysicsStepIndex() > 0)
    {
        phase += Str(" #", a_world.PhysicsStepIndex());
    }
    return Str("frame ", a_world.GetTime().FrameCount(), " | ", phase, " | ", a_node, " | ", a_component,
               " | ", a_what);
}

void FrameProbe::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_label", &FrameProbe::m_label);
    a_fields.Add("m_hooks", &FrameProbe::m_hooks);
    a_fields.Add("m_sequenceSeconds", &FrameProbe::m_sequenceSeconds);
    a_fields.Add("m_delayedCallSeconds", &FrameProbe::m_delayedCallSeconds);
    a_fields.Add("m_spawnOnFrame", &FrameProbe::m_spawnOnFrame);
    a_fields.Add("m_destroyOnFrame", &FrameProbe::m_destroyOnFrame);
}

void FrameProbe::Write(std::string_view a_hook, std::string_view a_what)
{
    // The filter compares a_hook, not the text printed, so "spawning a probe" is dropped when
    // m_hooks is filled but lacks "OnUpdate".
    if (!m_hooks.empty() && std::find(m_hooks.begin(), m_hooks.end(), a_hook) == m_hooks.end())
    {
        return;
    }
    const std::string component =
        m_label.empty() ? std::string("FrameProbe") : Str("FrameProbe(", m_label, ")");
    GetWorld().Trace(
        FormatFrameLine(GetWorld(), GetNode().Name(), component, a_what.empty() ? a_hook : a_what));
}

Sequence FrameProbe::Repeat()
{
    for (;;)
    {
        // The wait comes first, so the first line appears one interval after the start. The field
        // is read again on each pass, so a changed interval applies from the next wait.
        co_await WaitSeconds(m_sequenceSeconds);
        Write("Sequence", "sequence resumed");
    }
}

void FrameProbe::OnCreate()
{
    static constexpr std::string_view k_known[] = {
        "OnCreate",     "OnEnable",         "OnStart",        "OnPhysicsStep", "OnUpdate",
        "OnRootMotion", "OnAfterAnimation", "OnTriggerEnter", "OnTriggerStay", "OnTriggerExit",
        "OnDisable",    "OnDestroy",        "Sequence",       "Probe"};
    for (const std::string& hook : m_hooks)
    {
        if (std::find(std::begin(k_known), std::end(k_known), hook) == std::end(k_known))
        {
            Log::Warning(
                Str("FrameProbe on node '", GetNode().Name(), "': unknown hook '", hook, "' in m_hooks"));
        }
    }
    // Registered here so that the name already exists when OnStart schedules the call by it.
    RegisterOperation("Probe", [this] { Write("Probe", "delayed call Probe"); });
    Write("OnCreate");
}

void FrameProbe::OnEnable()
{
    Write("OnEnable");
}

void FrameProbe::OnStart()
{
    Write("OnStart");
    if (m_sequenceSeconds > 0.0f)
    {
        StartSequence(Repeat());
    }
    // Zero is a valid delay, unlike for the sequence above; the negative default turns the call
    // off.
    if (m_delayedCallSeconds >= 0.0f)
    {
        CallDelayed("Probe", m_delayedCallSeconds);
    }
}

void FrameProbe::OnPhysicsStep()
{
    Write("OnPhysicsStep");
}

void FrameProbe::OnUpdate()
{
    Write("OnUpdate");
    const auto frame = static_cast<int>(GetTime().FrameCount());
    if (m_spawnOnFrame > 0 && frame == m_spawnOnFrame)
    {
        Write("OnUpdate", "spawning a probe");
        // The new probe shares the filter but keeps the default m_spawnOnFrame of 0, so it does
        // not spawn another. A label "a" becomes "a+".
        GetNode().AddComponent<FrameProbe>(m_label + "+", m_hooks);
    }
    // Tested after spawning, so when both fields name the same frame the new probe is added before
    // this one asks to be destroyed.
    if (m_destroyOnFrame > 0 && frame == m_destroyOnFrame)
    {
        Write("OnUpdate", "destroying itself");
        Destroy();
    }
}

void FrameProbe::OnRootMotion()
{
    Write("OnRootMotion");
}

void FrameProbe::OnAfterAnimation()
{
    Write("OnAfterAnimation");
}

void FrameProbe::OnTriggerEnter(Collider&)
{
    Write("OnTriggerEnter");
}

void FrameProbe::OnTriggerStay(Collider&)
{
    Write("OnTriggerStay");
}

void FrameProbe::OnTriggerExit(Collider&)
{
    Write("OnTriggerExit");
}

void FrameProbe::OnDisable()
{
    Write("OnDisable");
}

void FrameProbe::OnDestroy()
{
    Write("OnDestroy");
}

}  // namespace engine
