#pragma once
// One database pose: one sampled instant of one animation. Local vectors (joints, LocalVelocity,
// trajectory) are relative to the character's root at that pose. The arrays are owned values:
// copying a PoseData copies them (the animator relies on that for the poses it keeps and
// overwrites, such as its current interpolated pose).

#include <cstdint>
#include <vector>

#include "animation/records/EGenericTags.h"
#include "animation/records/EOrvoAnimtype.h"
#include "animation/records/ETags.h"
#include "animation/records/EUserTags.h"
#include "animation/records/JointData.h"
#include "animation/records/TrajectoryPoint.h"
#include "engine/core/Vec3.h"

namespace Orvo
{

struct PoseData
{
    std::int32_t PoseId = 0;                  // index in OrvoAnimData::Poses
    std::int32_t AnimId = 0;                  // index in the record array of AnimType
    std::int32_t TracksId = -1;               // foot-step track id; negative when there is none
    std::int32_t PrimaryClipId = 0;           // index in OrvoAnimData::Clips standing for the animation
    float Time = 0.0f;                        // seconds within the animation
    std::int32_t NextPoseId = -1;             // one PoseInterval later; valid in a built database
    std::int32_t LastPoseId = -1;             // one PoseInterval earlier; valid in a built database
    float Favour = 1.0f;                      // total-cost multiplier; below 1 favours the pose
    engine::Vec3 LocalVelocity;               // root velocity, root frame, m/s
    std::vector<JointData> JointsData;        // one per MatchBones entry
    std::vector<TrajectoryPoint> Trajectory;  // one per PosePredictionTimes entry
    ETags Tags = ETags::None;                 // required-tag set
    ETags FavourTags = ETags::None;
    EGenericTags GenericTags = EGenericTags::None;
    EUserTags UserTags = EUserTags::None;
    EOrvoAnimtype AnimType = EOrvoAnimtype::Clip;

    PoseData() = default;

    // AnimId and PrimaryClipId both take a_clipId; the arrays are zeroed; next/last are -1.
    PoseData(int a_poseId, int a_clipId, int a_tracksId, float a_time, engine::Vec3 a_localVelocity,
             int a_jointCount, int a_trajCount, float a_favour, ETags a_tags, ETags a_favourTags,
             EGenericTags a_genericTags, EUserTags a_userTags, EOrvoAnimtype a_animType)
        : PoseId(a_poseId),
          AnimId(a_clipId),
          TracksId(a_tracksId),
          PrimaryClipId(a_clipId),
          Time(a_time),
          Favour(a_favour),
          LocalVelocity(a_localVelocity),
          JointsData(a_jointCount > 0 ? static_cast<std::size_t>(a_jointCount) : 0u),
          Trajectory(a_trajCount > 0 ? static_cast<std::size_t>(a_trajCount) : 0u),
          Tags(a_tags),
          FavourTags(a_favourTags),
          GenericTags(a_genericTags),
          UserTags(a_userTags),
          AnimType(a_animType)
    {
    }

    // Deep copy (the arrays are values).
    PoseData(const PoseData&) = default;
    PoseData(PoseData&&) = default;
    PoseData& operator=(const PoseData&) = default;
    PoseData& operator=(PoseData&&) = default;
    bool operator==(const PoseData&) const = default;
};

}  // namespace Orvo
