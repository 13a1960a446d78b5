#pragma once
// Eight-lane wide floats on AVX2. Same operations and lane semantics as WideFloatScalar.h.
//
// Eight lanes suit the packed records best: the flat kernels walk a record eight floats at a
// time, and the minima scan compares eight candidates per step.

#if defined(__AVX2__)

#include <immintrin.h>

#include <cstdint>

namespace Orvo::Simd
{

struct MaskAvx2
{
    __m256 m_value;
};

struct IntAvx2
{
    static constexpr int k_width = 8;

    __m256i m_value;

    static IntAvx2 Load(const std::int32_t* a_source)
    {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a_source))};
    }
    static IntAvx2 Set(std::int32_t a_value) { return {_mm256_set1_epi32(a_value)}; }
    static IntAvx2 Ramp(std::int32_t a_start)
    {
        return {_mm256_add_epi32(_mm256_set1_epi32(a_start), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))};
    }
};

struct FloatAvx2
{
    static constexpr int k_width = 8;
    static constexpr const char* k_name = "avx2";
    using Int = IntAvx2;
    using Mask = MaskAvx2;

    __m256 m_value;

    static FloatAvx2 Load(const float* a_source) { return {_mm256_loadu_ps(a_source)}; }
    static FloatAvx2 Set(float a_value) { return {_mm256_set1_ps(a_value)}; }
    static FloatAvx2 Zero() { return {_mm256_setzero_ps()}; }
};

inline FloatAvx2 operator+(FloatAvx2 a_l, FloatAvx2 a_r)
{
    return {_mm256_add_ps(a_l.m_value, a_r.m_value)};
}
inline FloatAvx2 operator-(FloatAvx2 a_l, FloatAvx2 a_r)
{
    return {_mm256_sub_ps(a_l.m_value, a_r.m_value)};
}
inline FloatAvx2 operator*(FloatAvx2 a_l, FloatAvx2 a_r)
{
    return {_mm256_mul_ps(a_l.m_value, a_r.m_value)};
}
inline FloatAvx2 operator/(FloatAvx2 a_l, FloatAvx2 a_r)
{
    return {_mm256_div_ps(a_l.m_value, a_r.m_value)};
}

inline void Store(float* a_target, FloatAvx2 a_value)
{
    _mm256_storeu_ps(a_target, a_value.m_value);
}
inline void Store(std::int32_t* a_target, IntAvx2 a_value)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a_target), a_value.m_value);
}

inline FloatAvx2 Min(FloatAvx2 a_l, FloatAvx2 a_r)
{
    return {_mm256_min_ps(a_l.m_value, a_r.m_value)};
}
inline FloatAvx2 Max(FloatAvx2 a_l, FloatAvx2 a_r)
{
    return {_mm256_max_ps(a_l.m_value, a_r.m_value)};
}
inline FloatAvx2 Abs(FloatAvx2 a_value)
{
    return {_mm256_and_ps(a_value.m_value, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)))};
}
inline FloatAvx2 Floor(FloatAvx2 a_value)
{
    return {_mm256_floor_ps(a_value.m_value)};
}

inline MaskAvx2 CmpLt(FloatAvx2 a_l, FloatAvx2 a_r)
{
    return {_mm256_cmp_ps(a_l.m_value, a_r.m_value, _CMP_LT_OQ)};
}
inline MaskAvx2 CmpGt(FloatAvx2 a_l, FloatAvx2 a_r)
{
    return {_mm256_cmp_ps(a_l.m_value, a_r.m_value, _CMP_GT_OQ)};
}
inline MaskAvx2 CmpEq(IntAvx2 a_l, IntAvx2 a_r)
{
    return {_mm256_castsi256_ps(_mm256_cmpeq_epi32(a_l.m_value, a_r.m_value))};
}
inline MaskAvx2 AndNot(MaskAvx2 a_l, MaskAvx2 a_r)
{
    return {_mm256_andnot_ps(a_l.m_value, a_r.m_value)};
}

inline FloatAvx2 Select(MaskAvx2 a_mask, FloatAvx2 a_true, FloatAvx2 a_false)
{
    return {_mm256_blendv_ps(a_false.m_value, a_true.m_value, a_mask.m_value)};
}
inline IntAvx2 Select(MaskAvx2 a_mask, IntAvx2 a_true, IntAvx2 a_false)
{
    return {_mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(a_false.m_value),
                                                 _mm256_castsi256_ps(a_true.m_value), a_mask.m_value))};
}
inline FloatAvx2 KeepLanes(MaskAvx2 a_mask, FloatAvx2 a_value)
{
    return {_mm256_and_ps(a_mask.m_value, a_value.m_value)};
}

inline IntAvx2 operator&(IntAvx2 a_l, IntAvx2 a_r)
{
    return {_mm256_and_si256(a_l.m_value, a_r.m_value)};
}
inline IntAvx2 operator+(IntAvx2 a_l, IntAvx2 a_r)
{
    return {_mm256_add_epi32(a_l.m_value, a_r.m_value)};
}
inline IntAvx2 AndNot(IntAvx2 a_l, IntAvx2 a_r)
{
    return {_mm256_andnot_si256(a_l.m_value, a_r.m_value)};
}

// Nibble lookup: the count of each 4-bit half of every byte, then byte sums folded to lanes.
inline IntAvx2 PopCount(IntAvx2 a_value)
{
    const __m256i nibbleCounts = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2,
                                                  1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i lowNibbles = _mm256_set1_epi8(0x0f);
    const __m256i low = _mm256_and_si256(a_value.m_value, lowNibbles);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(a_value.m_value, 4), lowNibbles);
    const __m256i bytes =
        _mm256_add_epi8(_mm256_shuffle_epi8(nibbleCounts, low), _mm256_shuffle_epi8(nibbleCounts, high));
    // Multiplying by 0x01010101 adds the four byte counts into the top byte.
    return {_mm256_srli_epi32(_mm256_mullo_epi32(bytes, _mm256_set1_epi32(0x01010101)), 24)};
}

inline FloatAvx2 Gather(const float* a_base, IntAvx2 a_index)
{
    return {_mm256_i32gather_ps(a_base, a_index.m_value, 4)};
}
inline FloatAvx2 Lookup(const float* a_table, IntAvx2 a_index)
{
    return Gather(a_table, a_index);
}
// Lane a_lanes[k] of a_value into lane k (lanes 0 - 7). Only this backend has it: one
// instruction here, where a gather costs a load per lane.
inline FloatAvx2 Permute(FloatAvx2 a_value, IntAvx2 a_lanes)
{
    return {_mm256_permutevar8x32_ps(a_value.m_value, a_lanes.m_value)};
}

inline FloatAvx2 SwapHalves(FloatAvx2 a_value)
{
    return {_mm256_permute2f128_ps(a_value.m_value, a_value.m_value, 0x01)};
}

// Sums of neighbouring lanes, per 128-bit half: (a0 + a1, a2 + a3, b0 + b1, b2 + b3, then the
// same for lanes 4 - 7).
inline FloatAvx2 PairSums(FloatAvx2 a_l, FloatAvx2 a_r)
{
    return {_mm256_hadd_ps(a_l.m_value, a_r.m_value)};
}

// (a_l's low half + its high half, a_r's low half + its high half).
inline FloatAvx2 CombineHalves(FloatAvx2 a_l, FloatAvx2 a_r)
{
    return {_mm256_add_ps(_mm256_permute2f128_ps(a_l.m_value, a_r.m_value, 0x20),
                          _mm256_permute2f128_ps(a_l.m_value, a_r.m_value, 0x31))};
}

}  // namespace Orvo::Simd

#endif
