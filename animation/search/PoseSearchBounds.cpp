/*
 * Condenses the used poses of a packed set into a three-level tree of value ranges. Consecutive
 * poses form leaves that keep the low and high of their pose, residual and trajectory values; the
 * leaves are then reordered so that alike ones are neighbours, and runs of k_fanout neighbours
 * become the blocks of the next level. The constructor does it all in a fixed order, since later
 * steps read what earlier ones left: layout, leaves, child rows, leaf order, level 1, level 2.
 * Lows are rounded down and highs up, so a stored range still contains the values it came from,
 * NaN aside.
 */
#include "animation/search/PoseSearchBounds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "animation/search/PackedPoseSet.h"
#include "animation/search/kernels/HalfFloat.h"
#include "animation/search/kernels/RecordLayout.h"

namespace Orvo
{
namespace
{

constexpr float k_infinity = std::numeric_limits<float>::infinity();

// A double rounded to the float at or below it (or at or above it), so that bounds made in
// double stay bounds in float.
float RoundDown(double a_value)
{
    // The cast rounds to nearest and can land above the value: 0.1 becomes about 0.1000000015, so
    // the result is the next float below, about 0.0999999940. NaN compares false and comes back as
    // NaN.
    const float f = static_cast<float>(a_value);
    return static_cast<double>(f) > a_value ? std::nextafter(f, -k_infinity) : f;
}
// Mirror of RoundDown: 0.3 becomes about 0.3000000119, which is already above and stays, while a
// cast that lands below moves up one float.
float RoundUp(double a_value)
{
    const float f = static_cast<float>(a_value);
    return static_cast<double>(f) < a_value ? std::nextafter(f, k_infinity) : f;
}

}  // namespace

// The weighting affects only the order of the leaves, and so which leaves share a parent. The
// ranges of the leaves themselves do not depend on it.
PoseSearchBounds::PoseSearchBounds(const PackedPoseSet& a_set, float a_poseInterval, const BoundWeighting& a_weighting)
{
    if (!a_set.IsSearchable())
    {
        // The levels stay empty, so there are no blocks to visit.
        return;
    }
    // 0 stands for "no usable interval": BuildLeaves then leaves the residuals at 0 instead of
    // dividing by it, and SetPairMargins leaves the margins at 0.
    m_poseInterval = std::isfinite(a_poseInterval) && a_poseInterval > 0.0f ? a_poseInterval : 0.0f;
    m_poseCount = static_cast<int>(a_set.UsedPoseIds.size());
    a_set.VisitPoseBuffer(
        [&]<int TJoints>(std::integral_constant<int, TJoints>, const auto& a_buffer)
        {
            using Record = std::remove_cvref_t<decltype(a_buffer[0])>;
            m_layout.m_poseFloats = k_recordFloats<Record>;
            m_layout.m_pairs = 3 * TJoints;
            for (int pair = 0; pair < 3 * TJoints; ++pair)
            {
                // Pairs run joint by joint with three axes each: pair 7 is joint 2, axis 1. Both
                // lists hold float indices within the pose record and share the pair index, so
                // they must grow together.
                m_pairVelocity.push_back(PoseLayout<Record>::Velocity(pair / 3).Float(pair % 3));
                m_pairPosition.push_back(PoseLayout<Record>::Position(pair / 3).Float(pair % 3));
            }
            return 0;
        });
    a_set.VisitTrajectoryBuffer(
        [&](auto, const auto& a_buffer)
        {
            using Record = std::remove_cvref_t<decltype(a_buffer[0])>;
            // A trajectory row contributes one facing float; the rest of the record, padding
            // included, counts as positions.
            m_layout.m_facings = TrajectoryLayout<Record>::k_rows;
            m_layout.m_positions = k_recordFloats<Record> - m_layout.m_facings;
            return 0;
        });
    BuildLeaves(a_set);
    MapChildRows();
    // Must come before the levels are built, because a parent takes its children by consecutive
    // slot. Reordering leaves afterwards would detach the parents from the ranges they cover.
    OrderLeavesByLikeness(a_weighting);
    BuildLevel(1);
    BuildLevel(2);
}

// Works in leaf order, where leaf l covers the packed poses from l * k_leafPoses on and the last
// leaf may be short. A leaf's floats are gathered in double into one row per pose, folded into low
// and high, and rounded outward only at the end.
void PoseSearchBounds::BuildLeaves(const PackedPoseSet& a_set)
{
    const int n = m_poseCount;
    const int leaves = (n + k_leafPoses - 1) / k_leafPoses;
    const int stride = m_layout.Stride();
    const int end = m_layout.EndFloats();
    m_levels[0].resize(static_cast<std::size_t>(leaves));
    m_values[0].assign(static_cast<std::size_t>(leaves) * static_cast<std::size_t>(stride), 0.0f);
    const double interval = m_poseInterval;
    std::vector<double> low(static_cast<std::size_t>(end));
    std::vector<double> high(static_cast<std::size_t>(end));
    std::vector<double> row(static_cast<std::size_t>(end));

    for (int leaf = 0; leaf < leaves; ++leaf)
    {
        Block& block = m_levels[0][static_cast<std::size_t>(leaf)];
        block.m_begin = leaf * k_leafPoses;
        block.m_end = std::min(n, block.m_begin + k_leafPoses);
        block.m_favourMin = k_infinity;
        block.m_clipMin = std::numeric_limits<std::int32_t>::max();
        block.m_clipMax = std::numeric_limits<std::int32_t>::min();
        // Starts as an inverted range, so the first number that is not NaN replaces both ends.
        std::fill(low.begin(), low.end(), static_cast<double>(k_infinity));
        std::fill(high.begin(), high.end(), -static_cast<double>(k_infinity));
        for (int i = block.m_begin; i < block.m_end; ++i)
        {
            // Clears what the previous pose left, so padding and residuals that are not computed
            // read as 0.
            std::fill(row.begin(), row.end(), 0.0);
            a_set.VisitPoseBuffer(
                [&](auto, const auto& a_buffer)
                {
                    const float* floats = RecordFloats(a_buffer[i]);
                    for (int f = 0; f < m_layout.m_poseFloats; ++f)
                    {
                        row[static_cast<std::size_t>(m_layout.PoseOffset() + f)] = floats[f];
                    }
                    // The residual, velocity minus position over interval, gets its own range
                    // because separate ranges would give a looser one. With interval 0.5, poses (v
                    // 1, p 0) and (v 3, p 1) both have residual 1, yet combining v in [1, 3] with
                    // p / interval in [0, 2] would allow -1 to 3.
                    for (int p = 0; p < m_layout.m_pairs && interval > 0.0; ++p)
                    {
                        const auto pair = static_cast<std::size_t>(p);
                        row[static_cast<std::size_t>(m_layout.PairOffset() + p)] =
                            static_cast<double>(floats[m_pairVelocity[pair]]) -
                            static_cast<double>(floats[m_pairPosition[pair]]) / interval;
                    }
                    return 0;
                });
            a_set.VisitTrajectoryBuffer(
                [&](auto, const auto& a_buffer)
                {
                    using Record = std::remove_cvref_t<decltype(a_buffer[0])>;
                    const float* floats = RecordFloats(a_buffer[i]);
                    int position = 0;
                    int facing = 0;
                    for (int f = 0; f < k_recordFloats<Record>; ++f)
                    {
                        // Facings and positions are mixed within the record but carry different
                        // weights and cost forms, so they are sorted into two sections, each in
                        // record order.
                        const int at = IsFacingFloat<Record>(f) ? m_layout.FacingOffset() + facing++
                                                                : m_layout.PositionOffset() + position++;
                        row[static_cast<std::size_t>(at)] = floats[f];
                    }
                    return 0;
                });
            // A float that is NaN in all poses of the leaf keeps the inverted range, low +infinity
            // and high -infinity.
            for (std::size_t f = 0; f < row.size(); ++f)
            {
                // NaN compares false both ways and is left out.
                low[f] = row[f] < low[f] ? row[f] : low[f];
                high[f] = row[f] > high[f] ? row[f] : high[f];
            }
            const float favour = a_set.FavourPacked[i];
            block.m_favourMin = favour < block.m_favourMin ? favour : block.m_favourMin;
            // The union of the tags: a bit that is clear here is clear in every pose of the leaf,
            // while a set bit says only that at least one pose has it.
            block.m_favourTagsAny |= static_cast<std::int32_t>(a_set.FavourTagsPacked[i]);
            block.m_clipMin = std::min(block.m_clipMin, a_set.ClipIdsPacked[i]);
            block.m_clipMax = std::max(block.m_clipMax, a_set.ClipIdsPacked[i]);
        }
        float* values = m_values[0].data() + static_cast<std::size_t>(leaf) * static_cast<std::size_t>(stride);
        for (int f = 0; f < end; ++f)
        {
            // A padding float is 0 in every pose, so its bounds are 0 as well.
            values[f] = RoundDown(low[static_cast<std::size_t>(f)]);
            values[m_layout.HighOffset() + f] = RoundUp(high[static_cast<std::size_t>(f)]);
        }
        // Must follow the loop above, since the margins are computed from the lows and highs just
        // stored.
        SetPairMargins(values);
    }
}

// Decides which floats get a row in the children tables of the upper levels. A float that is the
// same everywhere cannot tell blocks apart, so it goes to m_constantFloats and takes no row. The
// result depends on the set of leaves and not on their order.
void PoseSearchBounds::MapChildRows()
{
    const int leaves = static_cast<int>(m_levels[0].size());
    // A float whose every leaf holds one value (NaNs left out) adds the same to every bound.
    const auto constant = [&](int a_float)
    {
        // Without leaves there is no first value to read, so nothing counts as constant.
        if (leaves == 0)
        {
            return false;
        }
        const float value = Values(0, 0)[a_float];
        for (int l = 0; l < leaves; ++l)
        {
            const float* values = Values(0, l);
            // Both ends must equal the first leaf's low; equal lows alone would let a leaf with a
            // wider range pass.
            if (!(values[a_float] == value && values[m_layout.HighOffset() + a_float] == value))
            {
                return false;
            }
        }
        return true;
    };
    // The order of the sections fixes the order of the rows, and BuildLevel finds the pair rows by
    // counting past the pose rows.
    const int sections[Kernels::ChildRowMap::k_sections][2] = {{m_layout.PoseOffset(), m_layout.m_poseFloats},
                                                               {m_layout.PairOffset(), m_layout.m_pairs},
                                                               {m_layout.PositionOffset(), m_layout.m_positions},
                                                               {m_layout.FacingOffset(), m_layout.m_facings}};
    int row = 0;
    for (int section = 0; section < Kernels::ChildRowMap::k_sections; ++section)
    {
        const auto [begin, count] = sections[section];
        for (int f = begin; f < begin + count; ++f)
        {
            // Pair rows stay: their ends also carry the margins, which vary.
            if (section != 1 && constant(f))
            {
                m_constantFloats.push_back(f);
                continue;
            }
            // Rows are packed without gaps, so row and float index part ways after the first
            // constant float. The index is stored in eight bits and must stay below 256; the
            // largest records need 51 + 24 + 48 = 123 before any padding.
            m_childRows.m_float[row++] = static_cast<std::uint8_t>(f);
            ++m_childRows.m_count[section];
        }
    }
}

// Gives one weight per value in the order of the value rows, or an empty vector when there are too
// few pose weights. The caller takes empty as the sign to scale by spread instead.
std::vector<double> PoseSearchBounds::ValueWeights(const BoundWeighting& a_weighting) const
{
    if (a_weighting.m_poseWeights.size() < static_cast<std::size_t>(m_layout.m_poseFloats))
    {
        return {};
    }
    // Zero, negative, infinite and NaN weights all become 0, so the square roots taken from them
    // later stay real and finite.
    const auto kept = [](float a_weight) { return a_weight > 0.0f && std::isfinite(a_weight) ? static_cast<double>(a_weight) : 0.0; };
    std::vector<double> weights(static_cast<std::size_t>(m_layout.EndFloats()), 0.0);
    for (int f = 0; f < m_layout.m_poseFloats; ++f)
    {
        weights[static_cast<std::size_t>(m_layout.PoseOffset() + f)] = kept(a_weighting.m_poseWeights[static_cast<std::size_t>(f)]);
    }
    for (int p = 0; p < m_layout.m_pairs; ++p)
    {
        // A residual is weighted by its velocity float's weight times the resultant velocity
        // weight, so either being 0 removes it from the ordering.
        const float velocity = a_weighting.m_poseWeights[static_cast<std::size_t>(m_pairVelocity[static_cast<std::size_t>(p)])];
        weights[static_cast<std::size_t>(m_layout.PairOffset() + p)] = kept(velocity * a_weighting.m_resultantVelocityWeight);
    }
    for (int f = 0; f < m_layout.m_positions; ++f)
    {
        weights[static_cast<std::size_t>(m_layout.PositionOffset() + f)] = kept(a_weighting.m_trajectoryPositionWeight);
    }
    for (int f = 0; f < m_layout.m_facings; ++f)
    {
        weights[static_cast<std::size_t>(m_layout.FacingOffset() + f)] = kept(a_weighting.m_trajectoryFacingWeight);
    }
    return weights;
}

// Places the leaves as points in a scaled value space, halves them recursively until the order is
// settled, then moves blocks and values into that order. Poses keep their packed indices; only the
// slots of the leaves change.
void PoseSearchBounds::OrderLeavesByLikeness(const BoundWeighting& a_weighting)
{
    const int leaves = static_cast<int>(m_levels[0].size());
    const int end = m_layout.EndFloats();
    // A leaf's place in value space: the middle of its range for every value, scaled so that a
    // distance there is what the difference costs, or without weights by the spread of those
    // middles over all leaves so that metres, metres per second and degrees weigh alike.
    std::vector<float> centre(static_cast<std::size_t>(leaves) * static_cast<std::size_t>(end));
    std::vector<double> sum(static_cast<std::size_t>(end));
    std::vector<double> squares(static_cast<std::size_t>(end));
    for (int l = 0; l < leaves; ++l)
    {
        const float* values = Values(0, l);
        for (int f = 0; f < end; ++f)
        {
            const double middle = 0.5 * (static_cast<double>(values[f]) + values[m_layout.HighOffset() + f]);
            // An inverted or infinite range has no finite middle. 0 stands in for it, as one NaN
            // would otherwise spoil the sums of that value for all leaves.
            const double kept = std::isfinite(middle) ? middle : 0.0;
            centre[static_cast<std::size_t>(l) * static_cast<std::size_t>(end) + static_cast<std::size_t>(f)] =
                static_cast<float>(kept);
            sum[static_cast<std::size_t>(f)] += kept;
            squares[static_cast<std::size_t>(f)] += kept * kept;
        }
    }
    const std::vector<double> weights = ValueWeights(a_weighting);
    std::vector<float> scale(static_cast<std::size_t>(end));
    for (std::size_t f = 0; f < scale.size(); ++f)
    {
        const double mean = sum[f] / std::max(leaves, 1);
        // The standard deviation of the middles. Rounding can push the difference slightly below 0
        // when they are nearly equal, hence the clamp before the root.
        const double spread = std::sqrt(std::max(0.0, squares[f] / std::max(leaves, 1) - mean * mean));
        // Leaves that agree in a value cannot be separated by it, and dividing by such a spread
        // would blow up rounding noise.
        if (spread <= 1e-9)
        {
            scale[f] = 0.0f;
        }
        else if (weights.empty())
        {
            scale[f] = static_cast<float>(1.0 / spread);
        }
        else
        {
            // Squared terms cost w d^2, so d scales by sqrt(w); the facing term is linear, w |d|,
            // and is scaled to cost alike at a difference of one spread.
            const bool facing = static_cast<int>(f) >= m_layout.FacingOffset();
            // A squared term with w = 4 gets scale 2, so d = 3 gives 6^2 = 36 = 4 * 3^2. A facing
            // with w = 4 and spread 2 gets sqrt(2), so d = 2 gives 2 * 2^2 = 8 = 4 * |2|.
            scale[f] = static_cast<float>(std::sqrt(facing ? weights[f] / spread : weights[f]));
        }
    }
    // The leaves' places in the scaled space, one row of end values per leaf.
    std::vector<float> point(centre.size());
    for (std::size_t i = 0; i < point.size(); ++i)
    {
        point[i] = centre[i] * scale[i % static_cast<std::size_t>(end)];
    }
    const auto at = [&](int a_leaf) { return point.data() + static_cast<std::size_t>(a_leaf) * static_cast<std::size_t>(end); };
    std::vector<int> order(static_cast<std::size_t>(leaves));
    for (int l = 0; l < leaves; ++l)
    {
        order[static_cast<std::size_t>(l)] = l;
    }
    std::vector<double> mean(static_cast<std::size_t>(end));
    std::vector<double> axis(static_cast<std::size_t>(end));
    std::vector<double> next(static_cast<std::size_t>(end));
    std::vector<double> projection(static_cast<std::size_t>(leaves));
    // Halves across the direction the leaves spread most, recursively: alike poses vary together
    // in many values at once (a joint's position with its velocity and residual, the trajectory's
    // points with one another), so a cut across their principal direction leaves both halves
    // compact in all of those values, where a cut along the single widest value leaves them wide
    // in the others (a standing pose then meets a hundred groups). The direction comes from a few
    // power iterations started at the widest value. The first half is cut at a whole number of
    // regions or groups where the range holds more, so they are cells of the halving too.
    constexpr int k_iterations = 8;
    // Sorts order[a_begin, a_end) in place. The scratch vectors are shared by all depths of the
    // recursion, which works because a call has finished with them before it recurses.
    const auto split = [&](auto& a_self, int a_begin, int a_end) -> void
    {
        const int size = a_end - a_begin;
        if (size <= 1)
        {
            return;
        }
        int widest = 0;
        float widestSpan = -1.0f;
        std::fill(mean.begin(), mean.end(), 0.0);
        for (int f = 0; f < end; ++f)
        {
            float low = std::numeric_limits<float>::max();
            float high = -std::numeric_limits<float>::max();
            for (int i = a_begin; i < a_end; ++i)
            {
                const float v = at(order[static_cast<std::size_t>(i)])[f];
                low = std::min(low, v);
                high = std::max(high, v);
                mean[static_cast<std::size_t>(f)] += v;
            }
            mean[static_cast<std::size_t>(f)] /= size;
            if (high - low > widestSpan)
            {
                widestSpan = high - low;
                widest = f;
            }
        }
        std::fill(axis.begin(), axis.end(), 0.0);
        axis[static_cast<std::size_t>(widest)] = 1.0;
        for (int iteration = 0; iteration < k_iterations; ++iteration)
        {
            std::fill(next.begin(), next.end(), 0.0);
            for (int i = a_begin; i < a_end; ++i)
            {
                const float* x = at(order[static_cast<std::size_t>(i)]);
                double along = 0.0;
                for (int f = 0; f < end; ++f)
                {
                    along += (x[f] - mean[static_cast<std::size_t>(f)]) * axis[static_cast<std::size_t>(f)];
                }
                for (int f = 0; f < end; ++f)
                {
                    // Adds up the spread matrix times the axis leaf by leaf, without forming the
                    // matrix, so a step costs leaves times values. Repeating it turns the axis
                    // towards the direction of largest spread.
                    next[static_cast<std::size_t>(f)] += (x[f] - mean[static_cast<std::size_t>(f)]) * along;
                }
            }
            double length = 0.0;
            for (const double v : next)
            {
                length += v * v;
            }
            length = std::sqrt(length);
            if (!(length > 0.0) || !std::isfinite(length))
            {
                break;  // every leaf alike along it (or the values overflow): keep the last axis
            }
            for (std::size_t f = 0; f < next.size(); ++f)
            {
                axis[f] = next[f] / length;
            }
        }
        for (int i = a_begin; i < a_end; ++i)
        {
            const int leaf = order[static_cast<std::size_t>(i)];
            double along = 0.0;
            for (int f = 0; f < end; ++f)
            {
                // The mean is not subtracted here: it would shift all projections of the range by
                // the same amount and leave their order alone.
                along += at(leaf)[f] * axis[static_cast<std::size_t>(f)];
            }
            projection[static_cast<std::size_t>(leaf)] = along;
        }
        const int unit = size > k_fanout * k_fanout ? k_fanout * k_fanout : (size > k_fanout ? k_fanout : 1);
        // Rounds the middle up to a whole unit, so the second half also starts on a unit boundary.
        // With a fan-out of 8, say, 100 leaves use unit 64 and split 64 and 36; the 36 use unit 8
        // and split 24 and 12. Both halves keep at least one leaf, so the recursion ends.
        const int half = std::min(size - 1, (size / 2 + unit - 1) / unit * unit);
        const auto first = order.begin() + a_begin;
        // Ties by leaf, so the order is the same on every standard library.
        std::nth_element(first, first + half, order.begin() + a_end,
                         [&](int a_l, int a_r)
                         {
                             const double l = projection[static_cast<std::size_t>(a_l)];
                             const double r = projection[static_cast<std::size_t>(a_r)];
                             return l < r || (l == r && a_l < a_r);
                         });
        a_self(a_self, a_begin, a_begin + half);
        a_self(a_self, a_begin + half, a_end);
    };
    split(split, 0, leaves);

    std::vector<Block> blocks(static_cast<std::size_t>(leaves));
    std::vector<float> values(m_values[0].size());
    const auto stride = static_cast<std::size_t>(m_layout.Stride());
    m_leafSlot.assign(static_cast<std::size_t>(leaves), 0);
    for (int slot = 0; slot < leaves; ++slot)
    {
        const int leaf = order[static_cast<std::size_t>(slot)];
        blocks[static_cast<std::size_t>(slot)] = m_levels[0][static_cast<std::size_t>(leaf)];
        std::copy_n(Values(0, leaf), stride, values.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(slot) * stride));
        // The inverse of order: for order {2, 0, 1} it holds {1, 2, 0}. A pose's leaf is its
        // packed index / k_leafPoses, and this gives the slot where that leaf's block now lies.
        m_leafSlot[static_cast<std::size_t>(leaf)] = slot;
    }
    m_levels[0] = std::move(blocks);
    m_values[0] = std::move(values);
}

