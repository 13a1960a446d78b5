#pragma once
// A lower bound of the total cost of every candidate in a block of used poses, from the block's
// per-value bounds (the smallest and largest value of every packed float over its poses).
//
// A block's values are four sections, each padded with zeros to whole vectors of 8 floats:
//   pose        every float of the pose record
//   pairs       per joint and column the velocity-costing residual less the current position's
//               share, s = V - P / I (velocity costing only)
//   positions   the trajectory record's position floats
//   facings     the trajectory record's facing angles (degrees)
// stored as all low ends, then all high ends, then one margin per pair (the rounding the kernel
// may make in the residual, 8 u (|V| + |P| / I) over the block, u = 2^-24).
//
// For a value x in [lo, hi] and a query value d, |x - d| >= max(0, lo - d, d - hi), and float
// rounding is monotonic, so the kernel's own rounded difference is never below that gap rounded
// the same way; the residual and the facing distance are bounded with explicit margins. The sum
// comes out in another order than the kernel's, so the caller shrinks it by a relative margin
// before comparing it with a computed total (PoseSearch.cpp).
//
// Thread: pure functions of their arguments.

#include <algorithm>
#include <cstdint>

#include <type_traits>

#include "animation/search/kernels/HalfFloat.h"
#include "animation/search/kernels/KernelSupport.h"
#include "animation/search/kernels/WideFloat.h"

namespace Orvo::Kernels
{

inline constexpr int k_boundPad = 8;

constexpr int PadToBoundVector(int a_count)
{
    return (a_count + k_boundPad - 1) / k_boundPad * k_boundPad;
}

// Float offsets of the sections inside one block's values (see above).
struct BoundLayout
{
    int m_poseFloats = 0;
    int m_pairs = 0;
    int m_positions = 0;
    int m_facings = 0;

    constexpr int PoseOffset() const { return 0; }
    constexpr int PairOffset() const { return PadToBoundVector(m_poseFloats); }
    constexpr int PositionOffset() const { return PairOffset() + PadToBoundVector(m_pairs); }
    constexpr int FacingOffset() const { return PositionOffset() + PadToBoundVector(m_positions); }
    // Floats of one end (all low or all high values).
    constexpr int EndFloats() const { return FacingOffset() + PadToBoundVector(m_facings); }
    constexpr int HighOffset() const { return EndFloats(); }
    constexpr int MarginOffset() const { return 2 * EndFloats(); }
    constexpr int Stride() const { return MarginOffset() + PadToBoundVector(m_pairs); }

};

// The query side, laid out like one end of a block; lanes past a section's count are zero in
// every array, so they add nothing.
struct BoundQuery
{
    static constexpr int k_maxFloats = 56 + 24 + 40 + 16;

    alignas(64) float m_desired[k_maxFloats] = {};  // pose floats, P'/I per pair, trajectory
    alignas(64) float m_weights[k_maxFloats] = {};  // per float: a_j, b_j, c; b_j R; Wp; Wf
    alignas(64) float m_pairMargin[24] = {};        // 8 u |P'| / I per pair
    bool m_usePairs = false;                        // velocity costing with the bounds' interval
};

namespace Detail
{

template <class TWide>
ORVO_KERNEL_INLINE TWide Gap(TWide a_low, TWide a_high, TWide a_value)
{
    // The x86 rule returns the second operand for a NaN, so a NaN anywhere gives a gap of 0,
    // which only weakens the bound.
    return Max(Max(a_low - a_value, a_value - a_high), TWide::Zero());
}

// The least circular distance (degrees) from 0 to any difference in [a_low, a_high], less a
// margin for the kernel's own folding: the distance of the range's middle to the nearest whole
// turn less half the range's width (exact for a range under a turn wide; a wider one gives 0).
template <class TWide>
ORVO_KERNEL_INLINE TWide FacingGap(TWide a_low, TWide a_high)
{
    const TWide turn = TWide::Set(360.0f);
    const TWide middle = (a_low + a_high) * TWide::Set(0.5f);
    const TWide nearest = Floor(middle * TWide::Set(1.0f / 360.0f) + TWide::Set(0.5f)) * turn;
    const TWide gap = Abs(middle - nearest) - (a_high - a_low) * TWide::Set(0.5f);
    // The kernel folds with 1/360 rounded to a float and rounds on the way: well under a
    // millionth of the difference plus a few units in the last place of 360; the middle and the
    // nearest turn here round alike.
    const TWide margin = TWide::Set(8e-6f) * (turn + Max(Abs(a_low), Abs(a_high)));
    return Max(gap - margin, TWide::Zero());
}

// k_width halves widened to floats (exact on every path).
template <class TWide>
ORVO_KERNEL_INLINE TWide LoadHalves(const std::uint16_t* a_source)
{
#if defined(__AVX2__) && defined(__F16C__)
    if constexpr (std::is_same_v<TWide, Simd::FloatAvx2>)
    {
        return {_mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a_source)))};
    }
    else
