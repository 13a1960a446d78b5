#pragma once
// The clock that the frame loop advances and game code reads. Inside a physics step the delta
// is the fixed physics delta and the game time is the step's own time, so code that runs in
// either phase reads consistent values.

#include <cstdint>

namespace engine
{

class Time
{
public:
    // Seconds of the current phase: the frame delta, or the physics delta inside a step.
    float DeltaTime() const { return m_inPhysicsStep ? m_physicsDelta : m_frameDelta; }
    float FrameDelta() const { return m_frameDelta; }
    float PhysicsDelta() const { return m_physicsDelta; }
    // Game time in seconds: the frame's time, or inside a physics step the step's time.
    double GameTime() const { return m_inPhysicsStep ? m_physicsTime : m_frameTime; }
    double FrameTime() const { return m_frameTime; }
    double PhysicsTime() const { return m_physicsTime; }
    // Frames begun so far; 1 during the first frame.
    std::uint64_t FrameCount() const { return m_frameCount; }
    bool InPhysicsStep() const { return m_inPhysicsStep; }

    // Driven by the frame loop (and by tests that need a manual clock).
    void SetPhysicsDelta(float a_seconds) { m_physicsDelta = a_seconds; }
    void BeginFrame(float a_frameDelta)
    {
        m_frameDelta = a_frameDelta;
        m_frameTime += a_frameDelta;
        ++m_frameCount;
    }
    void BeginPhysicsStep()
    {
        m_physicsTime += m_physicsDelta;
        m_inPhysicsStep = true;
    }
    void EndPhysicsStep() { m_inPhysicsStep = false; }
    // Moves the physics clock on without running steps (the frame loop's cap on steps per frame).
    void SkipPhysicsTime(double a_seconds) { m_physicsTime += a_seconds; }

private:
    float m_frameDelta = 0.0f;
    float m_physicsDelta = 0.02f;
    double m_frameTime = 0.0;
    double m_physicsTime = 0.0;
    std::uint64_t m_frameCount = 0;
    bool m_inPhysicsStep = false;
};

}  // namespace engine
