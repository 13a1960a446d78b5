#include "animation/search/PoseSearch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>

#include "animation/search/OrvoNativeAnimData.h"
#include "animation/search/PoseSearchBounds.h"
#include "animation/search/QueryPacking.h"
#include "animation/search/kernels/BlockBoundKernel.h"

namespace Orvo
{
namespace
{

constexpr int k_batch = PackedPoseSet::k_minimaBatchSize;
constexpr int k_leaf = PoseSearchBounds::k_leafPoses;
constexpr float k_floatMax = std::numeric_limits<float>::max();
// Queries of one crowd pass evaluated together on each batch (a batch of the largest records is
// 64 x 396 bytes, so the group's share of them stays in the first-level cache).
constexpr std::size_t k_crowdGroup = 8;
static_assert(k_batch % k_leaf == 0 && k_leaf % Kernels::k_boundPad == 0,
              "a leaf lies inside one batch and starts where the kernels' vector groups start");

using Wide = Simd::FloatNative;

// ---- the cost kernels of one query, set up once per search -------------------------------------

using CostRun = void (*)(const void* a_self, int a_begin, int a_end, std::span<float> a_costs);

template <int TJoints, bool TVelocityCosting>
struct PosePass
{
    using Record = typename PoseRecordFor<TJoints>::Type;

    Kernels::PoseCostInputs<Record> m_inputs;
    std::span<const Record> m_records;
    Kernels::PoseCostKernel<Record, TVelocityCosting, Wide> m_kernel;

    PosePass(const PoseSearchQuery& a_query, std::span<const Record> a_records)
        : m_inputs(Inputs(a_query)), m_records(a_records), m_kernel(m_inputs)
    {
    }
    static Kernels::PoseCostInputs<Record> Inputs(const PoseSearchQuery& a_query)
    {
        Kernels::PoseCostInputs<Record> inputs;
        std::memcpy(RecordFloats(inputs.m_desired), a_query.m_desiredPose, sizeof(Record));
        std::memcpy(RecordFloats(inputs.m_weights), a_query.m_poseWeights, sizeof(Record));
        inputs.m_resultantVelocityWeight = a_query.m_resultantVelocityWeight;
        inputs.m_poseInterval = a_query.m_poseInterval;
        return inputs;
    }
    static void Run(const void* a_self, int a_begin, int a_end, std::span<float> a_costs)
    {
        const auto& self = *static_cast<const PosePass*>(a_self);
        self.m_kernel.Run(self.m_records, a_begin, a_end, a_costs);
    }
};

template <int TPoints>
struct TrajectoryPass
{
    using Record = typename TrajectoryRecordFor<TPoints>::Type;

    Kernels::TrajectoryCostInputs<Record> m_inputs;
    std::span<const Record> m_records;
    Kernels::TrajectoryCostKernel<Record, Wide> m_kernel;

    TrajectoryPass(const PoseSearchQuery& a_query, std::span<const Record> a_records)
        : m_inputs(Inputs(a_query)), m_records(a_records), m_kernel(m_inputs)
    {
    }
    static Kernels::TrajectoryCostInputs<Record> Inputs(const PoseSearchQuery& a_query)
    {
        Kernels::TrajectoryCostInputs<Record> inputs;
        std::memcpy(RecordFloats(inputs.m_desired), a_query.m_desiredTrajectory, sizeof(Record));
        inputs.m_positionWeight = a_query.m_trajectoryPositionWeight;
        inputs.m_facingWeight = a_query.m_trajectoryFacingWeight;
        return inputs;
    }
    static void Run(const void* a_self, int a_begin, int a_end, std::span<float> a_costs)
    {
        const auto& self = *static_cast<const TrajectoryPass*>(a_self);
        self.m_kernel.Run(self.m_records, a_begin, a_end, a_costs);
    }
};

// The typed kernels live in place in this object (they hold references into it), so it is
// neither copied nor moved; every kernel type is trivially destructible.
class CostPasses
{
public:
    CostPasses(const OrvoNativeAnimData& a_native, const PoseSearchQuery& a_query)
    {
        a_native.VisitPoseBuffer(
            [&]<int TJoints>(std::integral_constant<int, TJoints>, const auto& a_buffer)
            {
                using Record = typename PoseRecordFor<TJoints>::Type;
                const std::span<const Record> records(a_buffer.data(), static_cast<std::size_t>(a_buffer.Length()));
                if (a_query.m_poseMethod == EPoseMatchMethod::VelocityCosting)
                {
                    Place<PosePass<TJoints, true>>(m_pose, m_poseRun, a_query, records);
                }
                else
                {
                    Place<PosePass<TJoints, false>>(m_pose, m_poseRun, a_query, records);
                }
                return 0;
            });
        a_native.VisitTrajectoryBuffer(
            [&]<int TPoints>(std::integral_constant<int, TPoints>, const auto& a_buffer)
            {
                using Record = typename TrajectoryRecordFor<TPoints>::Type;
                const std::span<const Record> records(a_buffer.data(), static_cast<std::size_t>(a_buffer.Length()));
                Place<TrajectoryPass<TPoints>>(m_trajectory, m_trajectoryRun, a_query, records);
                return 0;
            });
    }
    CostPasses(const CostPasses&) = delete;
    CostPasses& operator=(const CostPasses&) = delete;

