/*
 * Turns a 64-bit seed into a repeatable stream of draws. Each draw steps the shared state once
 * through NextUInt, and the float, integer and vector methods are built on it, so the number and
 * order of calls decide later results. The shape samplers reject and redraw, so they use a varying
 * number of draws.
 */
#include "engine/core/Random.h"

#include <cmath>

namespace engine
{

// PCG32 (XSH RR): small state, good statistics, and defined entirely by integer arithmetic.
void Random::Seed(std::uint64_t a_seed)
{
    m_state = 0;
    // The increment must be odd for the generator to reach its full period, hence the forced low
    // bit.
    m_increment = (a_seed << 1u) | 1u;
    NextUInt();
    m_state += a_seed;
    NextUInt();
}

std::uint32_t Random::NextUInt()
{
    const std::uint64_t old = m_state;
    m_state = old * 6364136223846793005ull + m_increment;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<std::uint32_t>(old >> 59u);
    // A right rotation by rot. Masking with 31 matters when rot is 0: a shift by 32 would be
    // undefined, while a shift by 0 leaves the value intact.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

float Random::Value01()
{
    // 24 bits fill a float mantissa exactly, so the result is never rounded up to 1.
    return static_cast<float>(NextUInt() >> 8u) * (1.0f / 16777216.0f);
}

int Random::Range(int a_min, int a_max)
{
    if (a_max <= a_min)
    {
        return a_min;
    }
    // Widened first, because a_max - a_min can exceed the int range.
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(a_max) - a_min);
    // Lemire's multiply-shift with rejection: unbiased and division-free in the common case.
    std::uint64_t product = static_cast<std::uint64_t>(NextUInt()) * span;
    auto low = static_cast<std::uint32_t>(product);
    if (low < span)
    {
        // This is 2^32 mod span. For span 6 it is 4, so products whose low half is 0 to 3 are
        // redrawn, leaving exactly 715827882 draws for each result.
        const auto threshold = static_cast<std::uint32_t>((0x100000000ull - span) % span);
        while (low < threshold)
        {
            product = static_cast<std::uint64_t>(NextUInt()) * span;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<int>(static_cast<std::int64_t>(a_min) + static_cast<std::int64_t>(product >> 32u));
}

float Random::Range(float a_min, float a_max)
{
    // The divisor rounds to 2^32 as a float, and so do the largest draws, so t can be exactly 1.
    const float t = static_cast<float>(NextUInt()) * (1.0f / 4294967295.0f);
    return a_min + (a_max - a_min) * t;
}

Vec2 Random::InsideUnitCircle()
{
    for (;;)
    {
        // Braces evaluate left to right, so x takes the first draw on every compiler.
        const Vec2 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.SqrLength() <= 1.0f)
        {
            return p;
        }
    }
}

Vec3 Random::InsideUnitSphere()
{
    for (;;)
    {
        const Vec3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.SqrLength() <= 1.0f)
        {
            return p;
        }
    }
}

Vec3 Random::OnUnitSphere()
{
    for (;;)
    {
        const Vec3 p = InsideUnitSphere();
        const float len = p.Length();
        if (len > 1e-4f)
        {
            return p / len;
        }
    }
}

Random& Random::Global()
{
    static Random s_global;
    return s_global;
}

}  // namespace engine
