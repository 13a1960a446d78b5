/*
 * Chooses which database poses go into one tag set's copy and hands their ids to Fill, which packs
 * them. The mask is checked once per build, then each pose is tested against the tags and, if the
 * mask is usable, by its use count. Ids are gathered in rising order, so used indices follow
 * database order.
 */
#include "animation/search/OrvoNativeAnimData.h"

#include <cstddef>
#include <vector>

#include "animation/records/OrvoAnimData.h"
#include "animation/records/PoseMask.h"
#include "engine/core/Log.h"

namespace Orvo
{
namespace
{

// A mask is only meaningful for the database it was made for; a stale or foreign one would be
// read out of range, so it counts as absent.
const PoseMask* UsableMask(const OrvoAnimData& a_animData)
{
    const PoseMask* mask = a_animData.poseMask.get();
    if (mask == nullptr)
    {
        return nullptr;
    }
    // A mask that names no target is accepted as long as its size matches.
    const bool foreign = mask->TargetAnimData != nullptr && mask->TargetAnimData != &a_animData;
    if (foreign || mask->PoseUtilisation.size() != a_animData.Poses.size())
    {
        engine::Log::Warning(engine::Str("Orvo: pose mask ignored: it holds ", mask->PoseUtilisation.size(),
                                         " use counts for a database of ", a_animData.Poses.size(),
                                         foreign ? " poses and was made for another database" : " poses"));
        return nullptr;
    }
    return mask;
}

bool PassesInclusion(const OrvoAnimData& a_animData, const PoseMask* a_mask, ETags a_tags,
                     std::size_t a_poseIndex)
{
    if (a_animData.Poses[a_poseIndex].Tags != a_tags)
    {
        return false;
    }
    // The index is in range because UsableMask lets through only a mask with one entry per pose.
    return a_mask == nullptr || a_mask->PoseUtilisation[a_poseIndex] >= a_animData.PoseUtilisationLevel;
}

}  // namespace

void OrvoNativeAnimData::Initialize(const OrvoAnimData& a_animData)
{
    const PoseMask* mask = UsableMask(a_animData);
    std::vector<std::int32_t> poseIds;
    for (std::size_t k = 0; k < a_animData.Poses.size(); ++k)
    {
        if (PassesInclusion(a_animData, mask, Tags, k))
        {
            poseIds.push_back(static_cast<std::int32_t>(k));
        }
    }
    Fill(a_animData, poseIds);
}

}  // namespace Orvo