    bool IsReady() const { return m_poseRun != nullptr && m_trajectoryRun != nullptr; }
    void Run(int a_begin, int a_end, const PoseSearchBuffers& a_buffers) const
    {
        m_poseRun(m_pose, a_begin, a_end, a_buffers.m_poseCosts);
        m_trajectoryRun(m_trajectory, a_begin, a_end, a_buffers.m_trajCosts);
    }

private:
    template <class TPass, std::size_t TSize, class... TArgs>
    static void Place(std::byte (&a_storage)[TSize], CostRun& a_run, const TArgs&... a_args)
    {
        static_assert(sizeof(TPass) <= TSize && alignof(TPass) <= 64 && std::is_trivially_destructible_v<TPass>);
        new (a_storage) TPass(a_args...);
        a_run = &TPass::Run;
    }

    alignas(64) std::byte m_pose[4096];
    alignas(64) std::byte m_trajectory[1536];
    CostRun m_poseRun = nullptr;
    CostRun m_trajectoryRun = nullptr;
};

// ---- minima ------------------------------------------------------------------------------------

Kernels::MinimaInputs MinimaInputsFor(const OrvoNativeAnimData& a_native, const PoseSearchQuery& a_query,
                                      const PoseSearchBuffers& a_buffers)
{
    Kernels::MinimaInputs inputs;
    inputs.m_poseCosts = a_buffers.m_poseCosts.data();
    inputs.m_trajCosts = a_buffers.m_trajCosts.data();
    inputs.m_poseFavour = a_native.FavourPacked.data();
    inputs.m_poseFavourTags = reinterpret_cast<const std::int32_t*>(a_native.FavourTagsPacked.data());
    inputs.m_poseClipIds = a_native.ClipIdsPacked.data();
    inputs.m_currentClipId = a_query.m_minima.m_currentClipId;
    inputs.m_favourTags = static_cast<std::int32_t>(a_query.m_minima.m_favourTags);
    inputs.m_favourMultiplier = a_query.m_minima.m_favourMultiplier;
    return inputs;
}

template <Kernels::EMinimaFavour TFavour>
Kernels::MinimumResult FindMinimumForm(bool a_enforce, const Kernels::MinimaInputs& a_inputs, int a_begin,
                                       int a_count)
{
    return a_enforce ? Kernels::FindMinimum<TFavour, true>(a_inputs, a_begin, a_count)
                     : Kernels::FindMinimum<TFavour, false>(a_inputs, a_begin, a_count);
}

Kernels::MinimumResult FindMinimumFor(Kernels::EMinimaFavour a_favour, bool a_enforce,
                                      const Kernels::MinimaInputs& a_inputs, int a_begin, int a_count)
{
    using Kernels::EMinimaFavour;
    switch (a_favour)
    {
        case EMinimaFavour::None:
            return FindMinimumForm<EMinimaFavour::None>(a_enforce, a_inputs, a_begin, a_count);
        case EMinimaFavour::Exclusive:
            return FindMinimumForm<EMinimaFavour::Exclusive>(a_enforce, a_inputs, a_begin, a_count);
        case EMinimaFavour::Inclusive:
            return FindMinimumForm<EMinimaFavour::Inclusive>(a_enforce, a_inputs, a_begin, a_count);
        case EMinimaFavour::Stacking:
            return FindMinimumForm<EMinimaFavour::Stacking>(a_enforce, a_inputs, a_begin, a_count);
    }
    return {};
}

// One query's search state: its kernels, its minima inputs, its best so far.
struct Search
{
    const OrvoNativeAnimData& m_native;
    const PoseSearchQuery& m_query;
    const PoseSearchBuffers& m_buffers;
    CostPasses m_passes;
    Kernels::MinimaInputs m_minima;
    Kernels::EMinimaFavour m_favour;
    int m_currentUsed = -1;  // used index of the current pose, -1 when not in the copy
    PoseSearchResult m_result;

