#include "animation/core/OrvoEventLayers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "animation/core/OrvoAnimator.h"
#include "animation/core/OrvoLayer.h"
#include "animation/events/EventData.h"
#include "animation/records/OrvoAnimData.h"
#include "engine/animation/Clip.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/scene/Node.h"

namespace Orvo
{

void OrvoEventLayers::Initialize()
{
    m_eventLayers.clear();
    m_eventLayers.reserve(4);
    m_orvoAnimator = engine::Handle<OrvoAnimator>(GetNode().GetComponent<OrvoAnimator>());
    OrvoAnimator* animator = m_orvoAnimator.Get();
    if (animator == nullptr)
    {
        engine::Log::Error("Could not find OrvoAnimator component, OrvoEventLayers component disabled");
        SetEnabled(false);
        return;
    }
    m_layerMixer = animator->OrvoPlayableGraph().CreateLayerMixerNode(1);
    m_layerId = animator->AddLayer(m_layerMixer, 0.0f, false, nullptr);
    // The layer stays at weight 0 until an event plays: an empty layer mixer yields the bind
    // pose, which at full weight would replace the whole motion-matching pose.
}

void OrvoEventLayers::BeginEvent(std::string_view a_eventName,
                                 std::shared_ptr<const engine::BodyMask> a_eventMask, float a_blendRate,
                                 bool a_matchPose, bool a_matchTrajectory, float a_playbackRate)
{
    OrvoAnimator* animator = m_orvoAnimator.Get();
    if (animator == nullptr || animator->CurrentAnimData() == nullptr)
    {
        return;
    }
    BeginEvent(animator->CurrentAnimData()->EventIdFromName(a_eventName), std::move(a_eventMask), a_blendRate,
               a_matchPose, a_matchTrajectory, a_playbackRate);
}

void OrvoEventLayers::BeginEvent(int a_eventId, std::shared_ptr<const engine::BodyMask> a_eventMask,
                                 float a_blendRate, bool a_matchPose, bool a_matchTrajectory,
                                 float a_playbackRate)
{
    OrvoAnimator* animator = m_orvoAnimator.Get();
    const OrvoAnimData* data = animator != nullptr ? animator->CurrentAnimData() : nullptr;
    if (data == nullptr)
    {
        return;
    }
    // An id equal to the record count passes here and is simply not found below.
    if (a_eventId < 0 || static_cast<std::size_t>(a_eventId) > data->Events.size())
    {
        engine::Log::Error("Trying to play a layered event but the Id id is out of bounds");
        return;
    }
    const OrvoAnimator::EventEntry best = animator->CheapestEventEntry(a_eventId, a_matchPose, a_matchTrajectory);
    const EventData* record = best.record;
    const int entry = best.entry;
    if (record == nullptr)
    {
        engine::Log::Warning("Could not find an event to match event Id: " + std::to_string(a_eventId));
        return;
    }

    const PoseData& pose = data->Poses[static_cast<std::size_t>(record->StartPoseId + entry)];
    const bool hasClip =
        pose.PrimaryClipId >= 0 && static_cast<std::size_t>(pose.PrimaryClipId) < data->Clips.size();
    engine::AnimNode node = hasClip ? animator->OrvoPlayableGraph().CreateClipNode(
                                          data->Clips[static_cast<std::size_t>(pose.PrimaryClipId)])
                                    : engine::AnimNode();
    const int slot = FindEmptySlot();
    EventLayerData layer;
    layer.SlotId = slot;
    layer.ClipPlayable = node;
    layer.StartTime = pose.Time;
    layer.EndTime = pose.Time + record->Length - static_cast<float>(entry) * data->PoseInterval;
    layer.BlendRate = a_blendRate;
    layer.PlaybackRate = a_playbackRate;
    layer.Weight = 0.0f;
    layer.Mask = a_eventMask;
    m_eventLayers.push_back(layer);

    m_layerMixer.ConnectInput(slot, node, 0.001f);
    m_layerMixer.SetLayerMask(slot, a_eventMask);
    node.SetTime(pose.Time);
    node.SetTime(pose.Time);
    node.SetSpeed(animator->PlaybackSpeed() * a_playbackRate);
    // The whole event layer takes the mask of the latest event.
    // Looked up each time: the game may have removed the layer through the animator.
    if (OrvoLayer* base = animator->GetLayer(m_layerId))
    {
        base->SetMask(std::move(a_eventMask));
    }
}

int OrvoEventLayers::FindEmptySlot()
{
    const int count = m_layerMixer.InputCount();
    for (int i = 0; i < count; ++i)
    {
        if (!m_layerMixer.Input(i).IsValid())
        {
            return i;
        }
    }
    m_layerMixer.SetInputCount(count + 1);
    return count;
}

void OrvoEventLayers::UpdatePhase2()
{
    OrvoAnimator* animator = m_orvoAnimator.Get();
    const bool hadEvents = !m_eventLayers.empty();
    float strongest = 0.0f;
    for (std::size_t i = 0; i < m_eventLayers.size();)
    {
        EventLayerData& e = m_eventLayers[i];
        const float t = e.ClipPlayable.Time();
        // A blend time of 0 cuts in and out (rather than dividing by zero).
        const auto ramp = [&e](float a_seconds) {
            return e.BlendRate > 0.0f ? engine::Clamp01(a_seconds / e.BlendRate)
                                      : (a_seconds > 0.0f ? 1.0f : 0.0f);
        };
        const float weight = std::min(ramp(t - e.StartTime), ramp(e.EndTime - t));
        strongest = std::max(strongest, weight);
        if (e.EndTime <= t)
        {
            m_layerMixer.SetInputWeight(e.SlotId, 0.0f);
            m_layerMixer.DisconnectInput(e.SlotId);
            e.ClipPlayable.Destroy();
            m_eventLayers.erase(m_eventLayers.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (std::fabs(weight - e.Weight) > engine::k_floatEpsilon)
        {
            e.Weight = weight;
            m_layerMixer.SetInputWeight(e.SlotId, weight);
        }
        ++i;
    }
    // Once the last event has ended the layer goes to 0 rather than keeping its last weight: its
    // mixer then holds nothing and would blend the bind pose in.
    if (animator != nullptr && (!m_eventLayers.empty() || hadEvents))
    {
        animator->SetLayerWeight(m_layerId, m_eventLayers.empty() ? 0.0f : strongest);
    }
}

}  // namespace Orvo
