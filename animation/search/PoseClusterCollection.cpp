/*
 * Forwards packing and disposal to each cluster in stored order.
 */
#include "animation/search/PoseClusterCollection.h"

namespace Orvo
{

void PoseClusterCollection::Initialize(const OrvoAnimData* a_animData)
{
    // Returning here leaves the clusters as they were, including anything packed earlier.
    if (a_animData == nullptr)
    {
        return;
    }
    for (PoseCluster& cluster : Clusters)
    {
        cluster.Initialize(*a_animData);
    }
}

void PoseClusterCollection::DisposeNativeData()
{
    for (PoseCluster& cluster : Clusters)
    {
        cluster.DisposeNativeData();
    }
}

}  // namespace Orvo
