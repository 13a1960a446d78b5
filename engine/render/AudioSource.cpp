/*
 * Logs play requests and works out from the frame clock whether the main clip is still sounding.
 * Play and PlayOneShot both append through Record, but one-shots leave m_playing and m_playStart
 * alone and so do not affect IsPlaying.
 */
#include "engine/render/AudioSource.h"

#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace engine
{

void AudioSource::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_clip", &AudioSource::m_clip);
    a_fields.Add("m_volume", &AudioSource::m_volume);
    a_fields.Add("m_loop", &AudioSource::m_loop);
    a_fields.Add("m_playOnAwake", &AudioSource::m_playOnAwake);
}

void AudioSource::Record(const std::shared_ptr<AudioClip>& a_clip, float a_volume, bool a_oneShot)
{
    m_plays.push_back({a_clip, a_volume, GetTime().FrameTime(), a_oneShot});
}

void AudioSource::Play()
{
    if (!m_clip)
    {
        return;
    }
    m_playing = true;
    m_playStart = GetTime().FrameTime();
    Record(m_clip, m_volume, false);
}

void AudioSource::Stop()
{
    m_playing = false;
}

bool AudioSource::IsPlaying() const
{
    if (!m_playing || !m_clip)
    {
        return false;
    }
    // m_playing stays true when a clip runs out; the clock decides. A 0.4 s clip started at 2.0
    // counts as playing until just before 2.4.
    return m_loop || GetTime().FrameTime() < m_playStart + m_clip->Length();
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& a_clip, float a_volumeScale)
{
    if (a_clip)
    {
        Record(a_clip, m_volume * a_volumeScale, true);
    }
}

AudioSource* AudioSource::PlayClipAtPoint(World& a_world, const std::shared_ptr<AudioClip>& a_clip,
                                          const Vec3& a_position, float a_volume)
{
    if (!a_clip)
    {
        return nullptr;
    }
    Node& node = a_world.CreateNode("One shot audio");
    node.SetPosition(a_position);
    auto& source = node.AddComponent<AudioSource>();
    source.m_clip = a_clip;
    source.m_volume = a_volume;
    // Play reads m_clip and m_volume, so both must be set first.
    source.Play();
    node.Destroy(a_clip->Length());
    return &source;
}

void AudioSource::OnEnable()
{
    // Runs at each enable, so re-enabling the source plays the clip again.
    if (m_playOnAwake)
    {
        Play();
    }
}

}  // namespace engine