#endif
    {
        alignas(64) float lanes[TWide::k_width];
        for (int lane = 0; lane < TWide::k_width; ++lane)
        {
            lanes[lane] = HalfToFloat(a_source[lane]);
        }
        return TWide::Load(lanes);
    }
}

template <class TWide>
ORVO_KERNEL_INLINE float LaneSum(TWide a_value)
{
    alignas(64) float lanes[TWide::k_width];
    Store(lanes, a_value);
    float sum = 0.0f;
    for (int lane = 0; lane < TWide::k_width; ++lane)
    {
        sum += lanes[lane];
    }
    return sum;
}

}  // namespace Detail

// The bound of the block's pose plus trajectory cost, before favours; NaN when a value or the
// query makes one undefined (the caller then treats the block as unbounded).
template <class TWide = Simd::FloatNative>
float BlockLowerBound(const BoundLayout& a_layout, const BoundQuery& a_query, const float* a_block)
{
    constexpr int k_width = TWide::k_width;
    const float* low = a_block;
    const float* high = a_block + a_layout.HighOffset();
    TWide sum = TWide::Zero();
    const auto gapSquares = [&](int a_begin, int a_end)
    {
        for (int f = a_begin; f < a_end; f += k_width)
        {
            const TWide gap = Detail::Gap(TWide::Load(low + f), TWide::Load(high + f), TWide::Load(a_query.m_desired + f));
            sum = sum + TWide::Load(a_query.m_weights + f) * (gap * gap);
        }
    };
    gapSquares(a_layout.PoseOffset(), a_layout.PoseOffset() + PadToBoundVector(a_layout.m_poseFloats));
    if (a_query.m_usePairs)
    {
        // Residual r = s + P'/I lies in [lo + P'/I, hi + P'/I]; its gap to 0, less the margins.
        const int begin = a_layout.PairOffset();
        const float* margin = a_block + a_layout.MarginOffset();
        for (int p = 0; p < PadToBoundVector(a_layout.m_pairs); p += k_width)
        {
            const TWide shift = TWide::Load(a_query.m_desired + begin + p);
            const TWide gap = Detail::Gap(TWide::Load(low + begin + p) + shift, TWide::Load(high + begin + p) + shift,
                                          TWide::Zero());
            const TWide slack = TWide::Load(margin + p) + TWide::Load(a_query.m_pairMargin + p);
            const TWide kept = Max(gap - slack, TWide::Zero());
            sum = sum + TWide::Load(a_query.m_weights + begin + p) * (kept * kept);
        }
    }
    gapSquares(a_layout.PositionOffset(),
               a_layout.PositionOffset() + PadToBoundVector(a_layout.m_positions));
    for (int f = a_layout.FacingOffset(); f < a_layout.FacingOffset() + PadToBoundVector(a_layout.m_facings);
         f += k_width)
    {
        const TWide desired = TWide::Load(a_query.m_desired + f);
        const TWide gap = Detail::FacingGap(TWide::Load(low + f) - desired, TWide::Load(high + f) - desired);
        sum = sum + TWide::Load(a_query.m_weights + f) * gap;
    }
    return Detail::LaneSum(sum);
}

// Children of one parent block are also stored child-minor, so that one pass bounds them all with
// the children in the lanes: row r of child c at r * k_boundChildren + c. They are stored as halves
// (HalfFloat.h) rounded outward, so they bound what the floats bound, a little looser, at half the
// bytes read; absent children hold zeros, and their bounds are to be ignored.
inline constexpr int k_boundChildren = 16;

