#pragma once
// The cheapest candidate of a range of used poses, and the reduction of per-batch minima.
//
// total(i) = (poseCost[i] + trajCost[i]) * favour[i], then the favour-tag factor:
//   Exclusive  when every bit of the favour tags is among the candidate's, * multiplier
//   Inclusive  when the candidate shares at least one bit with them,       * multiplier
//   Stacking   when it shares n >= 1 bits, * float(multiplier^n computed in double)
// With the clip change enforced, candidates whose clip is the current clip are skipped.
// The cheapest total wins, strictly: the first of equal totals in index order, and a NaN total
// never wins. Nothing eligible gives used index 0 with the largest float as cost.
//
// Thread: pure functions of their arguments.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "animation/search/kernels/WideFloat.h"

namespace Orvo::Kernels
{

enum class EMinimaFavour
{
    None,
    Exclusive,
    Inclusive,
    Stacking,
};

// One search's inputs, indexed by used pose. Tags are the 32-bit flag sets as raw bits.
struct MinimaInputs
{
    const float* m_poseCosts = nullptr;
    const float* m_trajCosts = nullptr;
    const float* m_poseFavour = nullptr;
    const std::int32_t* m_poseClipIds = nullptr;     // read when the clip change is enforced
    const std::int32_t* m_poseFavourTags = nullptr;  // read by the favour-tag forms
    std::int32_t m_currentClipId = 0;
    std::int32_t m_favourTags = 0;
    float m_favourMultiplier = 1.0f;
};

struct MinimumResult
{
    std::int32_t m_usedIndex = 0;
    float m_cost = std::numeric_limits<float>::max();
};

namespace Detail
{

// factor[n] = float(multiplier^n in double) for every n a candidate can share with the favour
// tags; factor[0] = 1, which leaves a total exactly as it is.
struct StackingFactors
{
    alignas(64) float m_factor[33] = {};

    StackingFactors(std::int32_t a_favourTags, float a_multiplier)
    {
        m_factor[0] = 1.0f;
        const int bits = std::popcount(static_cast<std::uint32_t>(a_favourTags));
        for (int n = 1; n <= bits; ++n)
        {
            m_factor[n] = static_cast<float>(std::pow(static_cast<double>(a_multiplier), n));
        }
    }
};

template <EMinimaFavour TFavour, bool TEnforceClipChange, class TWide>
inline void ScanRange(const MinimaInputs& a_inputs, const StackingFactors& a_factors, int a_begin, int a_end,
                      TWide& a_best, typename TWide::Int& a_bestIndex)
{
    using Int = typename TWide::Int;
    constexpr int k_width = TWide::k_width;
    const Int favourTags = Int::Set(a_inputs.m_favourTags);
    const Int zero = Int::Set(0);
    const Int clipId = Int::Set(a_inputs.m_currentClipId);
    const TWide multiplier = TWide::Set(a_inputs.m_favourMultiplier);
    Int index = Int::Ramp(a_begin);
    const Int step = Int::Set(k_width);
    for (int i = a_begin; i < a_end; i += k_width)
    {
        TWide total = (TWide::Load(a_inputs.m_poseCosts + i) + TWide::Load(a_inputs.m_trajCosts + i)) *
                      TWide::Load(a_inputs.m_poseFavour + i);
        if constexpr (TFavour != EMinimaFavour::None)
        {
            const Int tags = Int::Load(a_inputs.m_poseFavourTags + i);
            if constexpr (TFavour == EMinimaFavour::Exclusive)
            {
                total = Select(CmpEq(AndNot(tags, favourTags), zero), total * multiplier, total);
            }
            else if constexpr (TFavour == EMinimaFavour::Inclusive)
            {
                total = Select(CmpEq(tags & favourTags, zero), total, total * multiplier);
            }
            else
            {
                total = total * Lookup(a_factors.m_factor, PopCount(tags & favourTags));
            }
        }
        auto keep = CmpLt(total, a_best);
        if constexpr (TEnforceClipChange)
        {
            keep = AndNot(CmpEq(Int::Load(a_inputs.m_poseClipIds + i), clipId), keep);
        }
        a_best = Select(keep, total, a_best);
        a_bestIndex = Select(keep, index, a_bestIndex);
        index = index + step;
    }
}

}  // namespace Detail

// The cheapest candidate among used poses [a_begin, a_begin + a_count).
template <EMinimaFavour TFavour, bool TEnforceClipChange, class TWide = Simd::FloatNative>
MinimumResult FindMinimum(const MinimaInputs& a_inputs, int a_begin, int a_count)
{
    constexpr int k_width = TWide::k_width;
    const Detail::StackingFactors factors(TFavour == EMinimaFavour::Stacking ? a_inputs.m_favourTags : 0,
                                          a_inputs.m_favourMultiplier);
    const int end = a_begin + a_count;
    const int vectorEnd = a_begin + (a_count / k_width) * k_width;

    // Each lane keeps the first strict minimum of its own candidates; the cheapest lane then
    // wins, the lowest index breaking ties, which is the first minimum in index order.
    TWide best = TWide::Set(std::numeric_limits<float>::max());
    typename TWide::Int bestIndex = TWide::Int::Set(0);
    Detail::ScanRange<TFavour, TEnforceClipChange, TWide>(a_inputs, factors, a_begin, vectorEnd, best,
                                                          bestIndex);
    alignas(64) float laneCost[k_width];
    alignas(64) std::int32_t laneIndex[k_width];
    Store(laneCost, best);
    Store(laneIndex, bestIndex);
    MinimumResult result{laneIndex[0], laneCost[0]};
    for (int lane = 1; lane < k_width; ++lane)
    {
        if (laneCost[lane] < result.m_cost ||
            (laneCost[lane] == result.m_cost && laneIndex[lane] < result.m_usedIndex))
        {
            result = {laneIndex[lane], laneCost[lane]};
        }
    }

    // The few candidates after the last whole vector: the same scan, one lane wide.
    Simd::FloatScalar tailBest{result.m_cost};
    Simd::IntScalar tailIndex{result.m_usedIndex};
    Detail::ScanRange<TFavour, TEnforceClipChange, Simd::FloatScalar>(a_inputs, factors, vectorEnd, end,
                                                                      tailBest, tailIndex);
    return {tailIndex.m_value, tailBest.m_value};
}

// The winner over per-batch minima: the first slot whose cost is strictly below every earlier
// one, starting from the largest float; used index 0 when no slot is below it.
inline MinimumResult ReduceBatchMinima(std::span<const std::int32_t> a_chosenIds,
                                       std::span<const float> a_chosenCosts, int a_batchCount)
{
    MinimumResult result;
    const int count =
        std::min<int>(a_batchCount, static_cast<int>(std::min(a_chosenIds.size(), a_chosenCosts.size())));
    for (int slot = 0; slot < count; ++slot)
    {
        if (a_chosenCosts[slot] < result.m_cost)
        {
            result = {a_chosenIds[slot], a_chosenCosts[slot]};
        }
    }
    return result;
}

}  // namespace Orvo::Kernels
