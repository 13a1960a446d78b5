#pragma once
// Small helpers shared by the cost and minima kernels.

#include <algorithm>
#include <array>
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

// Lane k of result s is the sum of the lanes of a_row(k)[s], for the k_width rows of a group
// and TSets independent sets of rows. Each row is folded in by pairwise sums as soon as it is
// made, so a group holds a few partial vectors per set instead of all its rows at once (which
// would not fit the registers beside a kernel's own). The tree is ((x0 + x1) + (x2 + x3)) per
// four lanes, then the two halves of eight added. Widths 1, 4 and 8; the vector paths supply
// PairSums and, with 8 lanes, CombineHalves.
template <class TWide, int TSets, class TRowFunction>
ORVO_KERNEL_INLINE std::array<TWide, TSets> StreamedTransposeSums(TRowFunction&& a_row)
{
    using Sets = std::array<TWide, TSets>;
    constexpr int k_width = TWide::k_width;
    static_assert(k_width == 1 || k_width == 4 || k_width == 8);
    if constexpr (k_width == 1)
    {
        return a_row(std::integral_constant<int, 0>{});
    }
    else
    {
        const auto pairSums = [](const Sets& a_l, const Sets& a_r)
        {
            Sets sums;
            for (int set = 0; set < TSets; ++set)
            {
                sums[static_cast<std::size_t>(set)] =
                    PairSums(a_l[static_cast<std::size_t>(set)], a_r[static_cast<std::size_t>(set)]);
            }
            return sums;
        };
        const auto quad = [&](auto a_first)
        {
            constexpr int first = a_first;
            const Sets low = pairSums(a_row(std::integral_constant<int, first>{}),
                                      a_row(std::integral_constant<int, first + 1>{}));
            const Sets high = pairSums(a_row(std::integral_constant<int, first + 2>{}),
                                       a_row(std::integral_constant<int, first + 3>{}));
            return pairSums(low, high);
        };
        if constexpr (k_width == 4)
        {
            return quad(std::integral_constant<int, 0>{});
        }
        else
        {
            const Sets low = quad(std::integral_constant<int, 0>{});
            const Sets high = quad(std::integral_constant<int, 4>{});
            Sets sums;
            for (int set = 0; set < TSets; ++set)
            {
                sums[static_cast<std::size_t>(set)] =
                    CombineHalves(low[static_cast<std::size_t>(set)], high[static_cast<std::size_t>(set)]);
            }
            return sums;
        }
    }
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
