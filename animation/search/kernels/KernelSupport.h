#pragma once
// Small helpers shared by the cost and minima kernels.

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

// Per-record kernel steps run eight times per output vector; compilers at -O2 would rather call
// them, which costs more than the step itself.
#if defined(__GNUC__) || defined(__clang__)
#define ORVO_KERNEL_INLINE inline __attribute__((always_inline))
#else
#define ORVO_KERNEL_INLINE inline
#endif

namespace Orvo::Kernels
{

namespace Detail
{
template <class TFunction, int... TIndex>
ORVO_KERNEL_INLINE void UnrolledSteps(TFunction& a_function, std::integer_sequence<int, TIndex...>)
{
    (a_function(std::integral_constant<int, TIndex>{}), ...);
}
}  // namespace Detail

// Calls a_function(std::integral_constant<int, i>) for i = 0 ... TCount - 1. The kernels walk a
// record's vectors through it so that every step is unrolled and can branch on i at compile
// time (which lanes are facing angles, which vector is the record's partial last one).
template <int TCount, class TFunction>
ORVO_KERNEL_INLINE void Unrolled(TFunction&& a_function)
{
    Detail::UnrolledSteps(a_function, std::make_integer_sequence<int, TCount>{});
}

// A lane mask from per-lane flags (non-zero = on); a_flags holds TWide::k_width entries.
template <class TWide>
ORVO_KERNEL_INLINE typename TWide::Mask MaskFromFlags(const float* a_flags)
{
    return CmpGt(TWide::Load(a_flags), TWide::Set(0.5f));
}

// The end of the records that whole-vector groups of a_width records may cover: each record is
// read as a_vectors vectors of a_width floats, up to one vector past its a_floats, so the last
// records of the buffer go through the one-lane path instead of reading beyond it.
inline int VectorGroupEnd(std::size_t a_recordCount, int a_floats, int a_vectors, int a_width, int a_end)
{
    const std::ptrdiff_t totalFloats = static_cast<std::ptrdiff_t>(a_recordCount) * a_floats;
    const std::ptrdiff_t readFloats = static_cast<std::ptrdiff_t>(a_vectors) * a_width;
    const std::ptrdiff_t safeRecords =
        totalFloats < readFloats ? 0 : (totalFloats - readFloats) / a_floats + 1;
    return static_cast<int>(std::min<std::ptrdiff_t>(a_end, safeRecords));
}

}  // namespace Orvo::Kernels
