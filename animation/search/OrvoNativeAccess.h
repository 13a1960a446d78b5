#pragma once
// The few facts the animator core reads from a native search copy, kept behind functions so
// the core does not depend on the packed layout.

#include "animation/records/ETags.h"

namespace Orvo
{

class OrvoNativeAnimData;

// Number of used poses (the length of its used-pose list); 0 for null.
int NativeUsedPoseCount(const OrvoNativeAnimData* a_data);
// Database pose id of used index a_usedIndex (which must be below the used count).
int NativeUsedPoseId(const OrvoNativeAnimData& a_data, int a_usedIndex);
// Number of 64-pose batches; 0 for null.
int NativeMinimaBatchCount(const OrvoNativeAnimData* a_data);
// Whether the copy was built for a supported joint count and trajectory length; false for null.
bool NativeIsSearchable(const OrvoNativeAnimData* a_data);

}  // namespace Orvo
