/*
 * Runs one layer's slots: each slot is an input of m_mixer, and m_mixer feeds one input of the
 * shared layer mixer. Layer weight and the additive flag are kept in that layer mixer, while
 * m_subLayerWeights holds the raw fade weights of the slots. A transition only places a node in a
 * slot and makes it primary; the fade itself advances through repeated calls to UpdateTransition,
 * which also destroys slots that have faded out. Queries about time and completion look at the
 * primary slot together with m_primaryClip.
 */
#include "animation/core/OrvoLayer.h"

#include <algorithm>

#include "animation/core/PlayableUtils.h"
#include "engine/animation/Clip.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"

namespace Orvo
{
namespace
{
void LogIfInvalidMixer(engine::AnimNode a_layerMixer)
{
    if (!a_layerMixer.IsValid())
    {
        engine::Log::Error("Error: Attempting to create an OrvoLayer with an invalid layerMixer.");
    }
}

// Shared by SetPrimaryClipTime, SetLayerClip and StartTransition. With a single SetTime the jump
// would show up as root motion.
void SetTimeTwice(engine::AnimNode a_node, float a_time)
{
    a_node.SetTime(a_time);
    a_node.SetTime(a_time);
}
}  // namespace

// A slot count below 1 is raised to 1, so slot 0 exists for the first clip and for the starting
// weight that Connect writes.
OrvoLayer::OrvoLayer(int a_id, int a_maxClips, engine::AnimNode a_layerMixer, ClipRef a_clip, MaskRef a_mask,
                     float a_weight, bool a_additive)
    : m_primaryClip(std::move(a_clip)), m_maxClips(std::max(1, a_maxClips))
{
    LogIfInvalidMixer(a_layerMixer);
    m_playableGraph = a_layerMixer.Graph();
    m_mixer = m_playableGraph.CreateMixerNode(m_maxClips, true);
    // Uses the member because a_clip has already been moved from.
    const engine::AnimNode clipNode = m_playableGraph.CreateClipNode(m_primaryClip);
    a_layerMixer.ConnectInput(a_id, m_mixer, engine::Clamp01(a_weight));
    m_mixer.ConnectInput(0, clipNode, 1.0f);
    Connect(a_id, a_layerMixer, std::move(a_mask), a_weight, a_additive);
}

OrvoLayer::OrvoLayer(int a_id, int a_maxClips, engine::AnimNode a_layerMixer, engine::AnimNode a_playable,
                     MaskRef a_mask, float a_weight, bool a_additive)
    : m_maxClips(std::max(1, a_maxClips))
{
    if (!a_playable.IsValid())
    {
        engine::Log::Error("Error: Attempting to create an OrvoLayer with an invalid playable");
    }
    LogIfInvalidMixer(a_layerMixer);
    m_playableGraph = a_layerMixer.Graph();
    m_mixer = m_playableGraph.CreateMixerNode(m_maxClips, true);
    a_layerMixer.ConnectInput(a_id, m_mixer, engine::Clamp01(a_weight));
    m_mixer.ConnectInput(0, a_playable, 1.0f);
    Connect(a_id, a_layerMixer, std::move(a_mask), a_weight, a_additive);
}

// m_maxClips keeps its default of 1 and m_mixer stays unset, which is how ClearLayerPlayables
// recognises that there are no slots to walk.
OrvoLayer::OrvoLayer(int a_id, engine::AnimNode a_layerMixer, engine::AnimNode a_playable, MaskRef a_mask,
                     float a_weight, bool a_additive)
{
    if (!a_playable.IsValid())
    {
        engine::Log::Error("Error: Attempting to create an OrvoLayer with an invalid playable");
    }
    LogIfInvalidMixer(a_layerMixer);
    m_playableGraph = a_layerMixer.Graph();
    a_layerMixer.ConnectInput(a_id, a_playable, engine::Clamp01(a_weight));
    Connect(a_id, a_layerMixer, std::move(a_mask), a_weight, a_additive);
}

void OrvoLayer::Connect(int a_id, engine::AnimNode a_layerMixer, MaskRef a_mask, float a_weight,
                        bool a_additive)
{
    // The mixer and the input id must be stored first, since SetMask and SetAdditive work through
    // them.
    m_layerMixer = a_layerMixer;
    m_id = a_id;
    m_primaryInputId = 0;
    SetMask(std::move(a_mask));
    SetAdditive(a_additive);
    m_layerMixer.SetInputWeight(m_id, engine::Clamp01(a_weight));
    // Slot 0 starts with the full raw weight, matching the 1.0 it was connected with; the others
    // wait at 0 for a transition.
    m_subLayerWeights.assign(static_cast<std::size_t>(m_maxClips), 0.0f);
    m_subLayerWeights[0] = 1.0f;
}

float OrvoLayer::Weight() const
{
    return m_layerMixer.InputWeight(m_id);
}

// The value is passed on unclamped, unlike the weight given at construction, so the caller keeps
// it in range.
void OrvoLayer::SetWeight(float a_weight)
{
    m_layerMixer.SetInputWeight(m_id, a_weight);
}

bool OrvoLayer::Additive() const
{
    return m_layerMixer.IsLayerAdditive(m_id);
}

void OrvoLayer::SetAdditive(bool a_additive)
{
    m_layerMixer.SetLayerAdditive(m_id, a_additive);
}

void OrvoLayer::SetMask(MaskRef a_mask)
{
    m_mask = std::move(a_mask);
    if (m_mask != nullptr)
    {
        m_layerMixer.SetLayerMask(m_id, m_mask);
    }
}

bool OrvoLayer::IsDone() const
{
    // A layer built on a playable has no clip and leaves here, before m_mixer is used.
    if (m_primaryClip == nullptr)
    {
        return true;
    }
    if (m_primaryClip->IsLooping())
    {
        return false;
    }
    const engine::AnimNode node = m_mixer.Input(m_primaryInputId);
    // The comparison is strict: a 2 s clip standing at exactly 2.0 is not done yet, although
    // TimeRemaining already gives 0.
    return !node.IsValid() || node.Time() > m_primaryClip->Length();
}

float OrvoLayer::TimeRemaining() const
{
    if (m_primaryClip == nullptr)
    {
        return -1.0f;
    }
    if (m_primaryClip->IsLooping())
    {
        return engine::k_floatMax;
    }
    const engine::AnimNode node = m_mixer.Input(m_primaryInputId);
    if (!node.IsValid())
    {
        return -1.0f;
    }
    const float length = m_primaryClip->Length();
    // Clamped at both ends: for a 2 s clip, time 2.5 gives 0 and time -0.5 gives 2.
    return engine::Clamp(length - node.Time(), 0.0f, length);
}

float OrvoLayer::Duration() const
{
    return m_primaryClip != nullptr ? m_primaryClip->Length() : 0.0f;
}

float OrvoLayer::PrimaryClipTime() const
{
    return m_mixer.Input(m_primaryInputId).Time();
}

void OrvoLayer::SetPrimaryClipTime(float a_time)
{
    SetTimeTwice(m_mixer.Input(m_primaryInputId), a_time);
}

void OrvoLayer::SetLayerClip(ClipRef a_clip, float a_time)
{
    if (a_clip == nullptr)
    {
        engine::Log::Warning("Attempting to set an OrvoLayer clip with a null clip... action aborted");
        return;
    }
    // Must come before the new clip is stored, because it resets m_primaryClip and makes slot 0
    // primary again.
    ClearLayerPlayables();
    m_primaryClip = std::move(a_clip);
    const engine::AnimNode node = m_playableGraph.CreateClipNode(m_primaryClip);
    m_mixer.ConnectInput(0, node, 1.0f);
    SetTimeTwice(node, a_time);
}

// Without a clip, IsDone then reports true, TimeRemaining -1 and Duration 0, whatever the playable
// is doing.
void OrvoLayer::SetLayerPlayable(engine::AnimNode a_playable)
{
    if (!a_playable.IsValid())
    {
        engine::Log::Warning(
            "Attempting to set an OrvoLayer playable with an invalid playable... action aborded");
        return;
    }
    ClearLayerPlayables();
    m_primaryClip = nullptr;
    m_mixer.ConnectInput(0, a_playable, 1.0f);
}

void OrvoLayer::TransitionToClip(ClipRef a_clip, float a_fadeRate, float a_time)
{
    if (a_clip == nullptr)
    {
        engine::Log::Warning(
            "Trying to transition OrvoLayer to a new clip, but the clip is null. Aborting operation.");
        return;
    }
    StartTransition(m_playableGraph.CreateClipNode(std::move(a_clip)), a_fadeRate, a_time);
}

void OrvoLayer::TransitionToPlayable(engine::AnimNode a_playable, float a_fadeRate, float a_time)
{
    if (!a_playable.IsValid())
    {
        engine::Log::Warning(
            "Trying to transition OrvoLayer to a new playable, but the playable is invalid. Aborting "
            "operation.");
        return;
    }
    StartTransition(a_playable, a_fadeRate, a_time);
}

void OrvoLayer::StartTransition(engine::AnimNode a_node, float a_fadeRate, float a_time)
{
    const int slot = FindAvailableSlot();
    // Connected at weight 0 so the new node adds nothing until UpdateTransition raises it.
    m_mixer.ConnectInput(slot, a_node, 0.0f);
    SetTimeTwice(a_node, a_time);
    m_primaryInputId = slot;
    // Raw weight gained per second: a rate of 2 completes a fade from 0 to 1 in half a second.
    m_transitionRate = a_fadeRate;
}

// The primary slot gains one step while each other weighted slot loses one. Raw weights of 0.5,
// 0.5 and a new 0 with a step of 0.2 become 0.3, 0.3 and 0.2.
bool OrvoLayer::UpdateTransition(float a_deltaTime)
{
    const float step = m_transitionRate * a_deltaTime;
    int active = 0;
    float sum = 0.0f;
    for (int i = 0; i < m_maxClips; ++i)
    {
        float& weight = m_subLayerWeights[static_cast<std::size_t>(i)];
        if (i == m_primaryInputId)
        {
            weight += step;
            ++active;
        }
        else if (weight > engine::k_floatEpsilon)
        {
            // Counted before the subtraction, so the call that brings the last old slot to zero
            // still returns false and the next one returns true.
            ++active;
            weight -= step;
            if (weight < engine::k_floatEpsilon)
            {
                weight = 0.0f;
                // The handle is fetched before disconnecting, as the input no longer leads to the
                // node afterwards.
                engine::AnimNode node = m_mixer.Input(i);
                if (node.IsValid())
                {
                    m_mixer.DisconnectInput(i);
                    ClearPlayable(node);
                }
            }
        }
        sum += weight;
    }
    // Every weight at zero (no rate yet) would divide by nothing: the mixer keeps its weights.
    if (sum > 0.0f)
    {
        for (int i = 0; i < m_maxClips; ++i)
        {
            // Dividing by the sum keeps the blend at a total of 1: 0.3, 0.3 and 0.2 add up to 0.8
            // and are applied as 0.375, 0.375 and 0.25.
            m_mixer.SetInputWeight(i, m_subLayerWeights[static_cast<std::size_t>(i)] / sum);
        }
    }
    return active == 1;
}

void OrvoLayer::ClearLayer()
{
    // The slot nodes go first because they are reached through the mixer's inputs.
    ClearLayerPlayables();
    m_mixer.Destroy();
}

void OrvoLayer::ClearLayerPlayables()
{
    if (m_mixer.IsValid())
    {
        for (int i = 0; i < m_maxClips; ++i)
        {
            const engine::AnimNode node = m_mixer.Input(i);
            if (node.IsValid())
            {
                ClearPlayable(node);
            }
        }
    }
    m_primaryClip = nullptr;
    m_primaryInputId = 0;
}

// Applies equally to nodes handed in by callers, so a playable given to a slot belongs to the
// layer from then on.
void OrvoLayer::ClearPlayable(engine::AnimNode a_playable)
{
    PlayableUtils::DestroyPlayableRecursive(a_playable);
}

// Prefers the first empty slot; when all are taken it evicts the one with the lowest applied
// weight, so 0.2, 0.5 and 0.3 frees slot 0. The returned slot is empty and ready to connect.
int OrvoLayer::FindAvailableSlot()
{
    for (int i = 0; i < m_maxClips; ++i)
    {
        if (!m_mixer.Input(i).IsValid())
        {
            return i;
        }
    }
    int weakest = 0;
    for (int i = 1; i < m_maxClips; ++i)
    {
        // Strictly less, so on a tie the lower index is evicted.
        if (m_mixer.InputWeight(i) < m_mixer.InputWeight(weakest))
        {
            weakest = i;
        }
    }
    engine::AnimNode node = m_mixer.Input(weakest);
    m_mixer.DisconnectInput(weakest);
    ClearPlayable(node);
    return weakest;
}

}  // namespace Orvo
