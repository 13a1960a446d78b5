#pragma once
// The procedural default database and its skeleton, baked once per test process (in memory, as
// the build's orvo-bake procedural does on disk), for end-to-end tests of the animator.

#include <memory>

#include "animation/records/OrvoAnimData.h"
#include "engine/animation/Skeleton.h"

namespace orvotest
{

struct BakedDefault
{
    std::shared_ptr<Orvo::OrvoAnimData> data;  // null when the bake failed (the test has failed then)
    std::shared_ptr<engine::Skeleton> skeleton;
};

const BakedDefault& BakedDefaultDatabase();

}  // namespace orvotest
