// The animator's side of the pose search: the delegates that schedule the search module's cost
// and minima jobs on the animator's buffers. They read the native copy current when they run,
// so a tag-set change or a database swap needs no rebuild of the delegates themselves.

#include "animation/core/OrvoAnimator.h"
#include "animation/search/OrvoNativeAnimData.h"
#include "animation/search/PoseSearchRunner.h"
#include "animation/search/SearchJobs.h"
#include "engine/core/Mathf.h"
#include "engine/jobs/JobSystem.h"

namespace Orvo
{

void OrvoAnimator::SetupJobDelegates()
{
    m_poseJobDelegate = [this](int a_numPoses)
    {
        if (m_currentNativeAnimData == nullptr)
        {
            return engine::JobHandle();
        }
        if (m_searchPath != EPoseSearchPath::Batches)
        {
            return ScheduleSingleJobSearch(a_numPoses);
        }
        return SchedulePoseCostJob(engine::JobSystem::Current(), *m_currentNativeAnimData, m_poseMatchMethod,
                                   m_curInterpolatedPose, m_curCalibData, m_currentAnimData->PoseInterval,
                                   m_poseCosts.View(), a_numPoses, m_poseJobHandle);
    };
    m_trajJobDelegate = [this](int a_numPoses)
    {
        if (m_currentNativeAnimData == nullptr || m_searchPath != EPoseSearchPath::Batches)
        {
            return engine::JobHandle();
        }
        return ScheduleTrajectoryCostJob(engine::JobSystem::Current(), *m_currentNativeAnimData,
                                         m_desiredGoal, m_curCalibData, m_trajCosts.View(), a_numPoses,
                                         m_trajJobHandle);
    };
    m_minimaJobDelegate = [this](int a_currentPoseId, bool a_enforceClipChange, int a_numPoses)
    {
        if (m_searchRunner != nullptr && m_searchRunner->HasPending())
        {
            return FinishSingleJobSearch(a_currentPoseId, a_enforceClipChange, a_numPoses);
        }
        return GenerateMinimaJob(a_currentPoseId, a_enforceClipChange, a_numPoses);
    };
}

MinimaSettings OrvoAnimator::CurrentMinimaSettings(bool a_enforceClipChange) const
{
    MinimaSettings settings;
    settings.m_favourTags = m_favourTags;
    settings.m_favourMultiplier = m_favourMultiplier;
    settings.m_favourTagMethod = m_favourTagMethod;
    settings.m_enforceClipChange = a_enforceClipChange;
    settings.m_currentClipId = m_chosenPose.PrimaryClipId;
    return settings;
}

// The whole search, minima included, as one job: the minima inputs are taken now, from the
// values phase 2 will pass (the current pose, the enforce flag of this update), and checked
// against those when it finishes.
engine::JobHandle OrvoAnimator::ScheduleSingleJobSearch(int a_numPoses)
{
    if (m_searchRunner == nullptr)
    {
        m_searchRunner = std::make_shared<PoseSearchRunner>();
    }
    const PoseSearchQuery query = MakePoseSearchQuery(
        *m_currentNativeAnimData, m_poseMatchMethod, m_curInterpolatedPose, m_curCalibData,
        m_currentAnimData->PoseInterval, m_desiredGoal, CurrentMinimaSettings(m_enforceClipChange),
        m_curInterpolatedPose.PoseId, m_favourCurrentPose, m_currentPoseFavour);
    const PoseSearchBuffers buffers{m_poseCosts.View().Span(), m_trajCosts.View().Span(),
                                    m_chosenPoseIds.View().Span(), m_chosenPoseCosts.View().Span()};
    return m_searchRunner->Schedule(engine::JobSystem::Current(), m_searchPath, m_currentNativeAnimData, query,
                                    buffers, a_numPoses, m_poseJobHandle);
}

engine::JobHandle OrvoAnimator::FinishSingleJobSearch(int a_currentPoseId, bool a_enforceClipChange, int a_numPoses)
{
    const PoseSearchResult result =
        m_searchRunner->Finish(CurrentMinimaSettings(a_enforceClipChange), a_currentPoseId,
                               m_favourCurrentPose, m_currentPoseFavour, a_numPoses);
    // Its slots hold the winner's batch and nothing cheaper; none below the largest float reads
    // as used index 0, as the scan of the slots gives.
    if (result.m_searched && a_numPoses > 0)
    {
        m_finishedUsedIndex = result.m_cost < engine::k_floatMax ? result.m_usedIndex : 0;
    }
    return {};
}

engine::JobHandle OrvoAnimator::GenerateMinimaJob(int a_currentPoseId, bool a_enforceClipChange,
                                                  int a_numPoses)
{
    if (m_currentNativeAnimData == nullptr)
    {
        return {};
    }
    // The cost jobs have completed (FinalizePoseSearch completes them first), so the main
    // thread may touch their buffers here.
    ApplyCurrentPoseFavour(*m_currentNativeAnimData, a_currentPoseId, a_enforceClipChange,
                           m_favourCurrentPose, m_currentPoseFavour, m_poseCosts.View().Span(),
                           m_trajCosts.View().Span());
    const MinimaSettings settings = CurrentMinimaSettings(a_enforceClipChange);
    const engine::NativeBuffer<float>& poseCosts = m_poseCosts;
    const engine::NativeBuffer<float>& trajCosts = m_trajCosts;
    return ScheduleMinimaJob(engine::JobSystem::Current(), *m_currentNativeAnimData, settings,
                             poseCosts.View(), trajCosts.View(), m_chosenPoseIds.View(),
                             m_chosenPoseCosts.View(), a_numPoses, m_minimaJobHandle);
}

}  // namespace Orvo
