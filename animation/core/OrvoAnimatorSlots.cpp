// Playback slots: setting poses up in slots, jumps and blends, the weight easing, composite
// switching and the playback speed.

#include <algorithm>
#include <cmath>

#include "animation/core/IOrvoRiggingIntegration.h"
#include "animation/core/OrvoAnimator.h"
#include "animation/core/PlayableUtils.h"
#include "animation/search/InertialBlendModule.h"
#include "engine/animation/Clip.h"
#include "engine/core/Mathf.h"

namespace Orvo
{
namespace
{

constexpr float k_halfPi = 1.5707964f;

float Ease(float a_x)
{
    return std::sin(engine::Clamp01(a_x) * k_halfPi);
}

template <class T>
const T* RecordAt(const std::vector<T>& a_records, int a_id)
{
    return (a_id >= 0 && static_cast<std::size_t>(a_id) < a_records.size())
               ? &a_records[static_cast<std::size_t>(a_id)]
               : nullptr;
}

}  // namespace

void OrvoAnimator::SetupPoseInSlot(const PoseData& a_pose, int a_slotId, float a_speedMod)
{
    if (a_slotId < 0 || a_slotId >= static_cast<int>(m_animationStates.size()))
    {
        return;
    }
    if (p_riggingIntegration != nullptr)
    {
        p_riggingIntegration->FixRigTransforms();
    }
    if (m_animationMixer.Input(a_slotId).IsValid())
    {
        ClearPlayablesInSlot(a_slotId);
    }
    switch (a_pose.AnimType)
    {
        case EOrvoAnimtype::Composite:
            SetupCompositeInSlot(a_pose, a_slotId, a_speedMod);
            break;
        case EOrvoAnimtype::IdleSet:
        case EOrvoAnimtype::Clip:
            SetupClipInSlot(a_pose, a_slotId, a_speedMod);
            break;
        case EOrvoAnimtype::BlendSpace:
            SetupBlendSpaceInSlot(a_pose, a_slotId, a_speedMod);
            break;
        case EOrvoAnimtype::BlendClip:
            SetupBlendClipInSlot(a_pose, a_slotId, a_speedMod);
            break;
        case EOrvoAnimtype::Sequence:
        case EOrvoAnimtype::BlendSpace1D:
            break;
    }
}

void OrvoAnimator::ClearPlayablesInSlot(int a_slotId)
{
    if (p_riggingIntegration != nullptr)
    {
        p_riggingIntegration->FixRigTransforms();
    }
    engine::AnimNode node = m_animationMixer.Input(a_slotId);
    m_animationMixer.DisconnectInput(a_slotId);
    PlayableUtils::DestroyPlayableRecursive(node);
    m_animationStates[static_cast<std::size_t>(a_slotId)].TargetPlayable = {};
}

namespace
{
// Connects a slot's new node with a tiny non-zero weight; UpdateBlending sets the real one.
void ConnectSlot(engine::AnimNode a_mixer, OrvoPlayableState& a_slot, engine::AnimNode a_node, int a_slotId,
                 float a_deltaTime)
{
    a_slot.TargetPlayable = a_node;
    if (a_node.IsValid())
    {
        a_mixer.ConnectInput(a_slotId, a_node, a_deltaTime + engine::k_floatEpsilon);
    }
}
}  // namespace

void OrvoAnimator::SetupClipInSlot(const PoseData& a_pose, int a_slotId, float a_speedMod)
{
    OrvoPlayableState& slot = m_animationStates[static_cast<std::size_t>(a_slotId)];
    slot.SetAsChosenWithPose(a_pose);
    // The incoming slot belongs to the database it was set up from.
    slot.AnimDataId = m_currentAnimDataId;
    const engine::AnimNode node =
        CreateClipNode(a_pose.PrimaryClipId, a_pose.Time, m_playbackSpeed * a_speedMod);
    ConnectSlot(m_animationMixer, slot, node, a_slotId, p_currentDeltaTime);
}

void OrvoAnimator::SetupCompositeInSlot(const PoseData& a_pose, int a_slotId, float a_speedMod)
{
    const CompositeData* composite = RecordAt(m_currentAnimData->Composites, a_pose.AnimId);
    if (composite == nullptr)
    {
        SetupClipInSlot(a_pose, a_slotId, a_speedMod);
        return;
    }
    OrvoPlayableState& slot = m_animationStates[static_cast<std::size_t>(a_slotId)];
    slot.SetAsChosenWithPose(a_pose);
    slot.AnimDataId = m_currentAnimDataId;
    const float speed = m_playbackSpeed * a_speedMod;
    engine::AnimNode node;
    if (a_pose.Time < composite->ClipALength)
    {
        node = m_playableGraph.CreateMixerNode(2, true);
        const engine::AnimNode clipA = CreateClipNode(composite->ClipIdA, a_pose.Time, speed);
        // Clip B waits at its node's defaults until the switch sets its time.
        engine::AnimNode clipB;
        if (const engine::Clip* clip = ClipOf(composite->ClipIdB); clip != nullptr)
        {
            clipB = m_playableGraph.CreateClipNode(
                m_currentAnimData->Clips[static_cast<std::size_t>(composite->ClipIdB)]);
        }
        if (clipA.IsValid())
        {
            node.ConnectInput(0, clipA, 1.0f);
        }
        if (clipB.IsValid())
        {
            node.ConnectInput(1, clipB, 0.0f);
        }
    }
    else
    {
        node = CreateClipNode(composite->ClipIdB, a_pose.Time - composite->ClipALength, speed);
    }
    ConnectSlot(m_animationMixer, slot, node, a_slotId, p_currentDeltaTime);
}

void OrvoAnimator::SetupBlendSpaceInSlot(const PoseData& a_pose, int a_slotId, float a_speedMod)
{
    const BlendSpaceData* space = RecordAt(m_currentAnimData->BlendSpaces, a_pose.AnimId);
    if (space == nullptr || space->ClipIds.empty())
    {
        SetupClipInSlot(a_pose, a_slotId, a_speedMod);
        return;
    }
    OrvoPlayableState& slot = m_animationStates[static_cast<std::size_t>(a_slotId)];
    slot.SetAsChosenWithPose(a_pose);
    slot.AnimDataId = m_currentAnimDataId;
    const float speed = m_playbackSpeed * a_speedMod;
    // Clip 0 starts with the whole weight; the blend-space update moves it.
    const engine::AnimNode node =
        CreateClipMixer(space->ClipIds, {}, space->NormalizeTime, a_pose.Time, speed);
    m_curBlendSpaceChannel = a_slotId;
    ConnectSlot(m_animationMixer, slot, node, a_slotId, p_currentDeltaTime);
}

// A non-normalised mixer over clips started together, one input per clip with its weight (as
// many inputs as there are both clips and weights); without weights, one input per clip with the
// whole weight on clip 0. With a_normalizeTime every clip's time and
// speed are scaled to clip 0's length; a zero-length reference cannot scale anything.
engine::AnimNode OrvoAnimator::CreateClipMixer(std::span<const std::int32_t> a_clipIds,
                                               std::span<const float> a_weights, bool a_normalizeTime,
                                               float a_time, float a_speed)
{
    const int count =
        static_cast<int>(a_weights.empty() ? a_clipIds.size() : std::min(a_clipIds.size(), a_weights.size()));
    engine::AnimNode node = m_playableGraph.CreateMixerNode(count, false);
    const engine::Clip* reference = count > 0 ? ClipOf(a_clipIds[0]) : nullptr;
    const float referenceLength = reference != nullptr ? reference->Length() : 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const int clipId = a_clipIds[static_cast<std::size_t>(i)];
        const engine::Clip* clip = ClipOf(clipId);
        const float factor = (a_normalizeTime && clip != nullptr && referenceLength > 0.0f)
                                 ? clip->Length() / referenceLength
                                 : 1.0f;
        const engine::AnimNode input = CreateClipNode(clipId, factor * a_time, factor * a_speed);
        if (input.IsValid())
        {
            const float weight =
                a_weights.empty() ? (i == 0 ? 1.0f : 0.0f) : a_weights[static_cast<std::size_t>(i)];
            node.ConnectInput(i, input, weight);
        }
    }
    return node;
}

