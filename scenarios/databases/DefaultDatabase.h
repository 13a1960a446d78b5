#pragma once
// The built-in procedural default database and its skeleton, baked in memory once per process (as
// `orvo-bake procedural` does on disk), for end-to-end tests and tools that must not depend on a
// file the build wrote.

#include <memory>

#include "animation/records/OrvoAnimData.h"
#include "engine/animation/Skeleton.h"

namespace scenarios
{

struct DefaultDatabase
{
    std::shared_ptr<Orvo::OrvoAnimData> data;  // null when the bake failed (one error line says why)
    std::shared_ptr<engine::Skeleton> skeleton;
};

// Thread-safe; the first call bakes (about a second in a debug build), later calls share it.
const DefaultDatabase& BakedDefaultDatabase();

}  // namespace scenarios
