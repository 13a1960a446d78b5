// Idle sets: idle detection, beginning an idle at the best-fitting entry pose, and the idle cycle
// (the primary clip for a number of loops, then a secondary variation, then the primary again).

#include <cmath>

#include "animation/core/OrvoAnimator.h"
#include "animation/trajectory/IOrvoTrajectory.h"
#include "engine/animation/Clip.h"
#include "engine/core/Mathf.h"
#include "engine/core/Random.h"

namespace Orvo
{
namespace
{
constexpr std::uint32_t Id(EOrvoStates a_state)
{
    return static_cast<std::uint32_t>(a_state);
}
}  // namespace

bool OrvoAnimator::DetectIdle() const
{
    if (IOrvoTrajectory* generator = p_trajectoryGenerator.Get();
        generator != nullptr && generator->HasMovementInput())
    {
        return false;
    }
    if (m_curInterpolatedPose.LocalVelocity.SqrLength() >= 0.05f)
    {
        return false;
    }
    // Hysteresis: entering idle needs a straighter desired facing than staying idle does.
    const float threshold = IsIdle() ? m_turnInPlaceThreshold : 0.5f * m_turnInPlaceThreshold;
    return !DetectAngularMovement(threshold);
}

bool OrvoAnimator::BeginIdle()
{
    if (m_fsm.CurrentStateId() == Id(EOrvoStates::Event) || m_currentAnimData == nullptr ||
        m_currentAnimData->IdleSets.empty())
    {
        return false;
    }
    StopJobs();

    const int poses = PoseCount();
    float best = engine::k_floatMax;
    int bestPose = -1;
    int bestSet = -1;
    bool bestIsTransition = false;
    const std::vector<IdleSetData>& sets = m_currentAnimData->IdleSets;
    for (std::size_t s = 0; s < sets.size(); ++s)
    {
        if (sets[s].Tags != m_requiredTags)
        {
            continue;
        }
        const auto score = [&](const std::vector<std::int32_t>& a_ids, bool a_transition)
        {
            for (const std::int32_t id : a_ids)
            {
                if (id < 0 || id >= poses)
                {
                    continue;
                }
                const float cost = ComputePoseCost(PoseAt(id));
                if (cost < best)
                {
                    best = cost;
                    bestPose = id;
                    bestSet = static_cast<int>(s);
                    bestIsTransition = a_transition;
                }
            }
        };
        score(sets[s].TransitionPoseIds, true);
        score(sets[s].PrimaryPoseIds, false);
    }
    // No set authored for these tags (or no finite cost): rather than idling on another tag set's
    // clips, matching carries on and finds a standing pose for the tags by search.
    if (bestPose < 0)
    {
        return false;
    }

    const IdleSetData& set = sets[static_cast<std::size_t>(bestSet)];
    m_curIdleSet = set;
    m_timeSinceLastIdleStarted = 0.0f;
    m_timeSinceMotionChosen = 0.0f;
    m_curChosenPoseId = bestPose;
    m_chosenPose = PoseAt(bestPose);
    m_chosenIdleLoopCount = set.MaxLoops;
    if (bestIsTransition)
    {
        m_lastIdleGlobalClipId = m_chosenPose.PrimaryClipId;
        m_idleState = EIdleState::Transition;
    }
    else
    {
        m_lastIdleGlobalClipId = set.PrimaryClipId;
        m_idleState = EIdleState::Primary;
    }
    TransitionToPose(m_chosenPose, 1.0f);
    m_fsm.GoToState(Id(EOrvoStates::Idle), true);
    m_onIdleTriggered.Invoke();
    return true;
}

void OrvoAnimator::EnterIdlePose(int a_poseId)
{
    m_curChosenPoseId = a_poseId;
    m_chosenPose = PoseAt(a_poseId);
    TransitionToPose(m_chosenPose, 1.0f);
}

void OrvoAnimator::UpdateIdle()
{
    if (m_debugCurrentPose)
    {
        ComputeCurrentPose();
    }
    GenerateGoalTrajectory(p_trajectoryGenerator != nullptr ? p_trajectoryGenerator->GetCurrentGoal()
                                                            : std::span<const TrajectoryPoint>());
    if (!DetectIdle())
    {
        m_fsm.GoToState(Id(EOrvoStates::Matching), true);
        return;
    }

    m_timeSinceLastIdleStarted += p_currentDeltaTime * m_playbackSpeed;
    const engine::Clip* clip = ClipOf(m_lastIdleGlobalClipId);
    const float length = clip != nullptr ? clip->Length() : 0.0f;
    const IdleSetData& set = m_curIdleSet;
    engine::Random& random = engine::Random::Global();

    if (m_idleState == EIdleState::Primary)
    {
        // A zero-length clip has no loops to count: its phase is over at once.
        const float loops = length > 0.0f ? std::floor(m_timeSinceLastIdleStarted / length)
                                          : static_cast<float>(m_chosenIdleLoopCount) + 1.0f;
        const int count =
            static_cast<int>(std::min(set.SecondaryClipIds.size(), set.SecondaryPoseIds.size()));
        if (count > 0 && loops > static_cast<float>(m_chosenIdleLoopCount))
        {
            int r = random.Range(0, count);
            // No immediate repeat: the next one along (wrapping), unless there is only one.
            if (r == m_lastSecondaryIdleClipId)
            {
                r = r + 1 > count - 1 ? 0 : r + 1;
            }
            m_lastSecondaryIdleClipId = r;
            m_lastIdleGlobalClipId = set.SecondaryClipIds[static_cast<std::size_t>(r)];
            m_timeSinceLastIdleStarted = 0.0f;
            m_chosenIdleLoopCount = 1;
            m_timeSinceMotionChosen = 0.0f;
            EnterIdlePose(set.SecondaryPoseIds[static_cast<std::size_t>(r)]);
            m_idleState = EIdleState::Secondary;
        }
        return;
    }

    // A secondary or transition clip hands back to the primary a tenth of a blend time before
    // its end, so the primary has blended in by the time it runs out.
    if ((length - m_chosenPose.Time - m_timeSinceLastIdleStarted) * m_playbackSpeed >
        m_matchBlendTime / 10.0f)
    {
        return;
    }
    m_chosenIdleLoopCount = random.Range(set.MinLoops, set.MaxLoops + 1);
    m_timeSinceLastIdleStarted = 0.0f;
    m_timeSinceMotionChosen = 0.0f;
    if (!set.PrimaryPoseIds.empty())
    {
        float best = engine::k_floatMax;
        std::size_t bestIndex = 0;
        for (std::size_t i = 0; i < set.PrimaryPoseIds.size(); ++i)
        {
            const float cost = ComputePoseCost(PoseAt(set.PrimaryPoseIds[i]));
            if (cost < best)
            {
                best = cost;
                bestIndex = i;
            }
        }
        EnterIdlePose(set.PrimaryPoseIds[bestIndex]);
    }
    m_idleState = EIdleState::Primary;
    m_lastIdleGlobalClipId = set.PrimaryClipId;
}

void OrvoAnimator::CheckIdleSuitability()
{
    if (!IsIdle() || m_curIdleSet.Tags == m_requiredTags)
    {
        return;
    }
    // Without a set for the new tags the idle cannot go on playing the old tags' clips.
    if (!BeginIdle())
    {
        m_fsm.GoToState(Id(EOrvoStates::Matching), true);
    }
}

}  // namespace Orvo
