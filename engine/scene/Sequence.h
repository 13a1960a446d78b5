#pragma once
// Timed sequences: coroutines that a component starts and that wait for game time to pass.
//
//     engine::Sequence Blink()
//     {
//         for (;;)
//         {
//             m_lamp->SetOn(!m_lamp->IsOn());
//             co_await engine::WaitSeconds(0.5f);
//         }
//     }
//     ...
//     m_blink = StartSequence(Blink());
//
// A sequence runs at once up to its first wait when it is started, and is resumed in the frame
// loop's sequence phase (after the per-frame updates) of the first frame in which its wait is
// over. WaitSeconds(s) is over in the first frame whose frame time is at least the frame time at
// the wait plus s; WaitSeconds(0) and WaitFrame() are over in the next frame. A sequence belongs
// to its component: it stops when the component's node is deactivated, when the component is
// destroyed, or through StopSequence. Stopping destroys the coroutine frame (its locals).
// Exceptions are not used: one escaping a sequence terminates the program.
// Write sequences as member functions or free functions taking their state by value: a
// capturing lambda that is a coroutine dies before its coroutine does, taking the captures along.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace engine
{

// What a suspended sequence waits for; read by the Scheduler.
struct SequenceWait
{
    enum class EKind
    {
        Seconds,
        Frame,
    };
    EKind kind = EKind::Frame;
    float seconds = 0.0f;
};

class Sequence
{
public:
    struct promise_type
    {
        SequenceWait wait;

        Sequence get_return_object()
        {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        // Suspended at the start so that the scheduler runs the first part after registering it.
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using CoroutineHandle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    Sequence(Sequence&& a_other) noexcept : m_handle(std::exchange(a_other.m_handle, {})) {}
    Sequence& operator=(Sequence&& a_other) noexcept
    {
        if (this != &a_other)
        {
            Reset();
            m_handle = std::exchange(a_other.m_handle, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { Reset(); }

    bool IsValid() const { return static_cast<bool>(m_handle); }
    // Hands the coroutine over (to the Scheduler); this object is empty afterwards.
    CoroutineHandle Release() { return std::exchange(m_handle, {}); }

private:
    explicit Sequence(CoroutineHandle a_handle) : m_handle(a_handle) {}
    void Reset()
    {
        if (m_handle)
        {
            m_handle.destroy();
            m_handle = {};
        }
    }

    CoroutineHandle m_handle;
};

// co_await WaitSeconds(1.5f): resume once 1.5 s of frame time have passed (at least one frame).
struct WaitSeconds
{
    float seconds;

    explicit WaitSeconds(float a_seconds) : seconds(a_seconds) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::CoroutineHandle a_handle) const noexcept
    {
        a_handle.promise().wait = {SequenceWait::EKind::Seconds, seconds};
    }
    void await_resume() const noexcept {}
};

// co_await WaitFrame(): resume in the next frame's sequence phase.
struct WaitFrame
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::CoroutineHandle a_handle) const noexcept
    {
        a_handle.promise().wait = {SequenceWait::EKind::Frame, 0.0f};
    }
    void await_resume() const noexcept {}
};

// Identifies a started sequence; 0 is none. Stale ids are harmless.
struct SequenceId
{
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const SequenceId&) const = default;
};

}  // namespace engine
