#pragma once
// What happens to the trajectory generator around an event.

#include <cstdint>

namespace Orvo
{

enum class EPostEventTrajectoryMode : std::int32_t
{
    Reset = 0,
    Maintain = 1,
    InheritEvent = 2,
    Pause = 3,
};

}  // namespace Orvo
