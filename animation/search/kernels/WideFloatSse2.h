/*
 * Puts four 32-bit lanes of an SSE register behind value types that kernel templates use in place
 * of intrinsics. Values come in through Load, Set, Ramp or Gather and go out through Store;
 * comparisons turn them into masks for Select, KeepLanes and AndNot. Where SSE2 lacks an
 * instruction, as for blending, rounding, bit counts and gathers, the result is built from several
 * simpler ones.
 */
#pragma once
// Four-lane wide floats on SSE2, the x86-64 baseline. Same operations and lane semantics as
// WideFloatScalar.h.

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstdint>

namespace Orvo::Simd
{

// Kept as a float register for integer comparisons too, so one mask type can select both float and
// integer lanes.
struct MaskSse2
{
    __m128 m_value;
};

struct IntSse2
{
    static constexpr int k_width = 4;

    __m128i m_value;

    // The unaligned load accepts any int32 address, but all four values must be readable.
    static IntSse2 Load(const std::int32_t* a_source)
    {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(a_source))};
    }
    static IntSse2 Set(std::int32_t a_value) { return {_mm_set1_epi32(a_value)}; }
    static IntSse2 Ramp(std::int32_t a_start)
    {
        return {_mm_add_epi32(_mm_set1_epi32(a_start), _mm_setr_epi32(0, 1, 2, 3))};
    }
};

struct FloatSse2
{
    static constexpr int k_width = 4;
    static constexpr const char* k_name = "sse2";
    using Int = IntSse2;
    using Mask = MaskSse2;

    __m128 m_value;

    static FloatSse2 Load(const float* a_source) { return {_mm_loadu_ps(a_source)}; }
    static FloatSse2 Set(float a_value) { return {_mm_set1_ps(a_value)}; }
    static FloatSse2 Zero() { return {_mm_setzero_ps()}; }
};

inline FloatSse2 operator+(FloatSse2 a_l, FloatSse2 a_r)
{
    return {_mm_add_ps(a_l.m_value, a_r.m_value)};
}
inline FloatSse2 operator-(FloatSse2 a_l, FloatSse2 a_r)
{
    return {_mm_sub_ps(a_l.m_value, a_r.m_value)};
}
inline FloatSse2 operator*(FloatSse2 a_l, FloatSse2 a_r)
{
    return {_mm_mul_ps(a_l.m_value, a_r.m_value)};
}
inline FloatSse2 operator/(FloatSse2 a_l, FloatSse2 a_r)
{
    return {_mm_div_ps(a_l.m_value, a_r.m_value)};
}

inline void Store(float* a_target, FloatSse2 a_value)
{
    _mm_storeu_ps(a_target, a_value.m_value);
}
inline void Store(std::int32_t* a_target, IntSse2 a_value)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a_target), a_value.m_value);
}

// minps returns its second operand when either one is NaN, so the argument order matters: Min(NaN,
// 2) is 2 and Min(2, NaN) is NaN.
inline FloatSse2 Min(FloatSse2 a_l, FloatSse2 a_r)
{
    return {_mm_min_ps(a_l.m_value, a_r.m_value)};
}
inline FloatSse2 Max(FloatSse2 a_l, FloatSse2 a_r)
{
    return {_mm_max_ps(a_l.m_value, a_r.m_value)};
}

// Clearing the sign bit alone turns -0 into +0 and leaves a NaN a NaN.
inline FloatSse2 Abs(FloatSse2 a_value)
{
    return {_mm_and_ps(a_value.m_value, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)))};
}

// SSE2 has no rounding instruction: truncate, step down where truncation went up, and keep the
// input where it is already integral (|x| >= 2^23, beyond the int range too) or not a number.
inline FloatSse2 Floor(FloatSse2 a_value)
{
    const __m128 x = a_value.m_value;
    // Rounds toward zero. NaN and values outside the int range convert to -2147483648, a wrong
    // result that the final blend replaces with x.
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    // The mask ANDed with 1.0f subtracts 1 only where truncation went up: -2.5 truncates to -2,
    // which is greater, and ends as -3; 2.5 stays at 2.
    const __m128 stepDown = _mm_and_ps(_mm_cmpgt_ps(truncated, x), _mm_set1_ps(1.0f));
    const __m128 signBit = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)));
    // Carrying the sign over keeps floor(-0) = -0; every other negative result has it already.
    const __m128 floored = _mm_or_ps(_mm_sub_ps(truncated, stepDown), _mm_and_ps(x, signBit));
    // With the sign removed, one comparison covers large negative inputs as well.
    const __m128 magnitude = _mm_andnot_ps(signBit, x);
    // False for NaN, which is how a NaN input reaches the output unchanged.
    const __m128 small = _mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f));
    return {_mm_or_ps(_mm_and_ps(small, floored), _mm_andnot_ps(small, x))};
}

