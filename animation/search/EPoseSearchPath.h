#pragma once
// How an animator runs its pose search (see PoseSearch.h). Every path chooses the same pose.

#include <cstdint>

namespace Orvo
{

enum class EPoseSearchPath : std::int32_t
{
    Batches = 0,  // pose, trajectory and minima batch jobs of 64 poses (the default)
    OneJob = 1,   // the same full scan as one job per search
    Pruned = 2,   // an exact search that skips blocks by their cost bounds, as one job
    Fused = 3,    // the full scan of a frame's searches of one copy, several queries per pass and job
};

}  // namespace Orvo