// Builds one level from the finished level below. A block keeps the union of its children's
// ranges, and also a table of those children's ranges laid out so that they can be compared side
// by side.
void PoseSearchBounds::BuildLevel(int a_level)
{
    const std::vector<Block>& children = m_levels[a_level - 1];
    const int count = (static_cast<int>(children.size()) + k_fanout - 1) / k_fanout;
    const int stride = m_layout.Stride();
    const int end = m_layout.EndFloats();
    std::vector<Block>& blocks = m_levels[a_level];
    blocks.resize(static_cast<std::size_t>(count));
    m_values[a_level].assign(static_cast<std::size_t>(count) * static_cast<std::size_t>(stride), 0.0f);
    const int rows = m_childRows.Rows();
    const int endRows = m_childRows.EndRows();
    const int firstPairRow = m_childRows.m_count[0];
    // Lanes past m_childCount in the last block keep these zeros, which read as the range [0, 0]
    // and not as empty. A reader has to go by m_childCount.
    m_childValues[a_level].assign(
        static_cast<std::size_t>(count) * static_cast<std::size_t>(rows) * static_cast<std::size_t>(k_fanout), 0);
    for (int b = 0; b < count; ++b)
    {
        Block& block = blocks[static_cast<std::size_t>(b)];
        block.m_firstChild = b * k_fanout;
        block.m_childCount = std::min(k_fanout, static_cast<int>(children.size()) - block.m_firstChild);
        block.m_begin = std::numeric_limits<int>::max();
        block.m_favourMin = k_infinity;
        block.m_clipMin = std::numeric_limits<std::int32_t>::max();
        block.m_clipMax = std::numeric_limits<std::int32_t>::min();
        float* values = m_values[a_level].data() + static_cast<std::size_t>(b) * static_cast<std::size_t>(stride);
        std::fill(values, values + end, k_infinity);
        std::fill(values + m_layout.HighOffset(), values + m_layout.HighOffset() + end, -k_infinity);
        for (int c = block.m_firstChild; c < block.m_firstChild + block.m_childCount; ++c)
        {
            const Block& child = children[static_cast<std::size_t>(c)];
            // Above the leaves, m_begin and m_end are only the outer limits of the children's
            // poses. Reordered leaves need not be adjacent, so poses in between can belong to
            // other blocks.
            block.m_begin = std::min(block.m_begin, child.m_begin);
            block.m_end = std::max(block.m_end, child.m_end);
            block.m_favourMin = std::min(block.m_favourMin, child.m_favourMin);
            block.m_favourTagsAny |= child.m_favourTagsAny;
            block.m_clipMin = std::min(block.m_clipMin, child.m_clipMin);
            block.m_clipMax = std::max(block.m_clipMax, child.m_clipMax);
            const float* childValues = Values(a_level - 1, c);
            // One row per kept float with the children as lanes: the lows fill the first endRows
            // rows and the highs the same number after them.
            std::uint16_t* transposed = m_childValues[a_level].data() +
                                        static_cast<std::size_t>(b) * static_cast<std::size_t>(rows) * k_fanout;
            const int lane = c - block.m_firstChild;
            for (int r = 0; r < endRows; ++r)
            {
                const int f = m_childRows.m_float[r];
                double low = childValues[f];
                double high = childValues[m_layout.HighOffset() + f];
                // The margins are folded into the pair rows here, so a reader of the table does
                // not add them again. The plain values below stay without them.
                if (r >= firstPairRow && r < firstPairRow + m_childRows.m_count[1])
                {
                    const double margin = childValues[m_layout.MarginOffset() + (f - m_layout.PairOffset())];
                    low -= margin;
                    high += margin;
                }
                // Sixteen-bit floats are coarser, so these ends round outward a second time; the
                // table's range can be wider than the child's own but not narrower.
                transposed[r * k_fanout + lane] = Kernels::HalfAtOrBelow(RoundDown(low));
                transposed[(endRows + r) * k_fanout + lane] = Kernels::HalfAtOrAbove(RoundUp(high));
            }
            for (int f = 0; f < end; ++f)
            {
                values[f] = std::min(values[f], childValues[f]);
                values[m_layout.HighOffset() + f] =
                    std::max(values[m_layout.HighOffset() + f], childValues[m_layout.HighOffset() + f]);
            }
        }
        // Computed anew from the merged ranges, whose magnitudes are at least those of the
        // children, instead of being merged from the children's margins.
        SetPairMargins(values);
    }
}

