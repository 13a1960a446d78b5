#pragma once
// An obstacle as the vault detector measured it (metres, world space).

#include "animation/gameplay/EVaultType.h"
#include "engine/core/Vec3.h"

namespace OrvoGameplay
{

struct VaultableProfile
{
    float Depth = 0.0f;
    float Rise = 0.0f;
    float Drop = 0.0f;
    EVaultType VaultType = EVaultType::Invalid;
    engine::Vec3 Contact1;
    engine::Vec3 Contact2;
};

}  // namespace OrvoGameplay
