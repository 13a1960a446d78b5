/*
 * Builds the use-count table in two ordered steps: sizing it to the database with zeros, then
 * overwriting the listed entries, which is ignored until a database is set.
 */
#include "animation/records/PoseMask.h"

#include <cstddef>

#include "animation/records/OrvoAnimData.h"
#include "engine/core/Log.h"

namespace Orvo
{

void PoseMask::Initialize(const OrvoAnimData* a_targetAnim)
{
    if (a_targetAnim == nullptr)
    {
        return;
    }
    TargetAnimData = a_targetAnim;
    PoseUtilisation.assign(a_targetAnim->Poses.size(), 0);
}

void PoseMask::SetMask(const std::map<std::int32_t, std::int32_t>& a_poseUtilisation)
{
    if (TargetAnimData == nullptr)
    {
        return;
    }
    int skipped = 0;
    for (const auto& [poseIndex, count] : a_poseUtilisation)
    {
        // With a 10-pose table, keys -1 and 10 are skipped while 0 and 9 are stored; a skipped
        // pair changes neither the table nor UsedPoseCount.
        if (poseIndex < 0 || static_cast<std::size_t>(poseIndex) >= PoseUtilisation.size())
        {
            ++skipped;
            continue;
        }
        PoseUtilisation[static_cast<std::size_t>(poseIndex)] = count;
        if (count > 0)
        {
            ++UsedPoseCount;
        }
    }
    if (skipped > 0)
    {
        engine::Log::Warning(engine::Str("PoseMask.SetMask: skipped ", skipped,
                                         " use counts of poses outside the ", PoseUtilisation.size(),
                                         "-pose database"));
    }
}

}  // namespace Orvo