// Expects the lows and highs of one block to be in place and fills in its margins, the allowance
// for float rounding in the residuals.
void PoseSearchBounds::SetPairMargins(float* a_values) const
{
    if (m_poseInterval <= 0.0f)
    {
        return;
    }
    // The largest magnitude in a range lies at one of its ends: for [-3, 2] it is 3.
    const auto largest = [&](int a_float)
    {
        return std::max(std::fabs(static_cast<double>(a_values[a_float])),
                        std::fabs(static_cast<double>(a_values[m_layout.HighOffset() + a_float])));
    };
    // 2^-24, the largest relative error of rounding a normal number to the nearest float.
    constexpr double k_unit = 1.0 / 16777216.0;
    for (std::size_t p = 0; p < m_pairVelocity.size(); ++p)
    {
        // Scales with the two terms and not with their difference, because a small residual of
        // large terms still carries their rounding. With |v| up to 2, |p| up to 1 and interval 0.5
        // it is 8 * 4 / 2^24, about 1.9e-6.
        const double margin = 8.0 * k_unit *
                              (largest(m_pairVelocity[p]) + largest(m_pairPosition[p]) / m_poseInterval);
        a_values[m_layout.MarginOffset() + static_cast<int>(p)] = RoundUp(margin);
    }
}

// Counts the blocks and value tables in use at each level. Spare vector capacity and the small
// index lists, such as m_leafSlot, are left out.
std::size_t PoseSearchBounds::ByteSize() const
{
    std::size_t bytes = 0;
    for (int level = 0; level < k_levels; ++level)
    {
        bytes += m_values[level].size() * sizeof(float) + m_childValues[level].size() * sizeof(std::uint16_t) +
                 m_levels[level].size() * sizeof(Block);
    }
    return bytes;
}

}  // namespace Orvo
