#pragma once
// The one-lane reference implementation of the wide-float operations.
//
// Every search kernel is written once against the operations below; instantiated with these
// types it is the plain scalar loop that the vector paths are tested against. The semantics of
// Min, Max and the comparisons are the x86 ones (a NaN operand selects the second argument of
// Min/Max, every ordered comparison with NaN is false) so that all paths agree lane by lane.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Orvo::Simd
{

struct MaskScalar
{
    bool m_value;
};

struct IntScalar
{
    static constexpr int k_width = 1;

    std::int32_t m_value;

    // Through memcpy, so tag buffers of a 32-bit enum can be read as integers.
    static IntScalar Load(const std::int32_t* a_source)
    {
        std::int32_t value;
        std::memcpy(&value, a_source, sizeof(value));
        return {value};
    }
    static IntScalar Set(std::int32_t a_value) { return {a_value}; }
    // Lane l holds a_start + l.
    static IntScalar Ramp(std::int32_t a_start) { return {a_start}; }
};

struct FloatScalar
{
    static constexpr int k_width = 1;
    static constexpr const char* k_name = "scalar";
    using Int = IntScalar;
    using Mask = MaskScalar;

    float m_value;

    static FloatScalar Load(const float* a_source) { return {a_source[0]}; }
    static FloatScalar Set(float a_value) { return {a_value}; }
    static FloatScalar Zero() { return {0.0f}; }
};

inline FloatScalar operator+(FloatScalar a_l, FloatScalar a_r)
{
    return {a_l.m_value + a_r.m_value};
}
inline FloatScalar operator-(FloatScalar a_l, FloatScalar a_r)
{
    return {a_l.m_value - a_r.m_value};
}
inline FloatScalar operator*(FloatScalar a_l, FloatScalar a_r)
{
    return {a_l.m_value * a_r.m_value};
}
inline FloatScalar operator/(FloatScalar a_l, FloatScalar a_r)
{
    return {a_l.m_value / a_r.m_value};
}

inline void Store(float* a_target, FloatScalar a_value)
{
    a_target[0] = a_value.m_value;
}
inline void Store(std::int32_t* a_target, IntScalar a_value)
{
    a_target[0] = a_value.m_value;
}

inline FloatScalar Min(FloatScalar a_l, FloatScalar a_r)
{
    return {a_l.m_value < a_r.m_value ? a_l.m_value : a_r.m_value};
}
inline FloatScalar Max(FloatScalar a_l, FloatScalar a_r)
{
    return {a_l.m_value > a_r.m_value ? a_l.m_value : a_r.m_value};
}
inline FloatScalar Floor(FloatScalar a_value)
{
    return {std::floor(a_value.m_value)};
}
inline FloatScalar Abs(FloatScalar a_value)
{
    return {std::fabs(a_value.m_value)};
}

inline MaskScalar CmpLt(FloatScalar a_l, FloatScalar a_r)
{
    return {a_l.m_value < a_r.m_value};
}
inline MaskScalar CmpGt(FloatScalar a_l, FloatScalar a_r)
{
    return {a_l.m_value > a_r.m_value};
}
inline MaskScalar CmpEq(IntScalar a_l, IntScalar a_r)
{
    return {a_l.m_value == a_r.m_value};
}
// ~a_l & a_r, the x86 operand order.
inline MaskScalar AndNot(MaskScalar a_l, MaskScalar a_r)
{
    return {!a_l.m_value && a_r.m_value};
}

inline FloatScalar Select(MaskScalar a_mask, FloatScalar a_true, FloatScalar a_false)
{
    return a_mask.m_value ? a_true : a_false;
}
inline IntScalar Select(MaskScalar a_mask, IntScalar a_true, IntScalar a_false)
{
    return a_mask.m_value ? a_true : a_false;
}
// Clears the lanes outside the mask bitwise, so even a NaN there becomes +0.
inline FloatScalar KeepLanes(MaskScalar a_mask, FloatScalar a_value)
{
    return a_mask.m_value ? a_value : FloatScalar{0.0f};
}

inline IntScalar operator&(IntScalar a_l, IntScalar a_r)
{
    return {a_l.m_value & a_r.m_value};
}
inline IntScalar operator+(IntScalar a_l, IntScalar a_r)
{
    return {a_l.m_value + a_r.m_value};
}
// ~a_l & a_r, the x86 operand order.
inline IntScalar AndNot(IntScalar a_l, IntScalar a_r)
{
    return {~a_l.m_value & a_r.m_value};
}

inline IntScalar PopCount(IntScalar a_value)
{
    return {std::popcount(static_cast<std::uint32_t>(a_value.m_value))};
}

// a_table[index] per lane; the caller guarantees every index is inside the table.
inline FloatScalar Lookup(const float* a_table, IntScalar a_index)
{
    return {a_table[a_index.m_value]};
}
// a_base[index] per lane.
inline FloatScalar Gather(const float* a_base, IntScalar a_index)
{
    return {a_base[a_index.m_value]};
}

// The two halves of the lanes exchanged; one lane has no halves.
inline FloatScalar SwapHalves(FloatScalar a_value)
{
    return a_value;
}

}  // namespace Orvo::Simd
