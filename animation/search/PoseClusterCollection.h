#pragma once
// PoseClusterCollection: the pose clusters authored for one required-tag set.
//
// Ownership: an asset; owns its clusters. Thread: main thread, while no job reads a cluster.

#include <vector>

#include "animation/records/ETags.h"
#include "animation/search/PoseCluster.h"

namespace Orvo
{

class OrvoAnimData;

class PoseClusterCollection
{
public:
    ETags Tags = ETags::None;
    std::vector<PoseCluster> Clusters;

    // Packs every cluster from a_animData; nothing without a database.
    void Initialize(const OrvoAnimData* a_animData);
    void DisposeNativeData();
};

}  // namespace Orvo
