// Halves rounded outward, as the search's child bounds store them: every float must lie between
// its two halves, they must be the nearest ones, and the wide loads must widen them exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "animation/search/kernels/BlockBoundKernel.h"
#include "animation/search/kernels/HalfFloat.h"

namespace Orvo::Test
{
namespace
{

constexpr float k_inf = std::numeric_limits<float>::infinity();

// Every half that is not NaN, ascending (-0 left out: it equals +0).
std::vector<float> SortedHalves()
{
    std::vector<float> values;
    for (std::uint32_t bits = 0; bits < 0x10000u; ++bits)
    {
        const float value = Kernels::HalfToFloat(static_cast<std::uint16_t>(bits));
        if (!std::isnan(value) && bits != 0x8000u)
        {
            values.push_back(value);
        }
    }
    std::sort(values.begin(), values.end());
    return values;
}

TEST(HalfFloat, WidensEveryHalfExactly)
{
    // Hand-checked patterns: one, the largest finite, the smallest normal and subnormal, -2.
    EXPECT_EQ(Kernels::HalfToFloat(0x3c00), 1.0f);
    EXPECT_EQ(Kernels::HalfToFloat(0x7bff), 65504.0f);
    EXPECT_EQ(Kernels::HalfToFloat(0x0400), std::ldexp(1.0f, -14));
    EXPECT_EQ(Kernels::HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(Kernels::HalfToFloat(0xc000), -2.0f);
    EXPECT_EQ(Kernels::HalfToFloat(0xfc00), -k_inf);
    EXPECT_TRUE(std::isnan(Kernels::HalfToFloat(0x7e00)));

    // The wide loads (the conversion instruction where there is one) give the same floats.
    constexpr int k_width = Simd::FloatNative::k_width;
    std::vector<std::uint16_t> all(0x10000);
    for (std::uint32_t bits = 0; bits < 0x10000u; ++bits)
    {
        all[bits] = static_cast<std::uint16_t>(bits);
    }
    int differ = 0;
    for (std::size_t at = 0; at < all.size(); at += k_width)
    {
        alignas(64) float lanes[k_width];
        Simd::Store(lanes, Kernels::Detail::LoadHalves<Simd::FloatNative>(all.data() + at));
        for (int lane = 0; lane < k_width; ++lane)
        {
            const float expected = Kernels::HalfToFloat(all[at + static_cast<std::size_t>(lane)]);
            const bool same = std::isnan(expected) ? std::isnan(lanes[lane])
                                                   : std::bit_cast<std::uint32_t>(expected) ==
                                                         std::bit_cast<std::uint32_t>(lanes[lane]);
            differ += same ? 0 : 1;
        }
    }
    EXPECT_EQ(differ, 0) << "on the " << Simd::FloatNative::k_name << " path";
}

TEST(HalfFloat, RoundsOutwardToTheNearestHalves)
{
    struct Case
    {
        float value;
        float below;
        float above;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},
        {-0.0f, 0.0f, 0.0f},
        {1.0f, 1.0f, 1.0f},
        {1.0f + 1e-4f, 1.0f, 1.0f + 1.0f / 1024.0f},
        {-1.0f - 1e-4f, -1.0f - 1.0f / 1024.0f, -1.0f},
        {65504.0f, 65504.0f, 65504.0f},
        {65505.0f, 65504.0f, k_inf},  // past the largest finite half: infinity above
        {-1e9f, -k_inf, -65504.0f},
        {k_inf, k_inf, k_inf},
        {-k_inf, -k_inf, -k_inf},
        {1e-8f, 0.0f, std::ldexp(1.0f, -24)},  // below the smallest subnormal
        {-1e-8f, -std::ldexp(1.0f, -24), 0.0f},
        {180.03f, 180.0f, 180.125f},  // a facing angle: an eighth of a degree apart
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Kernels::HalfToFloat(Kernels::HalfAtOrBelow(c.value)), c.below) << c.value;
        EXPECT_EQ(Kernels::HalfToFloat(Kernels::HalfAtOrAbove(c.value)), c.above) << c.value;
    }

    // Floats over the whole half range and past it, against the nearest halves found by search.
    const std::vector<float> halves = SortedHalves();
    std::mt19937 random(7u);
    std::uniform_real_distribution<float> exponent(-30.0f, 18.0f);
    std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
    int wrong = 0;
    for (int i = 0; i < 200000; ++i)
    {
        const float value = (i % 2 == 0 ? 1.0f : -1.0f) * std::ldexp(mantissa(random), static_cast<int>(exponent(random)));
        const auto above = std::lower_bound(halves.begin(), halves.end(), value);
        const auto below = *above == value ? above : std::prev(above);
        const float gotBelow = Kernels::HalfToFloat(Kernels::HalfAtOrBelow(value));
        const float gotAbove = Kernels::HalfToFloat(Kernels::HalfAtOrAbove(value));
        wrong += gotBelow == *below && gotAbove == *above ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace Orvo::Test
