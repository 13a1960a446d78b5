#pragma once
// Whether the animator corrects its heading toward the trajectory after each pass.

#include <cstdint>

namespace Orvo
{

enum class EAngularErrorWarp : std::int32_t
{
    Off = 0,
    On = 1,
    External = 2,
};

}  // namespace Orvo