void OrvoAnimator::SetupBlendClipInSlot(const PoseData& a_pose, int a_slotId, float a_speedMod)
{
    const BlendClipData* blend = RecordAt(m_currentAnimData->BlendClips, a_pose.AnimId);
    if (blend == nullptr || blend->ClipIds.size() <= 1)
    {
        SetupClipInSlot(a_pose, a_slotId, a_speedMod);
        if (blend != nullptr)
        {
            m_curBlendSpaceChannel = a_slotId;
        }
        return;
    }
    OrvoPlayableState& slot = m_animationStates[static_cast<std::size_t>(a_slotId)];
    slot.SetAsChosenWithPose(a_pose);
    slot.AnimDataId = m_currentAnimDataId;
    const float speed = m_playbackSpeed * a_speedMod;
    const engine::AnimNode node =
        CreateClipMixer(blend->ClipIds, blend->Weightings, blend->NormalizeTime, a_pose.Time, speed);
    m_curBlendSpaceChannel = a_slotId;
    ConnectSlot(m_animationMixer, slot, node, a_slotId, p_currentDeltaTime);
}

void OrvoAnimator::ReleaseAllSlots()
{
    for (std::size_t i = 0; i < m_animationStates.size(); ++i)
    {
        OrvoPlayableState& slot = m_animationStates[i];
        const int input = static_cast<int>(i);
        // Free slots may still hold their old node on the mixer; it must go too, or slot 0's new
        // node would meet an occupied input.
        if (slot.BlendStatus == EBlendStatus::None && !m_animationMixer.Input(input).IsValid())
        {
            continue;
        }
        slot.Weight = 0.0f;
        slot.HighestWeight = 0.0f;
        slot.StartPoseId = -1;
        slot.Age = 0.0f;
        slot.DecayAge = 0.0f;
        slot.BlendStatus = EBlendStatus::None;
        m_animationMixer.SetInputWeight(input, 0.0f);
        engine::AnimNode node = m_animationMixer.Input(input);
        m_animationMixer.DisconnectInput(input);
        // Recursively: a composite or blend mixer's clips would otherwise stay behind unconnected.
        PlayableUtils::DestroyPlayableRecursive(node);
        slot.TargetPlayable = {};
    }
}

