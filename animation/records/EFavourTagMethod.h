#pragma once
// When the search multiplies a pose's total cost by the animator's favour multiplier.

#include <cstdint>

namespace Orvo
{

enum class EFavourTagMethod : std::int32_t
{
    Exclusive = 0,  // the pose's favour tags contain every favoured bit
    Inclusive = 1,  // they share at least one bit
    Stacking = 2,   // multiplier to the power of the number of shared bits
};

}  // namespace Orvo
