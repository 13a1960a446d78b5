#pragma once
// PoseMask: an authored asset that thins out the searched poses of one database. A pose takes
// part in the search only when its use count reaches the database's PoseUtilisationLevel.
//
// Ownership: an asset, referenced by its database. Thread: main thread only.

#include <cstdint>
#include <map>
#include <vector>

namespace Orvo
{

class OrvoAnimData;

class PoseMask
{
public:
    const OrvoAnimData* TargetAnimData = nullptr;  // the database the mask was made for (not owned)
    std::vector<std::int32_t> PoseUtilisation;     // use count per database pose
    std::int32_t UsedPoseCount = 0;                // poses with a use count above 0

    // With a database: stores it and gives every one of its poses a use count of 0.
    void Initialize(const OrvoAnimData* a_targetAnim);

    // Sets the use count of every listed pose and counts those above 0 (without resetting the
    // count first, so a second call adds to it). Does nothing without a target database; pairs
    // whose pose index lies outside the database are skipped with one warning line.
    void SetMask(const std::map<std::int32_t, std::int32_t>& a_poseUtilisation);
};

}  // namespace Orvo