void OrvoAnimator::JumpToPose(const PoseData& a_pose, float a_speedMod)
{
    if (ClipOf(a_pose.PrimaryClipId) == nullptr)
    {
        return;
    }
    ReleaseAllSlots();
    OrvoPlayableState& slot = m_animationStates[0];
    slot.TargetPlayable = CreateClipNode(a_pose.PrimaryClipId, a_pose.Time, m_playbackSpeed * a_speedMod);
    m_animationMixer.ConnectInput(0, slot.TargetPlayable, 1.0f);
    m_animationMixer.SetInputWeight(0, 1.0f);
    slot.AnimDataId = m_currentAnimDataId;
    slot.Weight = 1.0f;
    slot.HighestWeight = 1.0f;
    slot.AnimType = a_pose.AnimType;
    slot.AnimId = a_pose.AnimId;
    slot.StartPoseId = a_pose.PoseId;
    slot.StartTime = a_pose.Time;
    slot.DecayAge = 0.0f;
    slot.BlendStatus = EBlendStatus::Dominant;
    // As if fully blended in.
    slot.Age = m_matchBlendTime;
    m_primaryBlendChannel = 0;
    m_dominantBlendChannel = 0;
    m_dominantPose = a_pose;
}

void OrvoAnimator::BlendToPose(const PoseData& a_pose, float a_speedMod)
{
    if (a_pose.AnimId < 0 || m_animationStates.empty())
    {
        return;
    }
    OrvoPlayableState& primary = m_animationStates[static_cast<std::size_t>(m_primaryBlendChannel)];
    primary.DecayAge = 0.0f;
    // A dominant slot keeps its weight until UpdateBlending hands dominance on.
    if (primary.BlendStatus != EBlendStatus::Dominant)
    {
        primary.BlendStatus = EBlendStatus::Decaying;
    }

    int chosen = -1;
    for (std::size_t i = 0; i < m_animationStates.size(); ++i)
    {
        if (m_animationStates[i].BlendStatus == EBlendStatus::None)
        {
            chosen = static_cast<int>(i);
            break;
        }
    }
    if (chosen < 0)
    {
        float lowest = 1.1f;
        for (std::size_t i = 0; i < m_animationStates.size(); ++i)
        {
            if (m_animationStates[i].Weight < lowest)
            {
                lowest = m_animationStates[i].Weight;
                chosen = static_cast<int>(i);
            }
        }
        chosen = std::max(chosen, 0);
    }
    SetupPoseInSlot(a_pose, chosen, a_speedMod);
    m_primaryBlendChannel = chosen;
}

void OrvoAnimator::InertializeToPose(const PoseData& a_pose, float a_speedMod)
{
    if (a_pose.AnimId < 0 || m_animationStates.empty())
    {
        return;
    }
    ReleaseAllSlots();
    // Set up by kind like a blend, so composites and blend spaces keep their layout; the slot
    // starts at age 0 so that its age is the time played since the switch (foot steps, the
    // current pose).
    SetupPoseInSlot(a_pose, 0, a_speedMod);
    OrvoPlayableState& slot = m_animationStates[0];
    slot.Weight = 1.0f;
    slot.HighestWeight = 1.0f;
    slot.BlendStatus = EBlendStatus::Dominant;
    m_animationMixer.SetInputWeight(0, 1.0f);
    m_primaryBlendChannel = 0;
    m_dominantBlendChannel = 0;
    m_dominantPose = a_pose;
    if (m_inertialBlendModule != nullptr)
    {
        m_inertialBlendModule->BeginTransition(m_matchBlendTime);
    }
}

