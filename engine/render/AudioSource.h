#pragma once
// A sound source as a record: what it was asked to play, at what volume and when. Nothing is
// heard headless; tests read Plays(), a viewer may play the clips.
//
//   Play()                 plays m_clip from the start (nothing without a clip); IsPlaying is
//                          true until the clip's length has passed (for ever when m_loop).
//   Stop()                 stops the clip started by Play (one-shots are not stopped).
//   PlayOneShot(clip, v)   plays a clip once at m_volume * v beside whatever plays.
//   PlayClipAtPoint(...)   a new node "One shot audio" at a world position with a source that
//                          plays the clip once at that volume; the node is destroyed when the
//                          clip has played (at the end of the frame for a clip of length 0).
// Every play is appended to Plays() with the effective volume and the frame time.
//
// Authored fields: m_clip (none), m_volume (0..1, 1), m_loop (false), m_playOnAwake (false:
// play when enabled). Main thread only.

#include <memory>
#include <vector>

#include "engine/core/Vec3.h"
#include "engine/render/AudioClip.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

namespace engine
{

class World;

class AudioSource : public Component
{
public:
    struct PlayRecord
    {
        std::shared_ptr<AudioClip> clip;
        float volume = 1.0f;
        double time = 0.0;  // frame time of the play, seconds
        bool oneShot = false;
    };

    static void DescribeFields(FieldList& a_fields);

    void Play();
    void Stop();
    bool IsPlaying() const;
    void PlayOneShot(const std::shared_ptr<AudioClip>& a_clip, float a_volumeScale = 1.0f);
    // Returns the source of the new node, or null without a clip.
    static AudioSource* PlayClipAtPoint(World& a_world, const std::shared_ptr<AudioClip>& a_clip,
                                        const Vec3& a_position, float a_volume = 1.0f);

    const std::vector<PlayRecord>& Plays() const { return m_plays; }

    void OnEnable() override;

    std::shared_ptr<AudioClip> m_clip;
    float m_volume = 1.0f;
    bool m_loop = false;
    bool m_playOnAwake = false;

private:
    void Record(const std::shared_ptr<AudioClip>& a_clip, float a_volume, bool a_oneShot);

    std::vector<PlayRecord> m_plays;
    bool m_playing = false;
    double m_playStart = 0.0;
};

}  // namespace engine
