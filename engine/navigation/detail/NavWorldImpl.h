#pragma once
// The crowd behind a NavWorld. Included only by engine/navigation sources, which include the
// Detour headers themselves.

#include <vector>

#include "engine/navigation/NavWorld.h"

class dtCrowd;

namespace engine
{

struct NavWorld::Impl
{
    dtCrowd* crowd = nullptr;
    // Scratch for straight paths: x, y, z per corner.
    std::vector<float> straight;

    ~Impl();
};

}  // namespace engine
