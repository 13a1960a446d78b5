/*
 * Puts four 32-bit lanes of a NEON register behind small value types, so a kernel template can run
 * on them without naming an intrinsic. Data enters through Load, Set, Ramp or Gather, passes
 * through the operators and leaves through Store. Comparisons produce masks, which Select,
 * KeepLanes and AndNot then apply bit by bit. All functions work on values and share no state.
 */
#pragma once
// Four-lane wide floats on NEON (phones). Same operations and lane semantics as
// WideFloatScalar.h; Min, Max and Floor are spelled out because the native NEON forms treat
// NaN and rounding differently from the x86 paths.

#if defined(__ARM_NEON)

#include <arm_neon.h>

#include <cstdint>

namespace Orvo::Simd
{

// Each lane is expected to be all ones or all zeros, as the comparisons leave it; Select picks
// single bits, so a partly set lane would mix both inputs.
struct MaskNeon
{
    uint32x4_t m_value;
};

struct IntNeon
{
    static constexpr int k_width = 4;

    int32x4_t m_value;

    static IntNeon Load(const std::int32_t* a_source) { return {vld1q_s32(a_source)}; }
    static IntNeon Set(std::int32_t a_value) { return {vdupq_n_s32(a_value)}; }
    // Lowest lane first: Ramp(8) gives (8, 9, 10, 11).
    static IntNeon Ramp(std::int32_t a_start)
    {
        const std::int32_t offsets[4] = {0, 1, 2, 3};
        return {vaddq_s32(vdupq_n_s32(a_start), vld1q_s32(offsets))};
    }
};

struct FloatNeon
{
    static constexpr int k_width = 4;
    static constexpr const char* k_name = "neon";
    using Int = IntNeon;
    using Mask = MaskNeon;

    float32x4_t m_value;

