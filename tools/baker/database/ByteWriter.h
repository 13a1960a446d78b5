/*
 * Builds a binary image in memory, front to back. Numbers are split with shifts instead of copied
 * from memory, so the result does not depend on the host's byte order or struct padding. For a
 * value known only later, a caller appends a placeholder, keeps its position from Size(), and
 * overwrites it with a Patch method.
 */
#pragma once
// Appends little-endian values to a byte buffer. Floats are written as their IEEE-754 bits.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"

namespace OrvoBake
{

class ByteWriter
{
public:
    void U8(std::uint8_t a_v) { m_bytes.push_back(a_v); }
    void U32(std::uint32_t a_v)
    {
        // Lowest byte first: 0x01020304 is appended as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
        {
            m_bytes.push_back(static_cast<std::uint8_t>(a_v >> (8 * i)));
        }
    }
    void U64(std::uint64_t a_v)
    {
        for (int i = 0; i < 8; ++i)
        {
            m_bytes.push_back(static_cast<std::uint8_t>(a_v >> (8 * i)));
        }
    }
    // The cast keeps the two's complement bits, so -1 is stored as FF FF FF FF.
    void I32(std::int32_t a_v) { U32(static_cast<std::uint32_t>(a_v)); }
    void F32(float a_v) { U32(std::bit_cast<std::uint32_t>(a_v)); }
    void Bool(bool a_v) { U8(a_v ? 1 : 0); }
    void V2(const engine::Vec2& a_v)
    {
        F32(a_v.x);
        F32(a_v.y);
    }
    void V3(const engine::Vec3& a_v)
    {
        F32(a_v.x);
        F32(a_v.y);
        F32(a_v.z);
    }
    // Length-prefixed UTF-8 bytes.
    void Str(std::string_view a_s)
    {
        // The prefix counts bytes, not characters, and no terminator follows the text.
        U32(static_cast<std::uint32_t>(a_s.size()));
        m_bytes.insert(m_bytes.end(), a_s.begin(), a_s.end());
    }
    void Count(std::size_t a_n) { U32(static_cast<std::uint32_t>(a_n)); }

    // Overwrites 4 or 8 bytes at a_at (for offsets and sizes patched after the fact).
    void PatchU32(std::size_t a_at, std::uint32_t a_v)
    {
        // The four bytes must already have been appended; patching never grows the buffer.
        for (int i = 0; i < 4; ++i)
        {
            m_bytes[a_at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a_v >> (8 * i));
        }
    }
    void PatchU64(std::size_t a_at, std::uint64_t a_v)
    {
        for (int i = 0; i < 8; ++i)
        {
            m_bytes[a_at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a_v >> (8 * i));
        }
    }

    std::size_t Size() const { return m_bytes.size(); }
    // The reference is mutable so that a caller can move the finished buffer out.
    std::vector<std::uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace OrvoBake
