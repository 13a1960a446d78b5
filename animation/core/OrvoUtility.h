#pragma once
// Pose helpers shared by the animator and the search.

#include <cstdint>

#include "animation/records/ETags.h"
#include "animation/records/PoseData.h"

namespace Orvo
{

class OrvoUtility
{
public:
    // Copies the matching fields and the joint and trajectory entries element-wise (allocating
    // the target's arrays at the source's lengths only when they are empty). TracksId,
    // PrimaryClipId, FavourTags and UserTags of the target are left unchanged.
    static void CopyPose(const PoseData& a_fromPose, PoseData& a_toPose);

    // Wraps a time into a looping clip of a_length seconds. Exactly a_length stays a_length, and
    // a non-positive length leaves the time unchanged.
    static float WrapAnimationTime(float a_time, float a_length);

    // Number of set bits.
    static std::uint32_t CountFlags(ETags a_tags);
};

}  // namespace Orvo
