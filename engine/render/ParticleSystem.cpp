/*
 * Records what was asked of a particle effect in a playing flag and two running counters.
 */
#include "engine/render/ParticleSystem.h"

#include "engine/core/Log.h"

namespace engine
{

void ParticleSystem::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_playOnAwake", &ParticleSystem::m_playOnAwake);
    a_fields.Add("m_looping", &ParticleSystem::m_looping);
    a_fields.Add("m_duration", &ParticleSystem::m_duration);
}

void ParticleSystem::Play()
{
    m_playing = true;
    // Calls while already playing count too: Play twice without a Stop adds 2.
    ++m_playCount;
}

void ParticleSystem::Stop()
{
    m_playing = false;
}

void ParticleSystem::Emit(int a_count)
{
    if (a_count < 0)
    {
        Log::Error(Str("ParticleSystem::Emit: cannot emit ", a_count, " particles"));
        return;
    }
    m_emitted += a_count;
}

void ParticleSystem::OnEnable()
{
    // Goes through Play, so an automatic start is counted as well.
    if (m_playOnAwake)
    {
        Play();
    }
}

}  // namespace engine
