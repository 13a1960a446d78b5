#pragma once
// IEEE binary16 ("half") values for bounds stored at half the size of floats: a float rounded to
// the half at or below it, or at or above it, and a half widened back to the float it is (every
// half is exactly a float). Bit-exact on every path, so bounds made with it hold everywhere.
//
// Thread: pure functions.

#include <bit>
#include <cstdint>

namespace Orvo::Kernels
{

namespace Detail
{

// The half of |a_value| rounded toward zero (magnitude bits; the largest finite half for any
// finite value beyond it, infinity for infinity, the quiet NaN for NaN).
constexpr std::uint16_t HalfMagnitudeTowardZero(float a_value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(a_value) & 0x7fffffffu;
    if (bits >= 0x7f800000u)
    {
        return bits == 0x7f800000u ? std::uint16_t{0x7c00} : std::uint16_t{0x7e00};
    }
    const int exponent = static_cast<int>(bits >> 23) - 127;
    const std::uint32_t mantissa = (bits & 0x7fffffu) | 0x800000u;  // with the implicit bit
    if (exponent > 15)
    {
        return 0x7bff;
    }
    if (exponent >= -14)
    {
        return static_cast<std::uint16_t>(((exponent + 15) << 10) | ((mantissa >> 13) & 0x3ffu));
    }
    // Below the normal range: units of 2^-24, and nothing left below 2^-25.
    const int shift = -exponent - 14 + 13;
    return shift >= 24 ? std::uint16_t{0} : static_cast<std::uint16_t>(mantissa >> shift);
}

}  // namespace Detail

constexpr float HalfToFloat(std::uint16_t a_half)
{
    const std::uint32_t sign = static_cast<std::uint32_t>(a_half & 0x8000u) << 16;
    const std::uint32_t exponent = (a_half >> 10) & 0x1fu;
    const std::uint32_t mantissa = a_half & 0x3ffu;
    if (exponent == 31)
    {
        return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    }
    if (exponent != 0)
    {
        return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
    }
    // Subnormal halves are whole multiples of 2^-24, exact in a float.
    const float magnitude = static_cast<float>(mantissa) * (1.0f / 16777216.0f);
    return sign != 0 ? -magnitude : magnitude;
}

// The largest half not above a_value (a_value not NaN).
constexpr std::uint16_t HalfAtOrBelow(float a_value)
{
    const std::uint16_t magnitude = Detail::HalfMagnitudeTowardZero(a_value);
    if (a_value >= 0.0f)
    {
        return magnitude;
    }
    // Toward zero is above a negative value unless exact: one step further from zero.
    const bool exact = -HalfToFloat(magnitude) == a_value;
    return static_cast<std::uint16_t>(0x8000u | (exact ? magnitude : magnitude + 1u));
}

// The smallest half not below a_value (a_value not NaN).
constexpr std::uint16_t HalfAtOrAbove(float a_value)
{
    return static_cast<std::uint16_t>(HalfAtOrBelow(-a_value) ^ 0x8000u);
}

}  // namespace Orvo::Kernels