// Which floats of one end of the block layout the child rows hold, section by section (pose,
// pairs, positions, facings): the low ends of the rows, then their high ends in the same order.
// Padding is left out, and so are floats that hold one value over the whole copy (their share is
// the same in every bound, and the caller adds it once). A pair row's ends are widened by the
// block's residual margin, so no margin rows are needed.
struct ChildRowMap
{
    static constexpr int k_sections = 4;

    int m_count[k_sections] = {};
    std::uint8_t m_float[BoundQuery::k_maxFloats] = {};

    constexpr int EndRows() const { return m_count[0] + m_count[1] + m_count[2] + m_count[3]; }
    // Rounded up to an even count: a parent's 16 children fill whole 64-byte lines.
    constexpr int Rows() const { return (2 * EndRows() + 1) / 2 * 2; }
};

// The bounds of a parent's k_boundChildren children at once (as BlockLowerBound for each, less
// the floats a_rows leaves out) into a_out[0 ... k_boundChildren). A weight of exactly 0 skips its
// row, which only weakens a bound.
template <class TWide = Simd::FloatNative>
void ChildLowerBounds(const BoundLayout& a_layout, const ChildRowMap& a_rows, const BoundQuery& a_query,
                      const std::uint16_t* a_children, float* a_out)
{
    constexpr int k_width = TWide::k_width;
    constexpr int k_vectors = k_boundChildren / k_width;
    static_assert(k_vectors * k_width == k_boundChildren);
    const std::uint16_t* low = a_children;
    const std::uint16_t* high = a_children + a_rows.EndRows() * k_boundChildren;
    TWide sum[k_vectors];
    for (int v = 0; v < k_vectors; ++v)
    {
        sum[v] = TWide::Zero();
    }
    const auto lanes = [&](const std::uint16_t* a_values, int a_row, int a_vector)
    { return Detail::LoadHalves<TWide>(a_values + a_row * k_boundChildren + a_vector * k_width); };
    int row = 0;
    const auto gapSquares = [&](int a_count)
    {
        for (const int end = row + a_count; row < end; ++row)
        {
            const int f = a_rows.m_float[row];
            if (a_query.m_weights[f] == 0.0f)
            {
                continue;
            }
            const TWide desired = TWide::Set(a_query.m_desired[f]);
            const TWide weight = TWide::Set(a_query.m_weights[f]);
            for (int v = 0; v < k_vectors; ++v)
            {
                const TWide gap = Detail::Gap(lanes(low, row, v), lanes(high, row, v), desired);
                sum[v] = sum[v] + weight * (gap * gap);
            }
        }
    };
    gapSquares(a_rows.m_count[0]);
    if (a_query.m_usePairs)
    {
        for (const int end = row + a_rows.m_count[1]; row < end; ++row)
        {
            const int f = a_rows.m_float[row];
            if (a_query.m_weights[f] == 0.0f)
            {
                continue;
            }
            const TWide shift = TWide::Set(a_query.m_desired[f]);
            const TWide querySlack = TWide::Set(a_query.m_pairMargin[f - a_layout.PairOffset()]);
            const TWide weight = TWide::Set(a_query.m_weights[f]);
            for (int v = 0; v < k_vectors; ++v)
            {
                const TWide gap = Detail::Gap(lanes(low, row, v) + shift, lanes(high, row, v) + shift, TWide::Zero());
                const TWide kept = Max(gap - querySlack, TWide::Zero());
                sum[v] = sum[v] + weight * (kept * kept);
            }
        }
    }
    else
    {
        row += a_rows.m_count[1];
    }
    gapSquares(a_rows.m_count[2]);
    for (const int end = row + a_rows.m_count[3]; row < end; ++row)
    {
        const int f = a_rows.m_float[row];
        if (a_query.m_weights[f] == 0.0f)
        {
            continue;
        }
        const TWide desired = TWide::Set(a_query.m_desired[f]);
        const TWide weight = TWide::Set(a_query.m_weights[f]);
        for (int v = 0; v < k_vectors; ++v)
        {
            sum[v] = sum[v] + weight * Detail::FacingGap(lanes(low, row, v) - desired, lanes(high, row, v) - desired);
        }
    }
    for (int v = 0; v < k_vectors; ++v)
    {
        Store(a_out + v * k_width, sum[v]);
    }
}

}  // namespace Orvo::Kernels
