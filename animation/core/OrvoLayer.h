#pragma once
// OrvoLayer: one user layer of the animator, played on top of the motion-matching pose.
//
// A layer is one input (Id) of the animator's layer mixer carrying either its own small mixer of
// MaxClips slots (clip layers, cross-faded by TransitionRate) or, for the direct-playable layer,
// a node of the caller's connected straight to that input. The layer mixer holds the layer's
// weight, mask and additive flag; the properties below read and write them there.
//
// Ownership: the animator owns its layers; a layer's nodes live in the animator's graph and are
// destroyed by ClearLayer. Thread: main thread.

#include <memory>
#include <vector>

#include "engine/animation/AnimGraph.h"
#include "engine/animation/AnimNode.h"
#include "engine/scene/Sequence.h"

namespace engine
{
class BodyMask;
class Clip;
}  // namespace engine

namespace Orvo
{

class OrvoLayer
{
public:
    using ClipRef = std::shared_ptr<const engine::Clip>;
    using MaskRef = std::shared_ptr<const engine::BodyMask>;

    // A clip layer: a mixer of a_maxClips slots (normalised) with a_clip in slot 0, plugged into
    // layer-mixer input a_id with a_weight clamped to [0, 1].
    OrvoLayer(int a_id, int a_maxClips, engine::AnimNode a_layerMixer, ClipRef a_clip, MaskRef a_mask,
              float a_weight, bool a_additive);
    // The same with a_playable in slot 0 (PrimaryClip stays none).
    OrvoLayer(int a_id, int a_maxClips, engine::AnimNode a_layerMixer, engine::AnimNode a_playable,
              MaskRef a_mask, float a_weight, bool a_additive);
    // The direct-playable layer: a_playable feeds input a_id itself; one slot and no own mixer.
    OrvoLayer(int a_id, engine::AnimNode a_layerMixer, engine::AnimNode a_playable, MaskRef a_mask,
              float a_weight, bool a_additive);

    // The timed fade running on this layer's weight (set by the animator's BlendIn/OutLayer).
    engine::SequenceId FadeCoroutine;

    int Id() const { return m_id; }
    const ClipRef& PrimaryClip() const { return m_primaryClip; }
    int MaxClips() const { return m_maxClips; }
    engine::AnimNode Mixer() const { return m_mixer; }
    int PrimaryInputId() const { return m_primaryInputId; }
    float TransitionRate() const { return m_transitionRate; }
    // Slot weights before normalisation, one per slot.
    const std::vector<float>& SubLayerWeights() const { return m_subLayerWeights; }

    float Weight() const;
    void SetWeight(float a_weight);
    bool Additive() const;
    void SetAdditive(bool a_additive);
    const MaskRef& Mask() const { return m_mask; }
    // Stores the mask; a null mask leaves the layer mixer's mask as it was.
    void SetMask(MaskRef a_mask);

    // No primary clip: true; a looping one: never; else once the primary slot's node has run past
    // the clip (an invalid node counts as done).
    bool IsDone() const;
    // Seconds left of the primary clip: -1 without a clip or node, the largest float when it loops.
    float TimeRemaining() const;
    float Duration() const;
    float PrimaryClipTime() const;
    // Set twice, so the jump carries no root motion.
    void SetPrimaryClipTime(float a_time);

    void SetLayerClip(ClipRef a_clip, float a_time);
    void SetLayerPlayable(engine::AnimNode a_playable);
    // Starts cross-fading to a new clip (or node) in a free slot, or in the weakest one.
    void TransitionToClip(ClipRef a_clip, float a_fadeRate, float a_time);
    void TransitionToPlayable(engine::AnimNode a_playable, float a_fadeRate, float a_time);
    // One cross-fade step of a_deltaTime seconds (the engine's frame time, not the playback
    // speed's); true when only the primary slot was still fading.
    bool UpdateTransition(float a_deltaTime);
    // Destroys the slots' nodes and the layer's own mixer.
    void ClearLayer();

private:
    void Connect(int a_id, engine::AnimNode a_layerMixer, MaskRef a_mask, float a_weight, bool a_additive);
    void ClearLayerPlayables();
    static void ClearPlayable(engine::AnimNode a_playable);
    int FindAvailableSlot();
    void StartTransition(engine::AnimNode a_node, float a_fadeRate, float a_time);

    MaskRef m_mask;
    engine::AnimGraph m_playableGraph;
    engine::AnimNode m_layerMixer;
    int m_id = 0;
    ClipRef m_primaryClip;
    int m_maxClips = 1;
    engine::AnimNode m_mixer;
    int m_primaryInputId = 0;
    float m_transitionRate = 0.0f;
    std::vector<float> m_subLayerWeights;
};

}  // namespace Orvo
