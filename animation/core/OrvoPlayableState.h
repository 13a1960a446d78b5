#pragma once
// One playback slot: one input of the animator's main mixer and the sub-graph playing there.
// Times and ages are seconds of playback (scaled by the playback speed).

#include <cstdint>

#include "animation/core/EBlendStatus.h"
#include "animation/records/EOrvoAnimtype.h"
#include "animation/records/PoseData.h"
#include "engine/animation/AnimNode.h"

namespace Orvo
{

struct OrvoPlayableState
{
    engine::AnimNode TargetPlayable;  // the slot's clip or mixer node; invalid while free
    engine::AnimNode ParentMixer;     // the main mixer
    float Weight = 0.0f;              // before normalisation
    float HighestWeight = 0.0f;       // reached while primary; the start of the decay
    EOrvoAnimtype AnimType = EOrvoAnimtype::Clip;
    std::int32_t AnimId = -1;
    std::int32_t StartPoseId = -1;  // -1 while free
    float StartTime = 0.0f;
    float Age = 0.0f;
    float DecayAge = 0.0f;
    EBlendStatus BlendStatus = EBlendStatus::None;
    std::int32_t AnimDataId = 0;  // database the slot's pose belongs to

    OrvoPlayableState() = default;
    OrvoPlayableState(int a_inputIndex, engine::AnimNode a_mixerPlayable)
        : ParentMixer(a_mixerPlayable), m_inputIndex(a_inputIndex)
    {
    }

    int InputIndex() const { return m_inputIndex; }

    // StartTime + Age.
    float Time() const { return StartTime + Age; }
    // Sets the target node's time once (a jump that carries its root motion).
    void SetTime(float a_time) { TargetPlayable.SetTime(a_time); }
    // Sets the target node's time twice, so the jump carries no root motion.
    void SetTimeX2(float a_time)
    {
        if (TargetPlayable.IsValid())
        {
            TargetPlayable.SetTime(a_time);
            TargetPlayable.SetTime(a_time);
        }
    }
    // 1 for an invalid node.
    float Speed() const { return TargetPlayable.IsValid() ? TargetPlayable.Speed() : 1.0f; }
    void SetSpeed(float a_speed)
    {
        if (TargetPlayable.IsValid())
        {
            TargetPlayable.SetSpeed(a_speed);
        }
    }

    // Marks the slot as holding a_pose, blending in from nothing. AnimDataId and the node are
    // left as they are.
    void SetAsChosenWithPose(const PoseData& a_pose)
    {
        Weight = 0.0f;
        HighestWeight = 0.0f;
        AnimType = a_pose.AnimType;
        AnimId = a_pose.AnimId;
        StartTime = a_pose.Time;
        StartPoseId = a_pose.PoseId;
        Age = 0.0f;
        DecayAge = 0.0f;
        BlendStatus = EBlendStatus::Chosen;
    }

    // Sets the time (twice) of a node and of every node below it, depth first.
    static void SetTimeRecursive(engine::AnimNode a_playable, float a_time);

private:
    int m_inputIndex = 0;
};

}  // namespace Orvo