    Search(const OrvoNativeAnimData& a_native, const PoseSearchQuery& a_query, const PoseSearchBuffers& a_buffers)
        : m_native(a_native),
          m_query(a_query),
          m_buffers(a_buffers),
          m_passes(a_native, a_query),
          m_minima(MinimaInputsFor(a_native, a_query, a_buffers)),
          m_favour(MinimaFavourFor(a_query.m_minima))
    {
        const auto found = a_native.UsedPoseIdMap.find(a_query.m_currentPoseId);
        m_currentUsed = found != a_native.UsedPoseIdMap.end() ? found->second : -1;
        m_result.m_searched = true;
    }

    // Costs and minimum of used poses [a_begin, a_end), a range aligned as the batch jobs'.
    Kernels::MinimumResult Evaluate(int a_begin, int a_end)
    {
        m_passes.Run(a_begin, a_end, m_buffers);
        if (m_currentUsed >= a_begin && m_currentUsed < a_end)
        {
            ApplyCurrentPoseFavour(m_native, m_query.m_currentPoseId, m_query.m_minima.m_enforceClipChange,
                                   m_query.m_favourCurrentPose, m_query.m_currentPoseFavour, m_buffers.m_poseCosts,
                                   m_buffers.m_trajCosts);
        }
        m_result.m_posesEvaluated += a_end - a_begin;
        return FindMinimumFor(m_favour, m_query.m_minima.m_enforceClipChange, m_minima, a_begin, a_end - a_begin);
    }

    // The cheapest total, the earliest used index among equal ones: what the batch minima and
    // their reduction choose, whatever order the ranges come in.
    void Keep(const Kernels::MinimumResult& a_candidate)
    {
        if (a_candidate.m_cost < m_result.m_cost ||
            (a_candidate.m_cost == m_result.m_cost && a_candidate.m_usedIndex < m_result.m_usedIndex))
        {
            m_result.m_usedIndex = a_candidate.m_usedIndex;
            m_result.m_cost = a_candidate.m_cost;
        }
    }
};

void EvaluateBatch(Search& a_search, int a_begin, int a_slot, int a_numPoses)
{
    const Kernels::MinimumResult batch = a_search.Evaluate(a_begin, std::min(a_numPoses, a_begin + k_batch));
    a_search.m_buffers.m_chosenIds[static_cast<std::size_t>(a_slot)] = batch.m_usedIndex;
    a_search.m_buffers.m_chosenCosts[static_cast<std::size_t>(a_slot)] = batch.m_cost;
    a_search.Keep(batch);
}

void RunOneJob(Search& a_search, int a_numPoses)
{
    for (int begin = 0, slot = 0; begin < a_numPoses; begin += k_batch, ++slot)
    {
        EvaluateBatch(a_search, begin, slot, a_numPoses);
    }
}

// ---- pruning -----------------------------------------------------------------------------------

struct Ranked
{
    float m_bound;
    int m_index;
};

// A query's side of the block bounds: its values in the bounds' sections, and how the favours
// scale a block's bound.
class BoundSearch
{
public:
    BoundSearch(const PoseSearchBounds& a_bounds, const OrvoNativeAnimData& a_native, const PoseSearchQuery& a_query)
        : m_bounds(a_bounds), m_query(a_query)
    {
        const Kernels::BoundLayout& layout = a_bounds.Layout();
        bool weightsValid = true;
        const auto set = [&](int a_at, float a_desired, float a_weight)
        {
            m_bound.m_desired[a_at] = a_desired;
            m_bound.m_weights[a_at] = a_weight;
            // A negative (or NaN) weight lets costs fall below any bound of the gaps.
            weightsValid = weightsValid && a_weight >= 0.0f;
        };
        for (int f = 0; f < layout.m_poseFloats; ++f)
        {
            set(layout.PoseOffset() + f, a_query.m_desiredPose[f], a_query.m_poseWeights[f]);
        }
        const float interval = a_query.m_poseInterval;
        m_bound.m_usePairs = a_query.m_poseMethod == EPoseMatchMethod::VelocityCosting &&
                             a_bounds.PoseInterval() > 0.0f && interval == a_bounds.PoseInterval();
        if (a_query.m_poseMethod == EPoseMatchMethod::VelocityCosting)
        {
            for (int p = 0; p < layout.m_pairs; ++p)
            {
                const auto pair = static_cast<std::size_t>(p);
                const float position = a_query.m_desiredPose[a_bounds.PairPositionFloats()[pair]];
                // The kernel's pair weight, the same product.
                const float weight =
                    a_query.m_poseWeights[a_bounds.PairVelocityFloats()[pair]] * a_query.m_resultantVelocityWeight;
                weightsValid = weightsValid && weight >= 0.0f;
                if (m_bound.m_usePairs)
                {
                    set(layout.PairOffset() + p, position / interval, weight);
                    m_bound.m_pairMargin[p] = 8.5f / 16777216.0f * std::fabs(position) / interval;
                }
            }
        }
        a_native.VisitTrajectoryBuffer(
            [&](auto, const auto& a_buffer)
            {
                using Record = std::remove_cvref_t<decltype(a_buffer[0])>;
                int position = 0;
                int facing = 0;
                for (int f = 0; f < k_recordFloats<Record>; ++f)
                {
                    if (IsFacingFloat<Record>(f))
                    {
                        set(layout.FacingOffset() + facing++, a_query.m_desiredTrajectory[f],
                            a_query.m_trajectoryFacingWeight);
                    }
                    else
                    {
                        set(layout.PositionOffset() + position++, a_query.m_desiredTrajectory[f],
                            a_query.m_trajectoryPositionWeight);
                    }
                }
                return 0;
            });
        m_canPrune = weightsValid;
        m_constantShare = ConstantShare();

        const float multiplier = a_query.m_minima.m_favourMultiplier;
        const Kernels::Detail::StackingFactors factors(static_cast<std::int32_t>(a_query.m_minima.m_favourTags),
                                                       multiplier);
        // The smallest factor of a candidate sharing at most n tags; NaN factors (which make
        // totals NaN, never winning) are left out.
        m_stackingMin[0] = 1.0f;
        for (int n = 1; n < 33; ++n)
        {
            const float factor = factors.m_factor[n];
            m_stackingMin[n] = factor < m_stackingMin[n - 1] ? factor : m_stackingMin[n - 1];
        }
        // A NaN multiplier only makes the favoured totals NaN: the others keep factor 1.
        m_favouredMin = multiplier < 1.0f ? multiplier : 1.0f;
        m_favourMode = MinimaFavourFor(a_query.m_minima);
    }