    // Reads four consecutive floats, so all four must be readable even when fewer are wanted.
    static FloatNeon Load(const float* a_source) { return {vld1q_f32(a_source)}; }
    static FloatNeon Set(float a_value) { return {vdupq_n_f32(a_value)}; }
    static FloatNeon Zero() { return {vdupq_n_f32(0.0f)}; }
};

inline FloatNeon operator+(FloatNeon a_l, FloatNeon a_r)
{
    return {vaddq_f32(a_l.m_value, a_r.m_value)};
}
inline FloatNeon operator-(FloatNeon a_l, FloatNeon a_r)
{
    return {vsubq_f32(a_l.m_value, a_r.m_value)};
}
inline FloatNeon operator*(FloatNeon a_l, FloatNeon a_r)
{
    return {vmulq_f32(a_l.m_value, a_r.m_value)};
}

inline FloatNeon operator/(FloatNeon a_l, FloatNeon a_r)
{
#if defined(__aarch64__)
    return {vdivq_f32(a_l.m_value, a_r.m_value)};
#else
    // 32-bit NEON has no divide; lane-wise division keeps the result exact.
    float l[4];
    float r[4];
    vst1q_f32(l, a_l.m_value);
    vst1q_f32(r, a_r.m_value);
    const float q[4] = {l[0] / r[0], l[1] / r[1], l[2] / r[2], l[3] / r[3]};
    return {vld1q_f32(q)};
#endif
}

inline void Store(float* a_target, FloatNeon a_value)
{
    vst1q_f32(a_target, a_value.m_value);
}
inline void Store(std::int32_t* a_target, IntNeon a_value)
{
    vst1q_s32(a_target, a_value.m_value);
}

inline MaskNeon CmpLt(FloatNeon a_l, FloatNeon a_r)
{
    return {vcltq_f32(a_l.m_value, a_r.m_value)};
}
inline MaskNeon CmpGt(FloatNeon a_l, FloatNeon a_r)
{
    return {vcgtq_f32(a_l.m_value, a_r.m_value)};
}
inline MaskNeon CmpEq(IntNeon a_l, IntNeon a_r)
{
    return {vceqq_s32(a_l.m_value, a_r.m_value)};
}
// vbic computes first & ~second, so the arguments are swapped to give ~a_l & a_r.
inline MaskNeon AndNot(MaskNeon a_l, MaskNeon a_r)
{
    return {vbicq_u32(a_r.m_value, a_l.m_value)};
}

inline FloatNeon Select(MaskNeon a_mask, FloatNeon a_true, FloatNeon a_false)
{
    return {vbslq_f32(a_mask.m_value, a_true.m_value, a_false.m_value)};
}
inline IntNeon Select(MaskNeon a_mask, IntNeon a_true, IntNeon a_false)
{
    return {vbslq_s32(a_mask.m_value, a_true.m_value, a_false.m_value)};
}
inline FloatNeon KeepLanes(MaskNeon a_mask, FloatNeon a_value)
{
    return {vreinterpretq_f32_u32(vandq_u32(a_mask.m_value, vreinterpretq_u32_f32(a_value.m_value)))};
}

// A NaN on either side makes the comparison false and returns a_r: Min(NaN, 2) is 2, while Min(2,
// NaN) is NaN. Swapping the arguments therefore changes the result.
inline FloatNeon Min(FloatNeon a_l, FloatNeon a_r)
{
    return Select(CmpLt(a_l, a_r), a_l, a_r);
}
inline FloatNeon Max(FloatNeon a_l, FloatNeon a_r)
{
    return Select(CmpGt(a_l, a_r), a_l, a_r);
}
inline FloatNeon Abs(FloatNeon a_value)
{
    return {vabsq_f32(a_value.m_value)};
}

// Truncate, step down where truncation went up, keep integral (|x| >= 2^23) and NaN inputs.
inline FloatNeon Floor(FloatNeon a_value)
{
    const float32x4_t x = a_value.m_value;
    // The integer conversion rounds toward zero, so 2.5 becomes 2 and -2.5 becomes -2. It
    // saturates out of range and turns NaN into 0; the last select discards those lanes.
    const float32x4_t truncated = vcvtq_f32_s32(vcvtq_s32_f32(x));
    // ANDing the mask with the bits of 1.0f yields 1 where truncation went up and 0 elsewhere: -2
    // is greater than -2.5, so that lane steps down to -3.
    const uint32x4_t stepDown = vandq_u32(vcgtq_f32(truncated, x), vreinterpretq_u32_f32(vdupq_n_f32(1.0f)));
    // The round trip through integers turns -0 into +0, so the sign of x is put back afterwards.
    const uint32x4_t signBit = vandq_u32(vreinterpretq_u32_f32(x), vdupq_n_u32(0x80000000u));
    const float32x4_t floored = vreinterpretq_f32_u32(
        vorrq_u32(vreinterpretq_u32_f32(vsubq_f32(truncated, vreinterpretq_f32_u32(stepDown))), signBit));
    // 8388608 is 2^23, from where a float has no fraction bits left. NaN fails the comparison too,
    // so both cases return x itself.
    const uint32x4_t small = vcltq_f32(vabsq_f32(x), vdupq_n_f32(8388608.0f));
    return {vbslq_f32(small, floored, x)};
}

inline IntNeon operator&(IntNeon a_l, IntNeon a_r)
{
    return {vandq_s32(a_l.m_value, a_r.m_value)};
}
inline IntNeon operator+(IntNeon a_l, IntNeon a_r)
{
    return {vaddq_s32(a_l.m_value, a_r.m_value)};
}
// Swapped for vbic in the same way as the mask overload.
inline IntNeon AndNot(IntNeon a_l, IntNeon a_r)
{
    return {vbicq_s32(a_r.m_value, a_l.m_value)};
}

// Counts bits per byte, then two widening pairwise adds fold bytes to halfwords and halfwords to
// lanes: 0x0000f00f has byte counts 0, 0, 4, 4 and ends as 8.
inline IntNeon PopCount(IntNeon a_value)
{
    const uint8x16_t bytes = vcntq_u8(vreinterpretq_u8_s32(a_value.m_value));
    return {vreinterpretq_s32_u32(vpaddlq_u16(vpaddlq_u8(bytes)))};
}

// Indices count floats, not bytes, and go through memory for four scalar loads; every lane is
// read, so every index must be valid.
inline FloatNeon Gather(const float* a_base, IntNeon a_index)
{
    std::int32_t index[4];
    vst1q_s32(index, a_index.m_value);
    const float values[4] = {a_base[index[0]], a_base[index[1]], a_base[index[2]], a_base[index[3]]};
    return {vld1q_f32(values)};
}
inline FloatNeon Lookup(const float* a_table, IntNeon a_index)
{
    return Gather(a_table, a_index);
}

inline FloatNeon SwapHalves(FloatNeon a_value)
{
    // Starting the extraction at lane 2 turns (a, b, c, d) into (c, d, a, b).
    return {vextq_f32(a_value.m_value, a_value.m_value, 2)};
}

// Sums of neighbouring lanes: (a0 + a1, a2 + a3, b0 + b1, b2 + b3). Unzipping works on 32-bit
// NEON too, where the pairwise add of whole registers does not exist.
inline FloatNeon PairSums(FloatNeon a_l, FloatNeon a_r)
{
    // val[0] holds the even lanes (a0, a2, b0, b2) and val[1] the odd ones (a1, a3, b1, b3), so
    // one add forms the four sums.
    const float32x4x2_t unzipped = vuzpq_f32(a_l.m_value, a_r.m_value);
    return {vaddq_f32(unzipped.val[0], unzipped.val[1])};
}

}  // namespace Orvo::Simd

#endif
