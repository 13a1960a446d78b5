#pragma once
// Runs the timed sequences and delayed calls of a World's components (see Sequence.h and
// Component::CallDelayed). The World resumes it once per frame, in the sequence phase, at the
// frame's time. Entries that fall due are run in order of due time, then of scheduling; entries
// made while the phase runs wait at least until the next frame.
//
// Owned by the World; components reach it through their own API. Main thread only.

#include <coroutine>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/OperationTable.h"
#include "engine/scene/Sequence.h"

namespace engine
{

class Component;

class Scheduler
{
public:
    Scheduler() = default;
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs the sequence up to its first wait; returns none when it finished at once.
    SequenceId Start(Component& a_owner, Sequence a_sequence, double a_now, std::uint64_t a_frame);
    void Stop(SequenceId a_id);
    bool IsRunning(SequenceId a_id) const;
    void StopAllOf(const Component& a_owner);

    void CallDelayed(Component& a_owner, std::string a_name, float a_seconds, OperationArgument a_argument,
                     double a_now);
    void CancelDelayed(const Component& a_owner, std::string_view a_name);
    void CancelAllDelayedOf(const Component& a_owner);
    bool IsDelayedPending(const Component& a_owner, std::string_view a_name) const;

    // Runs what is due at frame time a_now of frame a_frame.
    void Run(double a_now, std::uint64_t a_frame);
    std::size_t PendingCount() const;

private:
    struct Entry
    {
        std::uint64_t id = 0;  // sequences: SequenceId; delayed calls: serial
        Component* owner = nullptr;
        double dueTime = 0.0;
        std::uint64_t dueFrame = 0;                               // not before this frame
        std::uint64_t order = 0;                                  // scheduling order, for ties
        std::coroutine_handle<Sequence::promise_type> coroutine;  // none for a delayed call
        std::string operation;
        OperationArgument argument;
        bool cancelled = false;
        bool running = false;
    };

    void Schedule(Entry& a_entry, double a_now, std::uint64_t a_frame);
    // Runs the coroutine to its next wait; false when it finished or was stopped meanwhile.
    // The caller collects.
    bool Resume(Entry& a_entry, double a_now, std::uint64_t a_frame);
    void Collect();

    std::vector<std::unique_ptr<Entry>> m_entries;  // stable addresses: runs may add entries
    std::uint64_t m_nextId = 1;
    std::uint64_t m_nextOrder = 1;
    int m_runDepth = 0;
};

}  // namespace engine