    // Whether no candidate of a_block can be chosen over a_best: every one is of the current clip
    // with the change enforced, or the block's lower bound is above the best total (or equal to
    // it, with every candidate after the best one).
    bool CanSkip(const PoseSearchBounds::Block& a_block, float a_bound, const PoseSearchResult& a_best) const
    {
        return a_bound > a_best.m_cost || (a_bound == a_best.m_cost && a_block.m_begin > a_best.m_usedIndex);
    }

    // The lower bound of every eligible total in the block; -infinity when none can be given,
    // +infinity when no candidate is eligible.
    float Bound(int a_level, int a_index) const
    {
        return Finish(m_bounds.Level(a_level)[static_cast<std::size_t>(a_index)],
                      Kernels::BlockLowerBound<Wide>(m_bounds.Layout(), m_bound, m_bounds.Values(a_level, a_index)));
    }

    // The bounds of a_parent's children (on level a_level - 1) that are not above a_cutoff, in
    // stored order. Returns how many.
    int BoundChildren(int a_level, int a_parent, float a_cutoff, Ranked* a_out) const
    {
        const PoseSearchBounds::Block& parent = m_bounds.Level(a_level)[static_cast<std::size_t>(a_parent)];
        alignas(64) float sums[Kernels::k_boundChildren];
        Kernels::ChildLowerBounds<Wide>(m_bounds.Layout(), m_bounds.ChildRows(), m_bound,
                                        m_bounds.ChildValues(a_level, a_parent), sums);
        const PoseSearchBounds::Block* children = m_bounds.Level(a_level - 1).data() + parent.m_firstChild;
        int kept = 0;
        for (int i = 0; i < parent.m_childCount; ++i)
        {
            const float bound = Finish(children[i], sums[i] + m_constantShare);
            if (!(bound > a_cutoff))
            {
                a_out[kept++] = {bound, parent.m_firstChild + i};
            }
        }
        return kept;
    }