void OrvoAnimator::UpdateBlending()
{
    if (m_animationStates.empty())
    {
        return;
    }
    const float blendTime = m_matchBlendTime;
    const float dt = p_currentDeltaTime;
    const float step = dt * m_playbackSpeed;
    // A zero blend time is an instant blend rather than 0/0.
    const auto progress = [blendTime](float a_age) { return blendTime > 0.0f ? a_age / blendTime : 1.0f; };
    float total = 0.0f;
    float largest = 0.0f;
    int heaviest = 0;
    for (std::size_t i = 0; i < m_animationStates.size(); ++i)
    {
        OrvoPlayableState& slot = m_animationStates[i];
        if (slot.BlendStatus == EBlendStatus::None)
        {
            continue;
        }
        float weight = 0.0f;
        if (static_cast<int>(i) == m_primaryBlendChannel)
        {
            slot.Age += step;
            weight = Ease(progress(slot.Age));
            slot.Weight = weight;
            slot.HighestWeight = weight;
        }
        else
        {
            weight = slot.HighestWeight * (1.0f - Ease(progress(slot.DecayAge)));
            if (weight < dt)
            {
                if (p_riggingIntegration != nullptr)
                {
                    p_riggingIntegration->FixRigTransforms();
                }
                slot.Weight = 0.0f;
                slot.HighestWeight = 0.0f;
                slot.Age = 0.0f;
                slot.DecayAge = 0.0f;
                slot.BlendStatus = EBlendStatus::None;
                weight = 0.0f;
            }
            else
            {
                slot.Weight = weight;
                slot.Age += step;
                slot.DecayAge += step;
            }
        }
        total += weight;
        if (weight > largest)
        {
            largest = weight;
            heaviest = static_cast<int>(i);
        }
    }

    if (heaviest != m_dominantBlendChannel)
    {
        const OrvoPlayableState& candidate = m_animationStates[static_cast<std::size_t>(heaviest)];
        // A free slot 0 (named when nothing has weight) has no start pose: keep the dominant slot.
        if (candidate.StartPoseId >= 0 && candidate.StartPoseId < PoseCount())
        {
            const BlendSpaceData* space = m_chosenPose.AnimType == EOrvoAnimtype::BlendSpace
                                              ? RecordAt(m_currentAnimData->BlendSpaces, m_chosenPose.AnimId)
                                              : nullptr;
            m_blendSpacePosition =
                (space != nullptr && !space->Positions.empty()) ? space->Positions[0] : engine::Vec2::Zero();
            // An old dominant slot released in this very update stays free.
            OrvoPlayableState& previous = m_animationStates[static_cast<std::size_t>(m_dominantBlendChannel)];
            if (previous.BlendStatus != EBlendStatus::None)
            {
                previous.BlendStatus = EBlendStatus::Decaying;
            }
            m_dominantBlendChannel = heaviest;
            m_animationStates[static_cast<std::size_t>(heaviest)].BlendStatus = EBlendStatus::Dominant;
            m_dominantPose = PoseAt(candidate.StartPoseId);
        }
    }
    if (total < engine::k_floatEpsilon)
    {
        m_animationStates[static_cast<std::size_t>(m_dominantBlendChannel)].Weight = 0.1f;
        total = 0.1f;
    }
    for (std::size_t i = 0; i < m_animationStates.size(); ++i)
    {
        // Free slots hold weight 0 from their release, except a dominant slot given the 0.1
        // above, which must reach the mixer so its weights never all vanish.
        m_animationMixer.SetInputWeight(static_cast<int>(i), m_animationStates[i].Weight / total);
    }
}

void OrvoAnimator::UpdateComplexAnims()
{
    for (OrvoPlayableState& slot : m_animationStates)
    {
        if (!slot.TargetPlayable.IsValid() || slot.BlendStatus == EBlendStatus::None ||
            slot.AnimType != EOrvoAnimtype::Composite || slot.TargetPlayable.InputCount() == 0 ||
            slot.TargetPlayable.InputWeight(0) < 0.5f)
        {
            continue;
        }
        const CompositeData* composite = RecordAt(m_currentAnimData->Composites, slot.AnimId);
        if (composite == nullptr)
        {
            continue;
        }
        const float x = slot.Age + slot.StartTime;
        if (x > composite->ClipALength)
        {
            slot.TargetPlayable.SetInputWeight(0, 0.0f);
            slot.TargetPlayable.SetInputWeight(1, 1.0f);
            engine::AnimNode clipB = slot.TargetPlayable.Input(1);
            clipB.SetTime(x - composite->ClipALength);
            clipB.SetTime(x - composite->ClipALength);
        }
    }
}

