#pragma once
// Small compile-time helpers shared by the cost and minima kernels.

#include <type_traits>
#include <utility>

namespace Orvo::Kernels
{

// Calls a_function(std::integral_constant<int, i>) for i = 0 ... TCount - 1. The kernels walk a
// record's vectors through it so that every step is unrolled and can branch on i at compile
// time (which lanes are facing angles, which vector is the record's partial last one).
template <int TCount, class TFunction>
inline void Unrolled(TFunction&& a_function)
{
    [&]<int... TIndex>(std::integer_sequence<int, TIndex...>)
    {
        (a_function(std::integral_constant<int, TIndex>{}), ...);
    }
    (std::make_integer_sequence<int, TCount>{});
}

// A lane mask from per-lane flags (non-zero = on); a_flags holds TWide::k_width entries.
template <class TWide>
inline typename TWide::Mask MaskFromFlags(const float* a_flags)
{
    return CmpGt(TWide::Load(a_flags), TWide::Set(0.5f));
}

}  // namespace Orvo::Kernels
