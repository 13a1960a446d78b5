/*
 * Turns the authored indices into the ids stored on the database's poses, then passes that list to
 * Fill for packing.
 */
#include "animation/search/PoseCluster.h"

#include <cstddef>

#include "animation/records/OrvoAnimData.h"
#include "engine/core/Log.h"

namespace Orvo
{

void PoseCluster::Initialize(const OrvoAnimData& a_animData)
{
    std::vector<std::int32_t> poseIds;
    poseIds.reserve(ClusterPoseIds.size());
    for (const std::int32_t id : ClusterPoseIds)
    {
        // With 100 poses, 0 to 99 pass while -1 and 100 are dropped; duplicates stay.
        if (id >= 0 && static_cast<std::size_t>(id) < a_animData.Poses.size())
        {
            // The used pose maps to the listed pose's own id, as the database keeps it.
            poseIds.push_back(a_animData.Poses[static_cast<std::size_t>(id)].PoseId);
        }
    }
    if (poseIds.size() != ClusterPoseIds.size())
    {
        engine::Log::Warning(engine::Str("PoseCluster.Initialize: left out ",
                                         ClusterPoseIds.size() - poseIds.size(), " pose ids outside the ",
                                         a_animData.Poses.size(), "-pose database"));
    }
    // Runs even after drops, so the list may be shorter than authored, or empty.
    Fill(a_animData, poseIds);
}

}  // namespace Orvo