    // The same, ranked: ascending bound, ties in stored order. Usually only one or two children
    // are left, so they are sorted after the cut.
    int RankChildren(int a_level, int a_parent, float a_cutoff, Ranked* a_out) const
    {
        const int kept = BoundChildren(a_level, a_parent, a_cutoff, a_out);
        for (int i = 1; i < kept; ++i)
        {
            const Ranked entry = a_out[i];
            int at = i;
            while (at > 0 && entry.m_bound < a_out[at - 1].m_bound)
            {
                a_out[at] = a_out[at - 1];
                --at;
            }
            a_out[at] = entry;
        }
        return kept;
    }

private:
    // The share of the floats every leaf holds at one value, which the child rows leave out: the
    // same in every bound, so computed once (as BlockLowerBound would for those floats alone).
    float ConstantShare() const
    {
        const Kernels::BoundLayout& layout = m_bounds.Layout();
        Kernels::BoundQuery only;
        alignas(64) float block[2 * Kernels::BoundQuery::k_maxFloats + 24] = {};
        for (const int f : m_bounds.ConstantFloats())
        {
            only.m_desired[f] = m_bound.m_desired[f];
            only.m_weights[f] = m_bound.m_weights[f];
            block[f] = m_bounds.Values(0, 0)[f];
            block[layout.HighOffset() + f] = block[f];
        }
        return Kernels::BlockLowerBound<Wide>(layout, only, block);
    }

    // A block's bound from the bound a_sum of its pose and trajectory costs: the favours and the
    // enforced clip change folded in, the rounding margins taken off.
    float Finish(const PoseSearchBounds::Block& block, float a_sum) const
    {
        if (m_query.m_minima.m_enforceClipChange && block.m_clipMin == block.m_clipMax &&
            block.m_clipMin == m_query.m_minima.m_currentClipId)
        {
            return std::numeric_limits<float>::infinity();
        }
        if (!m_canPrune)
        {
            return -std::numeric_limits<float>::infinity();
        }
        // Both factors must be at least 0: a product of two negative minima bounds nothing.
        const float tagFactor = TagFactorMin(block.m_favourTagsAny);
        if (!(block.m_favourMin >= 0.0f) || !(tagFactor >= 0.0f))
        {
            return -std::numeric_limits<float>::infinity();
        }
        const float factor = block.m_favourMin * tagFactor;
        float sum = a_sum;
        // A NaN from infinite values bounds nothing; a bound past the largest float is held there
        // so that a total rounded just below it is still above the bound.
        sum = sum >= 0.0f ? std::min(sum, k_floatMax) : 0.0f;
        // The kernels sum in another order (a relative error of well under 2^-16 for these
        // lengths) and may round products to zero below the normal range.
        const float bound = (sum * (1.0f - 1.0f / 16384.0f)) * factor - 1e-37f;
        return bound >= 0.0f ? bound : (bound == bound ? 0.0f : -std::numeric_limits<float>::infinity());
    }

    float TagFactorMin(std::int32_t a_blockTags) const
    {
        const auto tags = static_cast<std::uint32_t>(m_query.m_minima.m_favourTags);
        const auto block = static_cast<std::uint32_t>(a_blockTags);
        switch (m_favourMode)
        {
            case Kernels::EMinimaFavour::None:
                return 1.0f;
            case Kernels::EMinimaFavour::Exclusive:
                return (tags & ~block) == 0 ? m_favouredMin : 1.0f;
            case Kernels::EMinimaFavour::Inclusive:
                return (tags & block) != 0 ? m_favouredMin : 1.0f;
            case Kernels::EMinimaFavour::Stacking:
                return m_stackingMin[std::popcount(tags & block)];
        }
        return 1.0f;
    }

