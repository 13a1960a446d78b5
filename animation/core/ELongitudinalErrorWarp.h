#pragma once
// How the longitudinal trajectory error is corrected.

#include <cstdint>

namespace Orvo
{

enum class ELongitudinalErrorWarp : std::int32_t
{
    None = 0,
    Speed = 1,
    Stride = 2,
};

}  // namespace Orvo
