#pragma once
// A particle effect as a record: the game starts, stops and bursts it; nothing is simulated
// headless. Tests and the viewer read what was asked for.
//
//   Play()     starts emitting (IsPlaying); counts a play.
//   Stop()     stops emitting; emitted particles are kept in the counts.
//   Emit(n)    emits n particles at once, playing or not (n < 0 logs an error and emits none).
// An enabled effect with m_playOnAwake plays when it is enabled (spawned effects start at once).
//
// Authored fields: m_playOnAwake (true), m_looping (false), m_duration (seconds, 1).
// Main thread only.

#include <cstdint>

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

namespace engine
{

class ParticleSystem : public Component
{
public:
    static void DescribeFields(FieldList& a_fields);

    void Play();
    void Stop();
    void Emit(int a_count);

    bool IsPlaying() const { return m_playing; }
    // How many times Play was called, and particles emitted by Emit in all.
    int PlayCount() const { return m_playCount; }
    std::int64_t EmittedCount() const { return m_emitted; }

    void OnEnable() override;

    bool m_playOnAwake = true;
    bool m_looping = false;
    float m_duration = 1.0f;

private:
    bool m_playing = false;
    int m_playCount = 0;
    std::int64_t m_emitted = 0;
};

}  // namespace engine
