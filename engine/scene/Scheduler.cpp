/*
 * Runs timed sequences, which are coroutines, and delayed calls by operation name out of one list
 * of entries. Run picks the entries due at the frame's time, sorts them, and either resumes the
 * coroutine or calls the operation on the owner. Stopping and cancelling just set a flag; Collect
 * frees flagged entries, but not while m_runDepth is above zero, so entries can be stopped or
 * added in the middle of a pass. Entries hold a plain pointer to their owner, so an owner's
 * entries must be cancelled before it is freed.
 */
#include "engine/scene/Scheduler.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

namespace engine
{
namespace
{
// Frame times are sums of float deltas; this absorbs their rounding when a wait ends exactly
// on a frame boundary.
constexpr double k_dueTolerance = 1e-7;
}  // namespace

Scheduler::~Scheduler()
{
    for (auto& entry : m_entries)
    {
        if (entry->coroutine)
        {
            entry->coroutine.destroy();
        }
    }
}

// Takes the coroutine over from a_sequence and runs its first part before returning. An empty
// sequence, or one that ends without waiting, gives the id 0.
SequenceId Scheduler::Start(Component& a_owner, Sequence a_sequence, double a_now, std::uint64_t a_frame)
{
    auto coroutine = a_sequence.Release();
    if (!coroutine)
    {
        return {};
    }
    auto entry = std::make_unique<Entry>();
    entry->id = m_nextId++;
    entry->owner = &a_owner;
    entry->coroutine = coroutine;
    // This reference stays valid when the coroutine starts further sequences and m_entries grows,
    // because the entries themselves live on the heap.
    Entry& ref = *entry;
    m_entries.push_back(std::move(entry));
    const SequenceId id{ref.id};
    const bool waiting = Resume(ref, a_now, a_frame);
    Collect();  // may free ref
    return waiting ? id : SequenceId{};
}

bool Scheduler::Resume(Entry& a_entry, double a_now, std::uint64_t a_frame)
{
    // The raised depth keeps a Stop made from inside the coroutine from erasing the entry being
    // resumed. The flag that Stop sets is read below, once the coroutine has suspended.
    ++m_runDepth;
    a_entry.running = true;
    a_entry.coroutine.resume();
    a_entry.running = false;
    if (a_entry.cancelled || a_entry.coroutine.done())
    {
        // Destroyed only now: a coroutine cannot be destroyed while it runs.
        a_entry.coroutine.destroy();
        a_entry.coroutine = {};
        a_entry.cancelled = true;
    }
    else
    {
        Schedule(a_entry, a_now, a_frame);
    }
    --m_runDepth;
    return !a_entry.cancelled;
}

void Scheduler::Schedule(Entry& a_entry, double a_now, std::uint64_t a_frame)
{
    const SequenceWait& wait = a_entry.coroutine.promise().wait;
    // A wait of 0.5 s made at time 2.0 in frame 10 gets dueTime 2.5 and dueFrame 11. The frame
    // bound is what holds back WaitSeconds(0), whose due time has already come.
    a_entry.dueFrame = a_frame + 1;
    a_entry.dueTime =
        wait.kind == SequenceWait::EKind::Seconds ? a_now + std::max(0.0f, wait.seconds) : a_now;
    a_entry.order = m_nextOrder++;
}

void Scheduler::Stop(SequenceId a_id)
{
    for (auto& entry : m_entries)
    {
        if (entry->coroutine && entry->id == a_id.value)
        {
            entry->cancelled = true;
        }
    }
    Collect();
}

bool Scheduler::IsRunning(SequenceId a_id) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const auto& a_entry)
                       { return a_entry->coroutine && !a_entry->cancelled && a_entry->id == a_id.value; });
}

void Scheduler::StopAllOf(const Component& a_owner)
{
    for (auto& entry : m_entries)
    {
        if (entry->coroutine && entry->owner == &a_owner)
        {
            entry->cancelled = true;
        }
    }
    Collect();
}

