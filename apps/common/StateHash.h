#pragma once
// FNV-1a over the bits of a run's final state, for the apps' "same result for any worker count"
// hashes: floats by their bit patterns, so any difference at all changes the hash.

#include <bit>
#include <cstdint>

#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"

namespace orvoapp
{

inline constexpr std::uint64_t k_fnvOffset = 0xcbf29ce484222325ull;

inline std::uint64_t Fnv(std::uint64_t a_hash, std::uint32_t a_word)
{
    for (int i = 0; i < 4; ++i)
    {
        a_hash ^= (a_word >> (8 * i)) & 0xffu;
        a_hash *= 0x100000001b3ull;
    }
    return a_hash;
}

inline std::uint64_t Fnv(std::uint64_t a_hash, float a_value)
{
    return Fnv(a_hash, std::bit_cast<std::uint32_t>(a_value));
}

inline std::uint64_t Fnv(std::uint64_t a_hash, const engine::Vec3& a_v)
{
    return Fnv(Fnv(Fnv(a_hash, a_v.x), a_v.y), a_v.z);
}

inline std::uint64_t Fnv(std::uint64_t a_hash, const engine::Quat& a_q)
{
    return Fnv(Fnv(Fnv(Fnv(a_hash, a_q.x), a_q.y), a_q.z), a_q.w);
}

}  // namespace orvoapp