    const PoseSearchBounds& m_bounds;
    const PoseSearchQuery& m_query;
    Kernels::BoundQuery m_bound;
    bool m_canPrune = false;
    float m_constantShare = 0.0f;
    float m_favouredMin = 1.0f;
    float m_stackingMin[33] = {};
    Kernels::EMinimaFavour m_favourMode = Kernels::EMinimaFavour::None;
};

// Asks for a parent's child values ahead of their pass: the bounds are megabytes, read a few
// kilobytes at a time in an order the hardware cannot guess.
void PrefetchChildValues(const PoseSearchBounds& a_bounds, int a_level, int a_parent)
{
    const std::uint16_t* values = a_bounds.ChildValues(a_level, a_parent);
    const int halves = a_bounds.ChildRows().Rows() * Kernels::k_boundChildren;
    constexpr int k_lineHalves = 32;
    for (int h = 0; h < halves; h += k_lineHalves)
    {
        __builtin_prefetch(values + h);
    }
}

void RunPruned(Search& a_search, const PoseSearchBounds& a_bounds)
{
    const BoundSearch bounds(a_bounds, a_search.m_native, a_search.m_query);
    // The current pose's leaf first: its costs are usually near the winner's, which makes the
    // first bound to beat a tight one.
    const int currentLeaf = a_search.m_currentUsed >= 0 ? a_bounds.LeafOf(a_search.m_currentUsed) : -1;
    if (currentLeaf >= 0 && bounds.Bound(0, currentLeaf) != std::numeric_limits<float>::infinity())
    {
        const PoseSearchBounds::Block& leaf = a_bounds.Level(0)[static_cast<std::size_t>(currentLeaf)];
        a_search.Keep(a_search.Evaluate(leaf.m_begin, leaf.m_end));
    }

    const auto visitGroup = [&](int a_group)
    {
        Ranked leaves[PoseSearchBounds::k_fanout];
        const int leafCount = bounds.RankChildren(1, a_group, a_search.m_result.m_cost, leaves);
        for (int l = 0; l < leafCount; ++l)
        {
            const int leaf = leaves[l].m_index;
            const PoseSearchBounds::Block& block = a_bounds.Level(0)[static_cast<std::size_t>(leaf)];
            if (leaf == currentLeaf || bounds.CanSkip(block, leaves[l].m_bound, a_search.m_result))
            {
                continue;
            }
            a_search.Keep(a_search.Evaluate(block.m_begin, block.m_end));
        }
    };
    const auto regions = a_bounds.Level(2);
    const auto groups = a_bounds.Level(1);
    constexpr int k_rankedGroups = 4096;  // half a million poses
    if (groups.size() <= static_cast<std::size_t>(k_rankedGroups))
    {
        // The bound of every group of a region the current leaf's best does not rule out (a
        // region's at a time), then the groups best bound first across the whole copy: the
        // cheapest candidates are found early, so few groups need their leaves.
        Ranked order[k_rankedGroups];
        int count = 0;
        for (int r = 0; r < static_cast<int>(regions.size()); ++r)
        {
            if (bounds.CanSkip(regions[static_cast<std::size_t>(r)], bounds.Bound(2, r), a_search.m_result))
            {
                continue;
            }
            if (r + 1 < static_cast<int>(regions.size()))
            {
                PrefetchChildValues(a_bounds, 2, r + 1);
            }
            count += bounds.BoundChildren(2, r, a_search.m_result.m_cost, order + count);
        }
        // Taken from a heap, smallest bound (then index) first: usually only a few groups are
        // visited before the bounds pass the best, so sorting them all would be wasted.
        const auto after = [](const Ranked& a_l, const Ranked& a_r)
        { return a_l.m_bound > a_r.m_bound || (a_l.m_bound == a_r.m_bound && a_l.m_index > a_r.m_index); };
        std::make_heap(order, order + count, after);
        // The next few groups are taken off the heap ahead of their turn and their child values
        // fetched: a group's pass is bound by the wait for its bounds, not by its arithmetic.
        // The visiting order stays the heap's.
        constexpr int k_ahead = 4;
        Ranked ahead[k_ahead];
        int first = 0;
        int queued = 0;
        int left = count;
        for (;;)
        {
            while (queued < k_ahead && left > 0)
            {
                std::pop_heap(order, order + left, after);
                const Ranked next = order[--left];
                if (next.m_bound > a_search.m_result.m_cost)
                {
                    left = 0;  // the best only falls, so every later group stays out too
                    break;
                }
                PrefetchChildValues(a_bounds, 1, next.m_index);
                ahead[(first + queued++) % k_ahead] = next;
            }
            if (queued == 0)
            {
                break;
            }
            const Ranked next = ahead[first];
            first = (first + 1) % k_ahead;
            --queued;
            if (next.m_bound > a_search.m_result.m_cost)
            {
                break;  // and so is every later one
            }
            if (!bounds.CanSkip(groups[static_cast<std::size_t>(next.m_index)], next.m_bound, a_search.m_result))
            {
                visitGroup(next.m_index);
            }
        }
    }
    else
    {
        // Larger copies: region by region in index order, the groups of each best bound first.
        for (int r = 0; r < static_cast<int>(regions.size()); ++r)
        {
            if (bounds.CanSkip(regions[static_cast<std::size_t>(r)], bounds.Bound(2, r), a_search.m_result))
            {
                continue;
            }
            Ranked ranked[PoseSearchBounds::k_fanout];
            const int count = bounds.RankChildren(2, r, a_search.m_result.m_cost, ranked);
            for (int g = 0; g < count; ++g)
            {
                if (!bounds.CanSkip(groups[static_cast<std::size_t>(ranked[g].m_index)], ranked[g].m_bound,
                                    a_search.m_result))
                {
                    visitGroup(ranked[g].m_index);
                }
            }
        }
    }

    // The slots as the reduction needs them: the winner's batch holds it, no other batch can win.
    std::fill(a_search.m_buffers.m_chosenIds.begin(), a_search.m_buffers.m_chosenIds.end(), 0);
    std::fill(a_search.m_buffers.m_chosenCosts.begin(), a_search.m_buffers.m_chosenCosts.end(), k_floatMax);
    if (a_search.m_result.m_cost < k_floatMax)
    {
        const auto slot = static_cast<std::size_t>(a_search.m_result.m_usedIndex / k_batch);
        a_search.m_buffers.m_chosenIds[slot] = a_search.m_result.m_usedIndex;
        a_search.m_buffers.m_chosenCosts[slot] = a_search.m_result.m_cost;
    }
}

}  // namespace

PoseSearchQuery MakePoseSearchQuery(const OrvoNativeAnimData& a_native, EPoseMatchMethod a_method,
                                    const PoseData& a_current, const CalibrationData& a_calibration,
                                    float a_poseInterval, std::span<const TrajectoryPoint> a_desiredGoal,
                                    const MinimaSettings& a_minima, int a_currentPoseId,
                                    bool a_favourCurrentPose, float a_currentPoseFavour)
{
    PoseSearchQuery query;
    query.m_poseMethod = a_method;
    const PoseJobWeights weights = MakePoseJobWeights(a_calibration, a_native.JointCount());
    a_native.VisitPoseBuffer(
        [&]<int TJoints>(std::integral_constant<int, TJoints>, const auto&)
        {
            using Record = typename PoseRecordFor<TJoints>::Type;
            const Record desired = PackCurrentPose<Record>(a_current);
            const Record perFloat = MakePoseWeights<Record>(weights.m_position, weights.m_velocity, weights.m_body);
            std::memcpy(query.m_desiredPose, RecordFloats(desired), sizeof(Record));
            std::memcpy(query.m_poseWeights, RecordFloats(perFloat), sizeof(Record));
            return 0;
        });
    query.m_resultantVelocityWeight = weights.m_resultantVelocity;
    query.m_poseInterval = a_poseInterval;
    a_native.VisitTrajectoryBuffer(
        [&]<int TPoints>(std::integral_constant<int, TPoints>, const auto&)
        {
            using Record = typename TrajectoryRecordFor<TPoints>::Type;
            const Record desired = PackDesiredTrajectory<Record>(a_desiredGoal, TPoints);
            std::memcpy(query.m_desiredTrajectory, RecordFloats(desired), sizeof(Record));
            return 0;
        });
    const TrajectoryJobWeights trajectoryWeights = MakeTrajectoryJobWeights(a_calibration);
    query.m_trajectoryPositionWeight = trajectoryWeights.m_position;
    query.m_trajectoryFacingWeight = trajectoryWeights.m_facing;
    query.m_minima = a_minima;
    query.m_currentPoseId = a_currentPoseId;
    query.m_favourCurrentPose = a_favourCurrentPose;
    query.m_currentPoseFavour = a_currentPoseFavour;
    return query;
}

BoundWeighting BoundWeightingOf(const PoseSearchQuery& a_query)
{
    BoundWeighting weighting;
    weighting.m_poseWeights = a_query.m_poseWeights;
    weighting.m_resultantVelocityWeight =
        a_query.m_poseMethod == EPoseMatchMethod::VelocityCosting ? a_query.m_resultantVelocityWeight : 0.0f;
    weighting.m_trajectoryPositionWeight = a_query.m_trajectoryPositionWeight;
    weighting.m_trajectoryFacingWeight = a_query.m_trajectoryFacingWeight;
    return weighting;
}

bool CanRunPoseSearch(EPoseSearchPath a_path, const OrvoNativeAnimData& a_native, const PoseSearchBounds* a_bounds,
                      const PoseSearchBuffers& a_buffers, int a_numPoses)
{
    const auto batches = static_cast<std::size_t>((std::max(a_numPoses, 0) + k_batch - 1) / k_batch);
    const auto poses = static_cast<std::size_t>(std::max(a_numPoses, 0));
    if (!a_native.IsSearchable() || a_numPoses <= 0 ||
        a_numPoses > static_cast<int>(a_native.UsedPoseIds.size()) || a_buffers.m_poseCosts.size() < poses ||
        a_buffers.m_trajCosts.size() < poses || a_buffers.m_chosenIds.size() < batches ||
        a_buffers.m_chosenCosts.size() < batches)
    {
        return false;
    }
    // Bounds of another copy (or of a copy since rebuilt) would bound other poses.
    return a_path != EPoseSearchPath::Pruned ||
           (a_bounds != nullptr && a_bounds->PoseCount() == a_numPoses && !a_bounds->IsEmpty());
}

PoseSearchResult RunPoseSearch(EPoseSearchPath a_path, const OrvoNativeAnimData& a_native,
                               const PoseSearchBounds* a_bounds, const PoseSearchQuery& a_query,
                               const PoseSearchBuffers& a_buffers, int a_numPoses)
{
    if (!CanRunPoseSearch(a_path, a_native, a_bounds, a_buffers, a_numPoses))
    {
        return {};
    }
    Search search(a_native, a_query, a_buffers);
    if (a_path == EPoseSearchPath::Pruned)
    {
        RunPruned(search, *a_bounds);
    }
    else
    {
        RunOneJob(search, a_numPoses);
    }
    return search.m_result;
}

void RunCrowdSearch(EPoseSearchPath a_path, const OrvoNativeAnimData& a_native, const PoseSearchBounds* a_bounds,
                    std::span<const CrowdSearchQuery> a_queries, int a_numPoses)
{
    if (a_path == EPoseSearchPath::Pruned)
    {
        // A pruned search reads a few leaves of its own, in its own order; sharing a pass would
        // give up that order, so the queries run one after another.
        for (const CrowdSearchQuery& entry : a_queries)
        {
            *entry.m_result = RunPoseSearch(a_path, a_native, a_bounds, *entry.m_query, entry.m_buffers, a_numPoses);
        }
        return;
    }
    RunCrowdBatches(a_native, a_queries, a_numPoses, 0, (a_numPoses + k_batch - 1) / k_batch);
    for (const CrowdSearchQuery& entry : a_queries)
    {
        *entry.m_result = CrowdSearchResult(a_native, entry.m_buffers, a_numPoses);
    }
}

void RunCrowdBatches(const OrvoNativeAnimData& a_native, std::span<const CrowdSearchQuery> a_queries,
                     int a_numPoses, int a_firstBatch, int a_batchCount)
{
    // Up to k_crowdGroup queries at a time evaluate each batch while its records are in cache.
    for (std::size_t first = 0; first < a_queries.size(); first += k_crowdGroup)
    {
        const std::span<const CrowdSearchQuery> group =
            a_queries.subspan(first, std::min(k_crowdGroup, a_queries.size() - first));
        std::optional<Search> searches[k_crowdGroup];
        for (std::size_t q = 0; q < group.size(); ++q)
        {
            if (CanRunPoseSearch(EPoseSearchPath::OneJob, a_native, nullptr, group[q].m_buffers, a_numPoses))
            {
                searches[q].emplace(a_native, *group[q].m_query, group[q].m_buffers);
            }
        }
        const int end = std::min(a_firstBatch + a_batchCount, (a_numPoses + k_batch - 1) / k_batch);
        for (int slot = std::max(a_firstBatch, 0); slot < end; ++slot)
        {
            for (std::size_t q = 0; q < group.size(); ++q)
            {
                if (searches[q])
                {
                    EvaluateBatch(*searches[q], slot * k_batch, slot, a_numPoses);
                }
            }
        }
    }
}

PoseSearchResult CrowdSearchResult(const OrvoNativeAnimData& a_native, const PoseSearchBuffers& a_buffers,
                                   int a_numPoses)
{
    if (!CanRunPoseSearch(EPoseSearchPath::OneJob, a_native, nullptr, a_buffers, a_numPoses))
    {
        return {};
    }
    // The batches kept the earliest index among equal costs, and the first strictly cheaper slot
    // is the earliest batch among equal ones: OneJob's winner.
    const Kernels::MinimumResult best =
        Kernels::ReduceBatchMinima(a_buffers.m_chosenIds, a_buffers.m_chosenCosts, (a_numPoses + k_batch - 1) / k_batch);
    PoseSearchResult result;
    result.m_searched = true;
    result.m_usedIndex = best.m_usedIndex;
    result.m_cost = best.m_cost;
    result.m_posesEvaluated = a_numPoses;
    return result;
}

}  // namespace Orvo
