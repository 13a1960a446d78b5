// The pose matching cycle: the current pose, the desired trajectory, scheduling and finalising
// the search, the single-pose costs, motion detection, calibration and database swaps.

#include <algorithm>
#include <cassert>
#include <cmath>

#include "animation/core/OrvoAnimator.h"
#include "animation/core/OrvoUtility.h"
#include "animation/search/OrvoNativeAccess.h"
#include "animation/trajectory/Goal.h"
#include "animation/trajectory/IOrvoTrajectory.h"
#include "engine/animation/Clip.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"

namespace Orvo
{
namespace
{

// Truncation toward zero as the cycle counts whole pose intervals: up below -epsilon (or
// below epsilon for the chosen pose's elapsed time), down otherwise.
int WholeIntervals(float a_ratio, float a_threshold)
{
    // With a threshold of -epsilon, a ratio of 2.7 gives 2 and -1.3 gives -1. The remainder the
    // caller then works out has the same sign as the ratio.
    return static_cast<int>(a_ratio < a_threshold ? std::ceil(a_ratio) : std::floor(a_ratio));
}

}  // namespace

// Starts the half of the cycle that can run on jobs: current pose, goal, then the search.
// UpdateMatching_Phase2 collects the result and repeats the timer and m_enforceClipChange test
// made here, so both must still hold the values this phase left.
void OrvoAnimator::UpdateMatching_Phase1()
{
    // BeginIdle runs once idling is detected. If it returns false, matching carries on as usual
    // for this update.
    if (DetectIdle() && BeginIdle())
    {
        return;
    }
    // Cleared before the test below, so an enforced change does not carry over; a looping or
    // missing clip leaves it false.
    m_enforceClipChange = false;
    if (const engine::Clip* clip = ClipOf(m_chosenPose.PrimaryClipId); clip != nullptr && !clip->IsLooping())
    {
        float early = 0.0f;
        if (m_blendOutEarly && !m_animationStates.empty())
        {
            // The stretch of clip a blend out would use, scaled by how far the primary slot has
            // faded in. A 0.3 s blend at weight 0.5 and speed 2 gives 0.3 s.
            early = m_matchBlendTime *
                    m_animationStates[static_cast<std::size_t>(m_primaryBlendChannel)].Weight *
                    m_playbackSpeed;
        }
        // Position in the clip, counted from where the chosen pose started. A start at 1.2 s, 0.9
        // s played and 0.3 s early give 2.4, which enforces a change in a 2.3 s clip.
        const float played = early + m_timeSinceMotionChosen + m_chosenPose.Time;
        // A composite's slack is measured from its primary clip, five pose intervals on.
        const float limit = m_chosenPose.AnimType == EOrvoAnimtype::Composite
                                ? clip->Length() + 5.0f * m_currentAnimData->PoseInterval
                                : clip->Length();
        m_enforceClipChange = played > limit;
    }

    const std::span<const TrajectoryPoint> goal = p_trajectoryGenerator != nullptr
                                                      ? p_trajectoryGenerator->GetCurrentGoal()
                                                      : std::span<const TrajectoryPoint>();
    // The tag is read before ComputeCurrentPose rewrites GenericTags, so it is the one the last
    // computed pose left. Zeroing the timer makes a timed search wait a full interval once the tag
    // has gone.
    if (Any(m_curInterpolatedPose.GenericTags & EGenericTags::DisableMatching))
    {
        m_timeSinceMotionUpdate = 0.0f;
        ComputeCurrentPose();
        GenerateGoalTrajectory(goal);
    }
    else
    {
        // The order matters: the goal takes its past points and its blend target from the current
        // pose, and the search then compares against both.
        ComputeCurrentPose();
        GenerateGoalTrajectory(goal);
        if (m_timeSinceMotionUpdate > m_updateInterval || m_enforceClipChange)
        {
            SchedulePoseSearch();
        }
    }
    if (m_dominantPose.AnimType == EOrvoAnimtype::BlendSpace)
    {
        UpdateBlendSpaces();
    }
}

void OrvoAnimator::UpdateMatching_Phase2()
{
    // When SchedulePoseSearch accepts the next pose without searching, it zeroes the timer, so
    // that this test skips the finalising as well.
    if (m_timeSinceMotionUpdate > m_updateInterval || m_enforceClipChange)
    {
        FinalizePoseSearch();
        // The interval restarts even if FinalizePoseSearch had no valid costs and changed nothing.
        m_timeSinceMotionUpdate = 0.0f;
    }
    if (m_longErrorWarpType != ELongitudinalErrorWarp::None &&
        !Any(m_curInterpolatedPose.GenericTags & EGenericTags::DisableWarp_TrajLong))
    {
        ApplyLongitudinalErrorWarping();
    }
}

// Produces two results: m_curChosenPoseId, the pose the chosen motion has reached, and
// m_curInterpolatedPose, a blend of the two database poses around the dominant slot's play time.
// During a blend these can belong to different motions.
void OrvoAnimator::ComputeCurrentPose()
{
    const int count = PoseCount();
    if (count == 0)
    {
        return;
    }
    const float interval = m_currentAnimData->PoseInterval;

    float elapsed = m_timeSinceMotionChosen;
    int id = m_chosenPose.PoseId;
    const float chosenLength = AnimationLength(m_chosenPose);
    if (elapsed + m_chosenPose.Time >= chosenLength)
    {
        if (AnimationLoops(m_chosenPose))
        {
            // Time is kept relative to the start pose, so a wrapped loop can turn negative. With a
            // length of 2.0 and a start at 1.5, 0.8 s of play reaches 2.3; wrapped to 0.3 that is
            // -1.2, and the steps below count backwards.
            elapsed =
                OrvoUtility::WrapAnimationTime(elapsed + m_chosenPose.Time, chosenLength) - m_chosenPose.Time;
        }
        else
        {
            // Holds the last pose of a one-shot. From pose 40 at time 0, with length 1.0 and
            // interval 0.25, the result is 39 + 4 = 43; without the step back it would be 44, one
            // past the poses at 0, 0.25, 0.5 and 0.75.
            --id;
            elapsed = chosenLength - m_chosenPose.Time;
        }
    }
    const int chosenSteps = interval > 0.0f ? WholeIntervals(elapsed / interval, engine::k_floatEpsilon) : 0;
    // Clamped: a held end of a short clip can step below pose 0, a wrapped loop one past its end.
    m_curChosenPoseId = engine::Clamp(id + chosenSteps, 0, count - 1);

    const OrvoPlayableState* dominant =
        m_animationStates.empty() ? nullptr
                                  : &m_animationStates[static_cast<std::size_t>(m_dominantBlendChannel)];
    // After a swap with blending, the old database's slot can stay dominant for a while. Its age
    // says nothing about poses of the new database, so the chosen motion's pose is used without
    // interpolation.
    if (dominant == nullptr || dominant->AnimDataId != m_currentAnimDataId)
    {
        OrvoUtility::CopyPose(PoseAt(m_curChosenPoseId), m_curInterpolatedPose);
        return;
    }

    // A jump leaves the slot's age at the blend time; the other two methods age it from 0.
    float played = m_transitionMethod != ETransitionMethod::None ? dominant->Age : m_timeSinceMotionChosen;
    id = m_dominantPose.PoseId;
    const float dominantLength = AnimationLength(m_dominantPose);
    // The same end handling as for the chosen motion, this time for the dominant one; a wrapped
    // loop can again give a negative time, which the second branch below deals with.
    if (played + m_dominantPose.Time >= dominantLength)
    {
        if (AnimationLoops(m_dominantPose))
        {
            played = OrvoUtility::WrapAnimationTime(played + m_dominantPose.Time, dominantLength) -
                     m_dominantPose.Time;
        }
        else
        {
            --id;
            played = dominantLength - m_dominantPose.Time;
        }
    }
    const float ratio = interval > 0.0f ? played / interval : 0.0f;
    const int steps = WholeIntervals(ratio, -engine::k_floatEpsilon);
    const int m = engine::Clamp(id + steps, 0, count - 1);

    const PoseData* from = nullptr;
    const PoseData* to = nullptr;
    float fraction = 0.0f;
    if (played >= engine::k_floatEpsilon)
    {
        // Stopping at count - 2 leaves room for a following pose at the end of the database; the
        // outer max covers a database with a single pose.
        from = &PoseAt(std::max(0, std::min(m, count - 2)));
        to = &PoseAt(from->NextPoseId);
        // A ratio of 2.7 has 2 whole steps, so the result lies 0.7 of the way from that pose to
        // its successor.
        fraction = ratio - static_cast<float>(steps);
    }
    else
    {
        // At or before the start pose the pair is built backwards. A ratio of -1.3 gives -1 step,
        // so "to" is one pose before the start, "from" is its predecessor, and the fraction is 1 -
        // 0.3 = 0.7. At a ratio of 0 the fraction is 1, which is exactly the start pose.
        to = &PoseAt(m);
        from = &PoseAt(to->LastPoseId);
        fraction = 1.0f - std::fabs(ratio - static_cast<float>(steps));
    }

    m_poseInterpolationValue = fraction;
    // Ids, tags and the type cannot be interpolated, so they come whole from the nearer pose; an
    // exact half goes to the later one.
    const PoseData& nearer = fraction >= 0.5f ? *to : *from;
    PoseData& current = m_curInterpolatedPose;
    current.PoseId = nearer.PoseId;
    current.AnimId = nearer.AnimId;
    current.TracksId = nearer.TracksId;
    current.PrimaryClipId = nearer.PrimaryClipId;
    current.Tags = nearer.Tags;
    current.UserTags = nearer.UserTags;
    current.AnimType = nearer.AnimType;
    current.NextPoseId = to->PoseId;
    current.LastPoseId = from->PoseId;
    // Taken from the later pose whatever the fraction, so a tag such as DisableMatching applies as
    // soon as play enters the interval leading up to the tagged pose.
    current.GenericTags = to->GenericTags;

    const float c = engine::Clamp01(fraction);
    current.LocalVelocity = engine::LerpUnclamped(from->LocalVelocity, to->LocalVelocity, c);
    // The target arrays are not resized here: entries beyond the shortest of the three keep their
    // old values. The trajectory below is handled the same way.
    const std::size_t joints =
        std::min({from->JointsData.size(), to->JointsData.size(), current.JointsData.size()});
    for (std::size_t i = 0; i < joints; ++i)
    {
        current.JointsData[i].Position =
            engine::LerpUnclamped(from->JointsData[i].Position, to->JointsData[i].Position, c);
        current.JointsData[i].Velocity =
            engine::LerpUnclamped(from->JointsData[i].Velocity, to->JointsData[i].Velocity, c);
    }
    const std::size_t points =
        std::min({from->Trajectory.size(), to->Trajectory.size(), current.Trajectory.size()});
    for (std::size_t i = 0; i < points; ++i)
    {
        TrajectoryPoint::Lerp(from->Trajectory[i], to->Trajectory[i], fraction, current.Trajectory[i]);
    }
}

// Fills m_desiredGoalBase from the generator, and from the animation for past points unless the
// mode is ActualHistory, then derives m_desiredGoal, which the search matches against. Points the
// source does not supply keep their earlier values.
void OrvoAnimator::GenerateGoalTrajectory(std::span<const TrajectoryPoint> a_goalSource)
{
    const std::size_t count = m_desiredGoalBase.size();
    const std::size_t available = std::min(count, a_goalSource.size());
    const int start = m_startFutureTrajIndex;
    engine::Node* root = m_animationRoot.Get();
    if (m_pastTrajectoryMode == EPastTrajectoryMode::ActualHistory)
    {
        std::copy_n(a_goalSource.begin(), available, m_desiredGoalBase.begin());
        if (m_transformGoal && root != nullptr)
        {
            Goal::SetRelativeTo(m_desiredGoalBase, *root, 0);
        }
    }
    else
    {
        for (std::size_t i = static_cast<std::size_t>(start); i < available; ++i)
        {
            m_desiredGoalBase[i] = a_goalSource[i];
        }
        if (m_transformGoal && root != nullptr)
        {
            Goal::SetRelativeTo(m_desiredGoalBase, *root, start);
        }
        const std::size_t past =
            std::min({static_cast<std::size_t>(start), count, m_curInterpolatedPose.Trajectory.size()});
        // Copied after SetRelativeTo, so the pose's own past points go in as they are stored and
        // are not transformed.
        std::copy_n(m_curInterpolatedPose.Trajectory.begin(), past, m_desiredGoalBase.begin());
    }

    if (!m_applyTrajectoryBlending)
    {
        m_desiredGoal = m_desiredGoalBase;
        return;
    }
    const std::vector<float>& times = m_currentAnimData->PosePredictionTimes;
    if (times.empty() || count == 0)
    {
        return;
    }
    // This is the stored trajectory of the nearer database pose, not the interpolated one.
    const std::vector<TrajectoryPoint>& animation = PoseAt(m_curInterpolatedPose.PoseId).Trajectory;
    const float weight = m_trajectoryBlendingWeight;
    const float first = times.front();
    const float last = times.back();
    const std::size_t points = std::min({count, times.size(), animation.size(), m_desiredGoal.size()});
    for (std::size_t i = 0; i < points; ++i)
    {
        const float t = times[i];
        float amount = 1.0f;
        if (t > 0.0f)
        {
            // The animation's share falls to 0 at the last prediction time, where the goal rules
            // alone. With weight 0.8 and a last time of 2.0, the point at 0.5 gets 0.8 * 0.75 =
            // 0.6.
            amount = weight * (1.0f - t / last);
        }
        else if (first != 0.0f)
        {
            // Without past times the first time is 0 and only the present is here: it follows
            // the animation fully (rather than 0/0).
            amount = 1.0f - (t / first) * weight;
        }
        const float a = engine::Clamp01(amount);
        m_desiredGoal[i].Position =
            engine::LerpUnclamped(m_desiredGoalBase[i].Position, animation[i].Position, a);
        m_desiredGoal[i].FacingAngle =
            engine::LerpAngle(m_desiredGoalBase[i].FacingAngle, animation[i].FacingAngle, a);
    }
}

// Either accepts the natural next pose and skips the search, or starts the cost jobs. An enforced
// clip change goes past the tolerance test, since carrying on would not leave the clip.
void OrvoAnimator::SchedulePoseSearch()
{
    if (!m_enforceClipChange && m_nextPoseToleranceTest && PoseCount() > 0)
    {
        const PoseData& next = PoseAt(m_chosenPose.NextPoseId);
        if (!Any(next.Tags & ETags::DoNotUse) && CloseEnoughTest(next))
        {
            m_timeSinceMotionUpdate = 0.0f;
            return;
        }
    }
    // Without a native copy with poses, or without job builders, there is nothing to search.
    if (!HasSearch())
    {
        return;
    }
    const int poses = NativeUsedPoseCount(m_currentNativeAnimData.get());
    m_poseJobHandle = m_poseJobDelegate(poses);
    // With a single-job search path, the pose delegate has already scheduled the whole search and
    // this one returns an empty handle.
    m_trajJobHandle = m_trajJobDelegate(poses);
    // Marks the cost buffers as belonging to the current database; SwapAnimData clears the flag so
    // that FinalizePoseSearch ignores stale costs.
    m_costsValid = true;
}

bool OrvoAnimator::CloseEnoughTest(const PoseData& a_nextPose) const
{
    // The tags must be equal, so an extra tag on the pose fails the test just as a missing one
    // does.
    if (a_nextPose.Tags != m_requiredTags)
    {
        return false;
    }
    const std::vector<float>& times = m_currentAnimData->PosePredictionTimes;
    const std::size_t points = std::min({a_nextPose.Trajectory.size(), times.size(), m_desiredGoal.size()});
    for (std::size_t i = 0; i < points; ++i)
    {
        const float t = times[i];
        if (!(t > 0.0f))
        {
            continue;
        }
        const TrajectoryPoint& point = a_nextPose.Trajectory[i];
        // The tolerance grows with the prediction time: at 0.5 s and a setting of 0.4 it is 0.2.
        // Comparing squares, here against 0.04, avoids a square root.
        const float distance = t * m_nextPoseToleranceDist;
        if ((point.Position - m_desiredGoal[i].Position).SqrLength() > distance * distance)
        {
            return false;
        }
        if (std::fabs(engine::DeltaAngle(m_desiredGoal[i].FacingAngle, point.FacingAngle)) >
            t * m_nextPoseToleranceAngle)
        {
            return false;
        }
    }
    // Also reached when there are no future points to compare, in which case matching tags are
    // enough.
    return true;
}

void OrvoAnimator::FinalizePoseSearch()
{
    // Completed before the validity check, so the jobs are done with the shared buffers even when
    // their result is thrown away.
    m_poseJobHandle.Complete();
    m_trajJobHandle.Complete();
    // Costs of another database or tag set (after a swap) would name wrong poses.
    if (!HasSearch() || !m_costsValid)
    {
        return;
    }
    const int poses = NativeUsedPoseCount(m_currentNativeAnimData.get());
    // -1 means that no winner was reported. FinishSingleJobSearch may set it during the minima
    // call; the batch path leaves it, and the slots are scanned instead.
    m_finishedUsedIndex = -1;
    m_minimaJobHandle = m_minimaJobDelegate(m_curInterpolatedPose.PoseId, m_enforceClipChange, poses);
    m_minimaJobHandle.Complete();

    // A single-job search knows the reduction's winner; scanning every batch slot of a large copy
    // on the main thread is a share of a crowd's frame.
    const auto scanned = [&]
    {
        const int bestBatch = CheapestBatch();
        return bestBatch >= 0 ? engine::Clamp(m_chosenPoseIds[bestBatch], 0, poses - 1) : 0;
    };
    const int usedIndex =
        m_finishedUsedIndex >= 0 ? engine::Clamp(m_finishedUsedIndex, 0, poses - 1) : scanned();
    // Where assertions are enabled, this checks that the reported winner agrees with a full scan
    // of the batch slots.
    assert(m_finishedUsedIndex < 0 || usedIndex == scanned());
    // The search numbers the used poses in the native copy, so its index has to be translated to a
    // database pose id before PoseAt.
    AcceptSearchCandidate(PoseAt(NativeUsedPoseId(*m_currentNativeAnimData, usedIndex)));
}

int OrvoAnimator::CheapestBatch() const
{
    const int batches = std::min(NativeMinimaBatchCount(m_currentNativeAnimData.get()),
                                 std::min(m_chosenPoseCosts.Length(), m_chosenPoseIds.Length()));
    float best = engine::k_floatMax;
    int bestBatch = -1;
    for (int b = 0; b < batches; ++b)
    {
        // The strict comparison keeps the lowest batch on a tie. If no slot is below the largest
        // float, -1 is returned and the caller falls back to used index 0.
        if (m_chosenPoseCosts[b] < best)
        {
            best = m_chosenPoseCosts[b];
            bestBatch = b;
        }
    }
    return bestBatch;
}

bool OrvoAnimator::ContinuesSameMotion(const PoseData& a_candidate) const
{
    const auto continues = [&](const PoseData& a_pose, float a_playedTime)
    {
        // AnimId indexes a separate table for composites, blend spaces and blend clips, so the
        // same number can mean different motions and the type must match too. In a looping
        // animation the time difference does not matter.
        return a_candidate.AnimId == a_pose.AnimId && a_candidate.AnimType == a_pose.AnimType &&
               (std::fabs(a_candidate.Time - a_playedTime) < k_staySameMotionTime || AnimationLoops(a_pose));
    };
    // The chosen motion is compared where it has played to by now (held at the end of a one-shot),
    // not where it started: otherwise, 0.2 s into a one-shot clip its own continuation counted as
    // a new motion and every search restarted the clip in a fresh slot.
    const float chosenPlayed =
        std::min(m_chosenPose.Time + m_timeSinceMotionChosen, AnimationLength(m_chosenPose));
    return continues(m_curInterpolatedPose, m_curInterpolatedPose.Time) || continues(m_chosenPose, chosenPlayed);
}

void OrvoAnimator::AcceptSearchCandidate(const PoseData& a_candidate)
{
    // Returning here leaves m_timeSinceMotionChosen running, so the motion plays on undisturbed.
    // An enforced change restarts even on the same motion.
    if (ContinuesSameMotion(a_candidate) && !m_enforceClipChange)
    {
        return;
    }
    m_chosenPose = a_candidate;
    TransitionToPose(m_chosenPose, 1.0f);
    // Play time counts from the new pose's own Time, so it has to restart together with
    // m_chosenPose.
    m_timeSinceMotionChosen = 0.0f;
}

float OrvoAnimator::ComputePoseCost(const PoseData& a_candidate) const
{
    const PoseData& current = m_curInterpolatedPose;
    const CalibrationData& weights = m_curCalibData;
    float joints = 0.0f;
    const std::size_t count =
        std::min({current.JointsData.size(), a_candidate.JointsData.size(),
                  weights.JointPositionWeights.size(), weights.JointVelocityWeights.size()});
    for (std::size_t i = 0; i < count; ++i)
    {
        joints += (current.JointsData[i].Position - a_candidate.JointsData[i].Position).Length() *
                      weights.JointPositionWeights[i] +
                  (current.JointsData[i].Velocity - a_candidate.JointsData[i].Velocity).Length() *
                      weights.JointVelocityWeights[i];
    }
    // A velocity difference of 0.5 with weight 3 costs 1.5; a joint sum of 2 with an aspect
    // multiplier of 0.5 adds 1, for a total of 2.5. Joints lacking either weight were left out of
    // the sum.
    return (current.LocalVelocity - a_candidate.LocalVelocity).Length() * weights.PoseVelocityWeight +
           weights.PoseAspectMultiplier * joints;
}

float OrvoAnimator::ComputeTrajectoryCost(const PoseData& _candidate) const
{
    const PoseData& current = m_curInterpolatedPose;
    const CalibrationData& weights = m_curCalibData;
    float sum = 0.0f;
    const std::size_t count = std::min(current.Trajectory.size(), _candidate.Trajectory.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        sum += (current.Trajectory[i].Position - _candidate.Trajectory[i].Position).Length() *
                   weights.TrajPosMultiplier +
               std::fabs(engine::DeltaAngle(current.Trajectory[i].FacingAngle,
                                            _candidate.Trajectory[i].FacingAngle)) *
                   weights.TrajFAngleMultiplier;
    }
    // With a ratio of 0.6, a sum of 5 becomes a cost of 2.
    return (1.0f - weights.PoseTrajectoryRatio) * sum;
}

bool OrvoAnimator::DetectMovement(float a_minMotion) const
{
    const std::size_t start = static_cast<std::size_t>(m_startFutureTrajIndex);
    // Without future points there is no movement to report, and the average below would divide by
    // zero.
    if (start >= m_desiredGoalBase.size())
    {
        return false;
    }
    float sum = 0.0f;
    for (std::size_t i = start; i < m_desiredGoalBase.size(); ++i)
    {
        sum += m_desiredGoalBase[i].Position.Length();
    }
    // This is the mean distance of the future points from the goal's origin: 0.5, 1.0 and 1.5
    // average 1.0, which must exceed the threshold, not just equal it.
    return sum / static_cast<float>(m_desiredGoalBase.size() - start) > a_minMotion;
}

bool OrvoAnimator::DetectAngularMovement(float a_minAngle) const
{
    if (m_desiredGoalBase.empty())
    {
        return false;
    }
    // Just the last point's facing counts, so a turn that has swung back by then is not detected.
    return std::fabs(engine::DeltaAngle(0.0f, m_desiredGoalBase.back().FacingAngle)) > a_minAngle;
}

bool OrvoAnimator::DetectMotion(float a_minMotion, float a_minAngle) const
{
    return DetectMovement(a_minMotion) || DetectAngularMovement(a_minAngle);
}

void OrvoAnimator::SetCalibrationData(int a_calibDataId)
{
    // An id out of range leaves the calibration in use unchanged.
    if (m_currentAnimData != nullptr && a_calibDataId >= 0 &&
        static_cast<std::size_t>(a_calibDataId) < m_currentAnimData->CalibrationSets.size())
    {
        m_curCalibData = m_currentAnimData->CalibrationSets[static_cast<std::size_t>(a_calibDataId)];
    }
}

void OrvoAnimator::SetCalibrationData(std::string_view a_calibDataName)
{
    if (m_currentAnimData == nullptr)
    {
        return;
    }
    for (const CalibrationData& set : m_currentAnimData->CalibrationSets)
    {
        // The first set with the name wins; an unknown name changes nothing.
        if (set.CalibrationName == a_calibDataName)
        {
            m_curCalibData = set;
            return;
        }
    }
}

void OrvoAnimator::SetFavourCurrentPose(bool a_favour, float a_favourMultiplier)
{
    m_favourCurrentPose = a_favour;
    if (a_favour)
    {
        m_favourMultiplier = a_favourMultiplier;
    }
}

void OrvoAnimator::SwapAnimData(int a_animDataId, int a_startPoseId)
{
    if (a_animDataId < 0 || static_cast<std::size_t>(a_animDataId) >= m_animData.size())
    {
        return;
    }
    // Jobs may still be using the native copy and the buffers of the old database, so they are
    // stopped before anything is replaced.
    StopJobs();
    const std::shared_ptr<OrvoAnimData>& entry = m_animData[static_cast<std::size_t>(a_animDataId)];
    // Asking for the database already in use does not restart its pose. A null entry is excluded
    // here so that it reaches the error below.
    if (entry == m_currentAnimData && entry != nullptr)
    {
        return;
    }
    if (entry == nullptr || entry->Poses.empty())
    {
        engine::Log::Error("Attempting to switch to null animation data. Aborted operation");
        return;
    }
    m_queueAnimDataSwapId = -1;
    m_currentAnimData = entry;
    m_currentAnimDataId = a_animDataId;
    RecomputeStartFutureTrajIndex();

    // A negative id selects the database's own start pose. The result is clamped, so 120 in a
    // database of 100 poses becomes 99; the empty check above keeps the upper bound from going
    // negative.
    const int start =
        engine::Clamp(a_startPoseId >= 0 ? a_startPoseId : entry->StartPoseId, 0, PoseCount() - 1);
    if (p_trajectoryGenerator != nullptr)
    {
        p_trajectoryGenerator->SetGoalRequirements(&entry->PosePredictionTimes);
    }
    // Sized here because GenerateGoalTrajectory fills these arrays without growing them.
    m_desiredGoalBase.assign(entry->PosePredictionTimes.size(), TrajectoryPoint());
    m_desiredGoal.assign(entry->PosePredictionTimes.size(), TrajectoryPoint());

    // The whole pose is assigned, so its joint and trajectory arrays take the new database's
    // sizes, which the interpolation in ComputeCurrentPose relies on.
    m_curInterpolatedPose = PoseAt(start);
    m_chosenPose = PoseAt(start);
    m_dominantPose = m_chosenPose;
    m_timeSinceMotionChosen = 0.0f;
    m_lastIdleGlobalClipId = m_dominantPose.PrimaryClipId;
    m_timeSinceMotionUpdate = entry->PoseInterval;

    SetupJobDelegates();
    // The previous copy belongs to the other database: keeping it would search the wrong
    // poses, so without a copy for the current tags there is no search until the tags match.
    m_currentNativeAnimData = nullptr;
    m_costsValid = false;
    FetchNativeAnimData();
    // A swap goes back to the new database's first calibration set; if it has none, the previous
    // weights stay.
    SetCalibrationData(0);
    // Comes last because setting up a slot reads the current database's clips and stamps the slot
    // with m_currentAnimDataId.
    TransitionToPose(m_chosenPose, 1.0f);
}

void OrvoAnimator::QueueAnimDataSwap(int a_animDataId, int a_startPoseId)
{
    if (m_fsm.CurrentStateId() != static_cast<std::uint32_t>(EOrvoStates::Event))
    {
        SwapAnimData(a_animDataId, a_startPoseId);
    }
    // An id out of range or a null entry leaves any swap already queued as it was.
    if (a_animDataId >= 0 && static_cast<std::size_t>(a_animDataId) < m_animData.size() &&
        m_animData[static_cast<std::size_t>(a_animDataId)] != nullptr)
    {
        m_queueAnimDataSwapId = a_animDataId;
        m_queueAnimDataStartPoseId = a_startPoseId;
    }
}

}  // namespace Orvo