void OrvoAnimator::UpdatePlaybackSpeed()
{
    if (std::fabs(m_desiredPlaybackSpeed - m_playbackSpeed) > 0.001f)
    {
        const float previous = m_playbackSpeed;
        m_playbackSpeed = engine::MoveTowards(m_playbackSpeed, m_desiredPlaybackSpeed,
                                              m_playbackSpeedSmoothRate * p_currentDeltaTime);
        RescalePlayingSpeeds(previous);
    }
}

void OrvoAnimator::RescalePlayingSpeeds(float a_previous, int a_skipSlot)
{
    // The slots' ages and the matching timers advance at the new speed, so the clips already
    // playing must too: otherwise the current pose the search compares against drifts away from
    // the pose shown. Scaling keeps each node's own factor (an event's, a blend space input's);
    // from a standstill there is no factor left to keep, so the node takes the speed itself.
    const auto scaled = [&](float a_speed)
    { return a_previous > 1e-6f ? a_speed * (m_playbackSpeed / a_previous) : m_playbackSpeed; };
    for (std::size_t i = 0; i < m_animationStates.size(); ++i)
    {
        OrvoPlayableState& slot = m_animationStates[i];
        if (static_cast<int>(i) == a_skipSlot || slot.BlendStatus == EBlendStatus::None ||
            !slot.TargetPlayable.IsValid())
        {
            continue;
        }
        engine::AnimNode& node = slot.TargetPlayable;
        if (node.InputCount() == 0)
        {
            node.SetSpeed(scaled(node.Speed()));
            continue;
        }
        for (int k = 0; k < node.InputCount(); ++k)
        {
            engine::AnimNode input = node.Input(k);
            if (input.IsValid())
            {
                input.SetSpeed(scaled(input.Speed()));
            }
        }
    }
}

void OrvoAnimator::SetPlaybackSpeed(float a_speed, bool a_smooth)
{
    const float speed = engine::Clamp(a_speed, 0.0f, engine::k_floatMax);
    m_desiredPlaybackSpeed = speed;
    if (!a_smooth)
    {
        SetPlaybackSpeedProperty(speed);
    }
}

void OrvoAnimator::SetPlaybackSpeedProperty(float a_value)
{
    const float previous = m_playbackSpeed;
    m_desiredPlaybackSpeed = a_value;
    m_playbackSpeed = a_value;
    // The primary slot takes the value itself; the others (fading out, possibly still the
    // dominant one the current pose follows) keep pace with their ages as in the smoothed path.
    RescalePlayingSpeeds(previous, m_primaryBlendChannel);
    engine::AnimNode node = m_animationMixer.Input(m_primaryBlendChannel);
    if (node.InputCount() > 0)
    {
        for (int i = 0; i < node.InputCount(); ++i)
        {
            engine::AnimNode input = node.Input(i);
            if (input.IsValid())
            {
                input.SetSpeed(a_value);
            }
        }
    }
    else
    {
        node.SetSpeed(a_value);
    }
}

void OrvoAnimator::TransitionToPose(const PoseData& a_pose, float a_speedMod)
{
    switch (m_transitionMethod)
    {
        case ETransitionMethod::Blend:
            BlendToPose(a_pose, a_speedMod);
            break;
        case ETransitionMethod::None:
            JumpToPose(a_pose, a_speedMod);
            break;
        case ETransitionMethod::Inertialize:
            InertializeToPose(a_pose, a_speedMod);
            break;
    }
}

void OrvoAnimator::ResetPose()
{
    if (m_currentAnimData == nullptr || m_currentAnimData->Poses.empty())
    {
        return;
    }
    JumpToPose(PoseAt(m_currentAnimData->StartPoseId), 1.0f);
}

void OrvoAnimator::ResetPlayableGraph()
{
    if (!m_animationLayerMixer.IsValid())
    {
        return;
    }
    m_animationLayerMixer.SetInputWeight(0, 1.0f);
    m_animationLayerMixer.SetInputWeight(1, 0.0f);
    for (int i = 2; i < m_animationLayerMixer.InputCount(); ++i)
    {
        engine::AnimNode node = m_animationLayerMixer.Input(i);
        if (node.IsValid())
        {
            m_animationLayerMixer.DisconnectInput(i);
            PlayableUtils::DestroyPlayableRecursive(node);
        }
    }
    m_animationLayerMixer.SetInputCount(3);
}

}  // namespace Orvo
