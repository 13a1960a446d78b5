#pragma once
// Typed bit operators for the 32-bit flag sets that poses carry. A flag enum opts in by
// specialising OrvoFlagSet; the operators then work on the enum itself, so tag sets of different
// kinds never mix by accident. Bit arithmetic is done on the unsigned form so that bit 31 (the
// negative value in the signed storage) behaves like every other bit.

#include <cstdint>
#include <type_traits>

namespace Orvo
{

template <class T>
struct OrvoFlagSet : std::false_type
{
};

template <class T>
concept FlagEnum = std::is_enum_v<T> && OrvoFlagSet<T>::value;

template <FlagEnum T>
constexpr std::uint32_t ToBits(T a_value)
{
    return static_cast<std::uint32_t>(static_cast<std::underlying_type_t<T>>(a_value));
}

template <FlagEnum T>
constexpr T FromBits(std::uint32_t a_bits)
{
    return static_cast<T>(static_cast<std::underlying_type_t<T>>(a_bits));
}

// The single-bit value of bit a_bit (0..31); None for a bit outside that range.
template <FlagEnum T>
constexpr T FlagBit(int a_bit)
{
    return (a_bit >= 0 && a_bit < 32) ? FromBits<T>(std::uint32_t{1} << a_bit) : FromBits<T>(0u);
}

template <FlagEnum T>
constexpr T operator|(T a_a, T a_b)
{
    return FromBits<T>(ToBits(a_a) | ToBits(a_b));
}
template <FlagEnum T>
constexpr T operator&(T a_a, T a_b)
{
    return FromBits<T>(ToBits(a_a) & ToBits(a_b));
}
template <FlagEnum T>
constexpr T operator^(T a_a, T a_b)
{
    return FromBits<T>(ToBits(a_a) ^ ToBits(a_b));
}
template <FlagEnum T>
constexpr T operator~(T a_a)
{
    return FromBits<T>(~ToBits(a_a));
}
template <FlagEnum T>
constexpr T& operator|=(T& a_a, T a_b)
{
    return a_a = a_a | a_b;
}
template <FlagEnum T>
constexpr T& operator&=(T& a_a, T a_b)
{
    return a_a = a_a & a_b;
}
template <FlagEnum T>
constexpr T& operator^=(T& a_a, T a_b)
{
    return a_a = a_a ^ a_b;
}

// True when any bit is set.
template <FlagEnum T>
constexpr bool Any(T a_value)
{
    return ToBits(a_value) != 0u;
}

}  // namespace Orvo
