#pragma once
// OrvoNativeAnimData: the packed native copy of a database for one required-tag set, the form
// the search jobs read (see PackedPoseSet for the buffers and their layout).
//
// It holds the poses whose Tags equal its own Tags exactly and, when the database has a pose
// mask, whose use count reaches the database's PoseUtilisationLevel. The database asset keeps one
// copy per distinct tag set and reference-counts them for its animators.
//
// Ownership: owned by its database asset (shared with the animators that search it).
// Thread: Initialize and DisposeAll on the main thread, while no job reads the copy.

#include "animation/records/ETags.h"
#include "animation/search/PackedPoseSet.h"

namespace Orvo
{

class OrvoAnimData;

class OrvoNativeAnimData : public PackedPoseSet
{
public:
    ETags Tags = ETags::None;

    // Stores the tag set; creates nothing else.
    explicit OrvoNativeAnimData(ETags a_tags) : Tags(a_tags) {}

    // Builds every buffer from the poses of a_animData that pass the inclusion test, in pose
    // order. A pose mask that was not made for this database (another target, or not one entry
    // per pose) is ignored with one warning line.
    void Initialize(const OrvoAnimData& a_animData);
};

}  // namespace Orvo
