#pragma once
// PoseCluster: an authored subset of a database's poses packed like a native copy (same buffer
// members as OrvoNativeAnimData, see PackedPoseSet). Nothing in the runtime builds or searches
// clusters; they are offered to users of the search.
//
// Ownership: part of its PoseClusterCollection. Thread: main thread, while no job reads it.

#include <cstdint>
#include <vector>

#include "animation/search/PackedPoseSet.h"

namespace Orvo
{

class OrvoAnimData;

class PoseCluster : public PackedPoseSet
{
public:
    std::vector<std::int32_t> ClusterPoseIds;  // authored: database pose indices, in used order

    // Packs every listed pose in list order, without the inclusion test. Ids outside the
    // database cannot be packed: they are left out with one warning line.
    void Initialize(const OrvoAnimData& a_animData);
    void DisposeNativeData() { DisposeAll(); }
};

}  // namespace Orvo
