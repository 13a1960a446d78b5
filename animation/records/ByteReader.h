#pragma once
// Reads little-endian values from a byte span without ever reading past its end. The first
// failure is kept (with the position and what was being read) and every later read returns zeros,
// so parsers can read a whole record and check Ok() once.

#include <bit>
#include <cstdint>
#include <span>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"

namespace Orvo
{

class ByteReader
{
public:
    ByteReader(std::span<const std::uint8_t> a_bytes, std::string a_context)
        : m_bytes(a_bytes), m_context(std::move(a_context))
    {
    }

    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    std::size_t Remaining() const { return m_bytes.size() - m_pos; }
    std::size_t Position() const { return m_pos; }
    void Fail(const std::string& a_what)
    {
        if (m_error.empty())
        {
            m_error = engine::Str(m_context, ": ", a_what);
        }
    }

    std::uint8_t U8()
    {
        if (!Need(1))
        {
            return 0;
        }
        return m_bytes[m_pos++];
    }
    std::uint32_t U32()
    {
        if (!Need(4))
        {
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
        {
            v |= static_cast<std::uint32_t>(m_bytes[m_pos++]) << (8 * i);
        }
        return v;
    }
    std::uint64_t U64()
    {
        const std::uint64_t lo = U32();
        const std::uint64_t hi = U32();
        return lo | (hi << 32);
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    float F32() { return std::bit_cast<float>(U32()); }
    bool Bool()
    {
        const std::uint8_t v = U8();
        if (v > 1)
        {
            Fail(engine::Str("boolean byte ", static_cast<int>(v), " at offset ", m_pos - 1));
        }
        return v == 1;
    }
    engine::Vec2 V2()
    {
        const float x = F32();
        return {x, F32()};
    }
    engine::Vec3 V3()
    {
        const float x = F32();
        const float y = F32();
        return {x, y, F32()};
    }
    std::string Str()
    {
        const std::uint32_t n = Count(1, "string");
        if (!Ok())
        {
            return {};
        }
        std::string s(reinterpret_cast<const char*>(m_bytes.data() + m_pos), n);
        m_pos += n;
        return s;
    }
    // An element count, refused when the elements (at least a_minElementSize bytes each) could not
    // fit in what is left: a corrupt count never causes a huge allocation.
    std::uint32_t Count(std::size_t a_minElementSize, const char* a_what)
    {
        const std::uint32_t n = U32();
        if (Ok() && static_cast<std::uint64_t>(n) * a_minElementSize > Remaining())
        {
            Fail(engine::Str(a_what, " count ", n, " exceeds the data left (", Remaining(), " bytes)"));
            return 0;
        }
        return Ok() ? n : 0;
    }

private:
    bool Need(std::size_t a_n)
    {
        if (!Ok())
        {
            return false;
        }
        if (Remaining() < a_n)
        {
            Fail(engine::Str("truncated at offset ", m_pos, " (", a_n, " bytes needed, ", Remaining(),
                             " left)"));
            return false;
        }
        return true;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
    std::string m_context;
    std::string m_error;
};

}  // namespace Orvo
