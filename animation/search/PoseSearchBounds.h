#pragma once
// PoseSearchBounds: per-block bounds of every packed value of a native copy, which the pruned
// pose search reads to skip blocks of used poses that cannot hold the cheapest candidate.
//
// Three levels: leaves of 8 consecutive used poses (an eighth of a 64-pose minima batch, so a
// leaf never straddles two batches; small enough that a leaf's ranges stay tight), groups of 16
// leaves and regions of 16 groups. Leaves are grouped by likeness, not by index: they are stored
// in the order of a recursive halving across the direction they spread most (their values scaled
// by the search's weights when they are given, otherwise to their spread), so a group or region
// holds leaves of alike poses from anywhere in the copy and its bounds stay nearly as tight as its
// leaves'. For every block and every packed float the smallest and largest value over its poses
// (NaNs left out: a NaN makes that pose's cost NaN, which never wins), the velocity-costing
// residual bounds for the database's pose interval, the smallest favour, the union of the favour
// tags and the range of clip ids (kernels/BlockBoundKernel.h has the layout of the values).
//
// Ownership: built from and for one PackedPoseSet and read-only afterwards; it holds no
// reference to the set. Thread: built on the main thread; any number of searches may read it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "animation/search/kernels/BlockBoundKernel.h"

namespace Orvo
{

class PackedPoseSet;

// The weights a search gives the packed values (as PoseSearchQuery carries them); the bounds
// order their leaves so that blocks are alike in the values that cost most. Any weights give
// valid bounds: they decide only how tight the groups and regions are. Negative and NaN
// weights count as 0.
struct BoundWeighting
{
    std::span<const float> m_poseWeights;  // per pose-record float; empty: every value scaled to its spread
    float m_resultantVelocityWeight = 0.0f;  // 0 for the basic pose cost
    float m_trajectoryPositionWeight = 0.0f;
    float m_trajectoryFacingWeight = 0.0f;
};

class PoseSearchBounds
{
public:
    static constexpr int k_leafPoses = 8;
    static constexpr int k_fanout = Kernels::k_boundChildren;
    static constexpr int k_levels = 3;  // leaves, groups, regions

    struct Block
    {
        int m_begin = 0;       // smallest used index (a leaf: its first)
        int m_end = 0;         // one past the largest
        int m_firstChild = 0;  // index in the level below (leaves: none)
        int m_childCount = 0;
        float m_favourMin = 0.0f;          // smallest Favour (NaNs left out; +inf when all are)
        std::int32_t m_favourTagsAny = 0;  // union of the poses' FavourTags bits
        std::int32_t m_clipMin = 0;
        std::int32_t m_clipMax = 0;
    };

    // Builds the bounds of a searchable set; a_poseInterval (seconds) is the interval the
    // residual bounds are made for, a_weighting the weights the leaves are ordered by. A set that
    // cannot be searched gives empty bounds.
    PoseSearchBounds(const PackedPoseSet& a_set, float a_poseInterval, const BoundWeighting& a_weighting = {});

    bool IsEmpty() const { return m_levels[0].empty(); }
    const Kernels::BoundLayout& Layout() const { return m_layout; }
    // The interval the residual bounds hold for; 0 when they hold for none.
    float PoseInterval() const { return m_poseInterval; }
    int PoseCount() const { return m_poseCount; }
    std::span<const Block> Level(int a_level) const { return m_levels[static_cast<std::size_t>(a_level)]; }
    // The stored index of the leaf holding used index a_usedIndex.
    int LeafOf(int a_usedIndex) const { return m_leafSlot[static_cast<std::size_t>(a_usedIndex / k_leafPoses)]; }
    const float* Values(int a_level, int a_block) const
    {
        return m_values[static_cast<std::size_t>(a_level)].data() +
               static_cast<std::size_t>(a_block) * static_cast<std::size_t>(m_layout.Stride());
    }
    // The values of a_parent's children (on level a_level - 1) stored child-minor in the rows of
    // ChildRows(), as Kernels::ChildLowerBounds reads them: halves rounded outward (low ends down,
    // high ends up); a_level is 1 or 2.
    const std::uint16_t* ChildValues(int a_level, int a_parent) const
    {
        return m_childValues[static_cast<std::size_t>(a_level)].data() +
               static_cast<std::size_t>(a_parent) * static_cast<std::size_t>(m_childRows.Rows()) *
                   static_cast<std::size_t>(Kernels::k_boundChildren);
    }
    const Kernels::ChildRowMap& ChildRows() const { return m_childRows; }
    // Floats of one end (pose, position and facing sections) that hold the same value in every
    // leaf, Values(0, 0)[f]; the child rows leave them out.
    std::span<const int> ConstantFloats() const { return m_constantFloats; }
    std::size_t ByteSize() const;
    // Per residual pair (3 * joint + column), the pose-record floats of its velocity and position.
    std::span<const int> PairVelocityFloats() const { return m_pairVelocity; }
    std::span<const int> PairPositionFloats() const { return m_pairPosition; }

private:
    void BuildLeaves(const PackedPoseSet& a_set);
    void MapChildRows();
    void OrderLeavesByLikeness(const BoundWeighting& a_weighting);
    // Per value of one end, what a unit difference costs (see BoundWeighting); empty without weights.
    std::vector<double> ValueWeights(const BoundWeighting& a_weighting) const;
    void BuildLevel(int a_level);
    void SetPairMargins(float* a_values) const;

    Kernels::BoundLayout m_layout;
    float m_poseInterval = 0.0f;
    int m_poseCount = 0;
    std::vector<Block> m_levels[k_levels];
    std::vector<float> m_values[k_levels];  // per level, Stride() floats per block
    std::vector<std::uint16_t> m_childValues[k_levels];  // levels 1 and 2: per block, its children's values child-minor
    std::vector<int> m_leafSlot;  // leaf in pose order -> its stored index
    Kernels::ChildRowMap m_childRows;
    std::vector<int> m_constantFloats;
    // Per residual pair, the pose-section floats of its velocity and position.
    std::vector<int> m_pairVelocity;
    std::vector<int> m_pairPosition;
};

}  // namespace Orvo
