// The animator's side of the pose search: the delegates that schedule the search module's cost
// and minima jobs on the animator's buffers. They read the native copy current when they run,
// so a tag-set change or a database swap needs no rebuild of the delegates themselves.

#include "animation/core/OrvoAnimator.h"
#include "animation/search/OrvoNativeAnimData.h"
#include "animation/search/SearchJobs.h"
#include "engine/jobs/JobSystem.h"

namespace Orvo
{

void OrvoAnimator::SetupDefaultJobDelegates()
{
    m_poseJobDelegate = [this](int a_numPoses)
    {
        if (m_currentNativeAnimData == nullptr)
        {
            return engine::JobHandle();
        }
        return SchedulePoseCostJob(engine::JobSystem::Current(), *m_currentNativeAnimData, m_poseMatchMethod,
                                   m_curInterpolatedPose, m_curCalibData, m_currentAnimData->PoseInterval,
                                   m_poseCosts.View(), a_numPoses, m_poseJobHandle);
    };
    m_trajJobDelegate = [this](int a_numPoses)
    {
        if (m_currentNativeAnimData == nullptr)
        {
            return engine::JobHandle();
        }
        return ScheduleTrajectoryCostJob(engine::JobSystem::Current(), *m_currentNativeAnimData,
                                         m_desiredGoal, m_curCalibData, m_trajCosts.View(), a_numPoses,
                                         m_trajJobHandle);
    };
    m_minimaJobDelegate = [this](int a_currentPoseId, bool a_enforceClipChange, int a_numPoses)
    { return GenerateMinimaJob(a_currentPoseId, a_enforceClipChange, a_numPoses); };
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
    MinimaSettings settings;
    settings.m_favourTags = m_favourTags;
    settings.m_favourMultiplier = m_favourMultiplier;
    settings.m_favourTagMethod = m_favourTagMethod;
    settings.m_enforceClipChange = a_enforceClipChange;
    settings.m_currentClipId = m_chosenPose.PrimaryClipId;
    const engine::NativeBuffer<float>& poseCosts = m_poseCosts;
    const engine::NativeBuffer<float>& trajCosts = m_trajCosts;
    return ScheduleMinimaJob(engine::JobSystem::Current(), *m_currentNativeAnimData, settings,
                             poseCosts.View(), trajCosts.View(), m_chosenPoseIds.View(),
                             m_chosenPoseCosts.View(), a_numPoses, m_minimaJobHandle);
}

}  // namespace Orvo
