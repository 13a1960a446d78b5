#include "animation/search/PoseSearchRunner.h"

#include <bit>
#include <cstdint>
#include <utility>

#include "animation/search/OrvoNativeAnimData.h"
#include "animation/search/PoseSearchBounds.h"
#include "engine/core/Log.h"
#include "engine/jobs/JobSystem.h"

namespace Orvo
{
namespace
{

bool SameMinimaInputs(const PoseSearchQuery& a_query, const MinimaSettings& a_minima, int a_currentPoseId,
                      bool a_favourCurrentPose, float a_currentPoseFavour)
{
    const MinimaSettings& taken = a_query.m_minima;
    // Bitwise for the floats: a NaN favour that stayed NaN is no change either.
    const auto same = [](float a_l, float a_r) { return std::bit_cast<std::uint32_t>(a_l) == std::bit_cast<std::uint32_t>(a_r); };
    return taken.m_favourTags == a_minima.m_favourTags && same(taken.m_favourMultiplier, a_minima.m_favourMultiplier) &&
           taken.m_favourTagMethod == a_minima.m_favourTagMethod &&
           taken.m_enforceClipChange == a_minima.m_enforceClipChange &&
           taken.m_currentClipId == a_minima.m_currentClipId && a_query.m_currentPoseId == a_currentPoseId &&
           a_query.m_favourCurrentPose == a_favourCurrentPose &&
           same(a_query.m_currentPoseFavour, a_currentPoseFavour);
}

}  // namespace

engine::JobHandle PoseSearchRunner::Schedule(engine::JobSystem& a_jobs, EPoseSearchPath a_path,
                                             std::shared_ptr<const OrvoNativeAnimData> a_native,
                                             const PoseSearchQuery& a_query, const PoseSearchBuffers& a_buffers,
                                             int a_numPoses, const engine::JobHandle& a_dependsOn)
{
    // The job still running reads this runner's query and writes its buffers.
    m_handle.Complete();
    m_pending = false;
    m_native.reset();
    if (a_native == nullptr)
    {
        return {};
    }
    const PoseSearchBounds* bounds =
        a_path == EPoseSearchPath::Pruned ? a_native->SearchBounds(a_query.m_poseInterval) : nullptr;
    if (a_path == EPoseSearchPath::Batches ||
        !CanRunPoseSearch(a_path, *a_native, bounds, a_buffers, a_numPoses))
    {
        engine::Log::Error(engine::Str("PoseSearchRunner: cannot search ", a_numPoses,
                                       " poses of the native copy with these buffers; nothing scheduled"));
        return {};
    }
    m_path = a_path;
    m_native = std::move(a_native);
    m_bounds = bounds;
    m_query = a_query;
    m_buffers = a_buffers;
    m_numPoses = a_numPoses;
    m_pending = true;
    m_handle = a_jobs.Schedule(Job{this}, a_dependsOn);
    return m_handle;
}

void PoseSearchRunner::Run()
{
    m_result = RunPoseSearch(m_path, *m_native, m_bounds, m_query, m_buffers, m_numPoses);
}

PoseSearchResult PoseSearchRunner::Finish(const MinimaSettings& a_minima, int a_currentPoseId,
                                          bool a_favourCurrentPose, float a_currentPoseFavour, int a_numPoses)
{
    m_handle.Complete();
    if (!m_pending)
    {
        return m_result;
    }
    m_pending = false;
    if (!SameMinimaInputs(m_query, a_minima, a_currentPoseId, a_favourCurrentPose, a_currentPoseFavour) ||
        a_numPoses != m_numPoses)
    {
        m_query.m_minima = a_minima;
        m_query.m_currentPoseId = a_currentPoseId;
        m_query.m_favourCurrentPose = a_favourCurrentPose;
        m_query.m_currentPoseFavour = a_currentPoseFavour;
        m_result = RunPoseSearch(m_path, *m_native, m_bounds, m_query, m_buffers, a_numPoses);
    }
    m_native.reset();
    return m_result;
}

}  // namespace Orvo