inline MaskSse2 CmpLt(FloatSse2 a_l, FloatSse2 a_r)
{
    return {_mm_cmplt_ps(a_l.m_value, a_r.m_value)};
}
inline MaskSse2 CmpGt(FloatSse2 a_l, FloatSse2 a_r)
{
    return {_mm_cmpgt_ps(a_l.m_value, a_r.m_value)};
}
inline MaskSse2 CmpEq(IntSse2 a_l, IntSse2 a_r)
{
    return {_mm_castsi128_ps(_mm_cmpeq_epi32(a_l.m_value, a_r.m_value))};
}
inline MaskSse2 AndNot(MaskSse2 a_l, MaskSse2 a_r)
{
    return {_mm_andnot_ps(a_l.m_value, a_r.m_value)};
}

// Takes a_true's bits where the mask is set and a_false's elsewhere, which picks whole lanes only
// if each mask lane is all ones or all zeros.
inline FloatSse2 Select(MaskSse2 a_mask, FloatSse2 a_true, FloatSse2 a_false)
{
    return {_mm_or_ps(_mm_and_ps(a_mask.m_value, a_true.m_value),
                      _mm_andnot_ps(a_mask.m_value, a_false.m_value))};
}
inline IntSse2 Select(MaskSse2 a_mask, IntSse2 a_true, IntSse2 a_false)
{
    // The cast reinterprets the bits without converting them, so the mask stays intact.
    const __m128i mask = _mm_castps_si128(a_mask.m_value);
    return {_mm_or_si128(_mm_and_si128(mask, a_true.m_value), _mm_andnot_si128(mask, a_false.m_value))};
}
inline FloatSse2 KeepLanes(MaskSse2 a_mask, FloatSse2 a_value)
{
    return {_mm_and_ps(a_mask.m_value, a_value.m_value)};
}

inline IntSse2 operator&(IntSse2 a_l, IntSse2 a_r)
{
    return {_mm_and_si128(a_l.m_value, a_r.m_value)};
}
inline IntSse2 operator+(IntSse2 a_l, IntSse2 a_r)
{
    return {_mm_add_epi32(a_l.m_value, a_r.m_value)};
}
inline IntSse2 AndNot(IntSse2 a_l, IntSse2 a_r)
{
    return {_mm_andnot_si128(a_l.m_value, a_r.m_value)};
}

// Bit-sliced population count per 32-bit lane (no vector popcount before AVX-512).
inline IntSse2 PopCount(IntSse2 a_value)
{
    __m128i x = a_value.m_value;
    // Each 2-bit field becomes its own bit count by subtracting its high bit: 3 - 1 = 2, 2 - 1 =
    // 1.
    x = _mm_sub_epi32(x, _mm_and_si128(_mm_srli_epi32(x, 1), _mm_set1_epi32(0x55555555)));
    // Neighbouring pairs add up to 4-bit fields holding 0 to 4.
    x = _mm_add_epi32(_mm_and_si128(x, _mm_set1_epi32(0x33333333)),
                      _mm_and_si128(_mm_srli_epi32(x, 2), _mm_set1_epi32(0x33333333)));
    // Masking can wait until after the add because a sum of at most 8 still fits in four bits;
    // each byte then holds its own count.
    x = _mm_and_si128(_mm_add_epi32(x, _mm_srli_epi32(x, 4)), _mm_set1_epi32(0x0f0f0f0f));
    // The two shifted adds gather all four byte counts in the lowest byte and leave partial sums
    // above it. For all ones, 0x08080808 becomes 0x08101010, then 0x08101820.
    x = _mm_add_epi32(x, _mm_srli_epi32(x, 8));
    x = _mm_add_epi32(x, _mm_srli_epi32(x, 16));
    // Six bits are enough for the maximum of 32 and drop the partial sums: 0x08101820 leaves 0x20.
    return {_mm_and_si128(x, _mm_set1_epi32(0x3f))};
}

inline FloatSse2 Gather(const float* a_base, IntSse2 a_index)
{
    // The aligned store below needs a 16-byte boundary.
    alignas(16) std::int32_t index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), a_index.m_value);
    // Four scalar loads, lane 0 first; each index must be valid, even in lanes masked out later.
    return {_mm_setr_ps(a_base[index[0]], a_base[index[1]], a_base[index[2]], a_base[index[3]])};
}
inline FloatSse2 Lookup(const float* a_table, IntSse2 a_index)
{
    return Gather(a_table, a_index);
}

inline FloatSse2 SwapHalves(FloatSse2 a_value)
{
    // _MM_SHUFFLE names the highest lane first, so this reads lanes 2, 3, 0, 1 and gives (c, d, a,
    // b).
    return {_mm_shuffle_ps(a_value.m_value, a_value.m_value, _MM_SHUFFLE(1, 0, 3, 2))};
}

// Sums of neighbouring lanes: (a0 + a1, a2 + a3, b0 + b1, b2 + b3); SSE2 has no horizontal add.
inline FloatSse2 PairSums(FloatSse2 a_l, FloatSse2 a_r)
{
    // The first shuffle collects the even lanes (a0, a2, b0, b2), the second the odd ones (a1, a3,
    // b1, b3).
    return {_mm_add_ps(_mm_shuffle_ps(a_l.m_value, a_r.m_value, _MM_SHUFFLE(2, 0, 2, 0)),
                       _mm_shuffle_ps(a_l.m_value, a_r.m_value, _MM_SHUFFLE(3, 1, 3, 1)))};
}

}  // namespace Orvo::Simd

#endif