void Scheduler::CallDelayed(Component& a_owner, std::string a_name, float a_seconds,
                            OperationArgument a_argument, double a_now)
{
    auto entry = std::make_unique<Entry>();
    entry->id = m_nextId++;
    entry->owner = &a_owner;
    entry->dueTime = a_now + std::max(0.0f, a_seconds);
    // No frame bound, unlike a sequence: a call with zero delay made before this frame's Run can
    // still go out in it. Negative delays count as zero.
    entry->dueFrame = 0;
    entry->order = m_nextOrder++;
    entry->operation = std::move(a_name);
    entry->argument = std::move(a_argument);
    m_entries.push_back(std::move(entry));
}

void Scheduler::CancelDelayed(const Component& a_owner, std::string_view a_name)
{
    for (auto& entry : m_entries)
    {
        if (!entry->coroutine && entry->owner == &a_owner && entry->operation == a_name)
        {
            entry->cancelled = true;
        }
    }
    Collect();
}

void Scheduler::CancelAllDelayedOf(const Component& a_owner)
{
    for (auto& entry : m_entries)
    {
        if (!entry->coroutine && entry->owner == &a_owner)
        {
            entry->cancelled = true;
        }
    }
    Collect();
}

bool Scheduler::IsDelayedPending(const Component& a_owner, std::string_view a_name) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const auto& a_entry)
                       {
                           return !a_entry->coroutine && !a_entry->cancelled && a_entry->owner == &a_owner &&
                                  a_entry->operation == a_name;
                       });
}

void Scheduler::Run(double a_now, std::uint64_t a_frame)
{
    ++m_runDepth;
    // Only entries that exist now take part; what they schedule waits for a later frame.
    std::vector<Entry*> due;
    for (auto& entry : m_entries)
    {
        if (!entry->cancelled && !entry->running && a_frame >= entry->dueFrame &&
            entry->dueTime <= a_now + k_dueTolerance)
        {
            due.push_back(entry.get());
        }
    }
    // Order numbers are unique, so ties are settled: due times 2.5, 2.4 and 2.5 with orders 3, 9
    // and 7 run as 9, 3, 7.
    std::sort(due.begin(), due.end(),
              [](const Entry* a_a, const Entry* a_b) {
                  return a_a->dueTime != a_b->dueTime ? a_a->dueTime < a_b->dueTime : a_a->order < a_b->order;
              });
    for (Entry* entry : due)
    {
        // An earlier entry of this pass may have stopped this one.
        if (entry->cancelled)
        {
            continue;
        }
        if (entry->coroutine)
        {
            Resume(*entry, a_now, a_frame);
            continue;
        }
        // Set before the call, so that the operation can schedule itself again under the same name
        // while the old entry no longer counts as pending.
        entry->cancelled = true;  // one-shot
        Component& owner = *entry->owner;
        if (!owner.CallOperation(entry->operation, entry->argument) && !owner.HasOperation(entry->operation))
        {
            Log::Warning(Str("Delayed call of '", entry->operation, "' on '", owner.TypeName(), "' of node '",
                             owner.GetNode().Name(), "': no such operation"));
        }
    }
    --m_runDepth;
    Collect();
}

std::size_t Scheduler::PendingCount() const
{
    return static_cast<std::size_t>(std::count_if(m_entries.begin(), m_entries.end(),
                                                  [](const auto& a_entry) { return !a_entry->cancelled; }));
}

// Frees cancelled entries once no pass or resume is on the stack. Until then Run's list of due
// pointers may still refer to them; the outermost caller collects what was left.
void Scheduler::Collect()
{
    if (m_runDepth > 0)
    {
        return;
    }
    for (auto& entry : m_entries)
    {
        if (entry->cancelled && entry->coroutine && !entry->running)
        {
            entry->coroutine.destroy();
            entry->coroutine = {};
        }
    }
    std::erase_if(m_entries, [](const auto& a_entry) { return a_entry->cancelled && !a_entry->coroutine; });
}

}  // namespace engine
