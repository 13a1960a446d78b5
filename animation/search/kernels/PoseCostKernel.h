#pragma once
// Pose cost of every candidate pose: how far its matched joints and body velocity are from the
// character's current pose.
//
//   cost = sum_j a_j |Pj - P'j|^2 + sum_j b_j |Vj - V'j|^2 + c |B - B'|^2
//
// and, in the velocity-costing form, for every joint (not the body):
//
//   + sum_j b_j * R * |Vj - (Pj - P'j) / I|^2
//
// with R the resultant-velocity weight and I the pose interval (seconds, > 0). Unprimed values
// are the candidate's, primed ones the current pose's, all in the character's space. The
// weights come as a record of the candidate's type whose every float holds the weight of its row
// (MakePoseWeights), so the plain cost is one weighted squared distance over the record's floats.
//
// Thread: pure functions of their arguments; any number may run at once on shared records.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "animation/search/kernels/KernelSupport.h"
#include "animation/search/kernels/RecordLayout.h"
#include "animation/search/kernels/WideFloat.h"

namespace Orvo::Kernels
{

// What stays the same for every candidate of one search.
template <class TRecord>
struct PoseCostInputs
{
    TRecord m_desired;                       // the current pose, packed like the candidates
    TRecord m_weights;                       // per-float weights (MakePoseWeights)
    float m_resultantVelocityWeight = 0.0f;  // velocity costing only
    float m_poseInterval = 1.0f;             // seconds between database poses; velocity costing only
};

template <class TRecord, bool TVelocityCosting, class TWide>
class PoseCostKernel
{
public:
    explicit PoseCostKernel(const PoseCostInputs<TRecord>& a_inputs) : m_inputs(a_inputs)
    {
        const float* desiredFloats = RecordFloats(a_inputs.m_desired);
        const float* weightFloats = RecordFloats(a_inputs.m_weights);
        LoadPadded(desiredFloats, m_desired);
        LoadPadded(weightFloats, m_weights);
        m_tailMask = MaskFromFlags<TWide>(k_insideFlags.data() + (k_vectors - 1) * k_width);

        if constexpr (TVelocityCosting)
        {
            alignas(64) float pairDesired[k_pairVectors * k_width] = {};
            alignas(64) float pairWeights[k_pairVectors * k_width] = {};
            for (int pair = 0; pair < k_pairs; ++pair)
            {
                pairDesired[pair] = desiredFloats[k_positionIndex[static_cast<std::size_t>(pair)]];
                pairWeights[pair] = weightFloats[k_velocityIndex[static_cast<std::size_t>(pair)]] *
                                    a_inputs.m_resultantVelocityWeight;
            }
            for (int u = 0; u < k_pairVectors; ++u)
            {
                m_velocityIndex[u] = TWide::Int::Load(k_velocityIndex.data() + u * k_width);
                m_positionIndex[u] = TWide::Int::Load(k_positionIndex.data() + u * k_width);
                if constexpr (k_permutes)
                {
                    m_velocityLane[u] = TWide::Int::Load(k_velocityLane.data() + u * k_width);
                    m_positionLane[u] = TWide::Int::Load(k_positionLane.data() + u * k_width);
                    for (int v = 0; v < k_vectors; ++v)
                    {
                        m_velocityFrom[u][v] = MaskFromFlags<TWide>(k_velocityFrom[static_cast<std::size_t>(v)].data() + u * k_width);
                        m_positionFrom[u][v] = MaskFromFlags<TWide>(k_positionFrom[static_cast<std::size_t>(v)].data() + u * k_width);
                    }
                }
                m_pairDesired[u] = TWide::Load(pairDesired + u * k_width);
                m_pairWeights[u] = TWide::Load(pairWeights + u * k_width);
            }
            m_interval = TWide::Set(a_inputs.m_poseInterval);
            m_pairTailMask = MaskFromFlags<TWide>(k_pairFlags.data() + (k_pairVectors - 1) * k_width);
        }
    }

    // Writes a_costs[i] for every i in [a_begin, a_end) and nothing else; a_costs is indexed
    // like a_records, which is the whole buffer (the range may be any part of it).
    void Run(std::span<const TRecord> a_records, int a_begin, int a_end, std::span<float> a_costs) const
    {
        if (a_begin >= a_end)
        {
            return;
        }
        const float* base = RecordFloats(a_records[0]);
        float* costs = a_costs.data();
        int i = a_begin;
        if constexpr (k_width > 1)
        {
            const int groupEnd = VectorGroupEnd(a_records.size(), k_floats, k_vectors, k_width, a_end);
            for (; i + k_width <= groupEnd; i += k_width)
            {
                const float* group = base + static_cast<std::ptrdiff_t>(i) * k_floats;
                const std::array<TWide, 1> sums = StreamedTransposeSums<TWide, 1>(
                    [&](auto a_lane) { return std::array<TWide, 1>{Sum(group + a_lane * k_floats)}; });
                Store(costs + i, WithoutNegativeZero(sums[0]));
            }
            if (i < a_end)
            {
                PoseCostKernel<TRecord, TVelocityCosting, Simd::FloatScalar>(m_inputs).Run(a_records, i,
                                                                                           a_end, a_costs);
            }
        }
        else
        {
            for (; i < a_end; ++i)
            {
                Store(costs + i, WithoutNegativeZero(Sum(base + static_cast<std::ptrdiff_t>(i) * k_floats)));
            }
        }
    }

private:
    static constexpr int k_width = TWide::k_width;
    static constexpr int k_floats = k_recordFloats<TRecord>;
    static constexpr int k_vectors = (k_floats + k_width - 1) / k_width;
    static constexpr bool k_partialTail = k_vectors * k_width != k_floats;
    static constexpr int k_pairs = 3 * PoseLayout<TRecord>::k_joints;
    static constexpr int k_pairVectors = (k_pairs + k_width - 1) / k_width;
    static constexpr bool k_partialPairs = k_pairVectors * k_width != k_pairs;

    // Whole vectors straight from the record; the partial last one through a zero-padded copy
    // (a kernel is set up once per batch, so this stays cheap).
    static void LoadPadded(const float* a_floats, TWide* a_vectors)
    {
        constexpr int k_whole = k_floats / k_width;
        for (int v = 0; v < k_whole; ++v)
        {
            a_vectors[v] = TWide::Load(a_floats + v * k_width);
        }
        if constexpr (k_partialTail)
        {
            alignas(64) float last[k_width] = {};
            std::copy(a_floats + k_whole * k_width, a_floats + k_floats, last);
            a_vectors[k_whole] = TWide::Load(last);
        }
    }

    // Fixed by the record type, so built at compile time (a kernel is set up once per batch).
    // Pair p = 3 * joint + column couples a velocity float with its position float; lanes past
    // the last pair read float 0 and are cleared.
    static constexpr std::array<std::int32_t, k_pairVectors* k_width> k_velocityIndex = []
    {
        std::array<std::int32_t, k_pairVectors * k_width> index{};
        for (int pair = 0; pair < k_pairs; ++pair)
        {
            index[static_cast<std::size_t>(pair)] = PoseLayout<TRecord>::Velocity(pair / 3).Float(pair % 3);
        }
        return index;
    }();
    static constexpr std::array<std::int32_t, k_pairVectors* k_width> k_positionIndex = []
    {
        std::array<std::int32_t, k_pairVectors * k_width> index{};
        for (int pair = 0; pair < k_pairs; ++pair)
        {
            index[static_cast<std::size_t>(pair)] = PoseLayout<TRecord>::Position(pair / 3).Float(pair % 3);
        }
        return index;
    }();
    // Where the permuting form finds a pair's floats among the record's vectors: the lane within
    // its vector, and per vector the flags of the pair lanes it supplies.
    static constexpr bool k_permutes = requires(TWide a_value, typename TWide::Int a_lanes) { Permute(a_value, a_lanes); };
    static constexpr std::array<std::int32_t, k_pairVectors * k_width> LanesOf(
        const std::array<std::int32_t, k_pairVectors * k_width>& a_index)
    {
        std::array<std::int32_t, k_pairVectors * k_width> lanes{};
        for (std::size_t k = 0; k < lanes.size(); ++k)
        {
            lanes[k] = a_index[k] % k_width;
        }
        return lanes;
    }
    static constexpr std::array<std::array<float, k_pairVectors * k_width>, k_vectors> SourcesOf(
        const std::array<std::int32_t, k_pairVectors * k_width>& a_index)
    {
        std::array<std::array<float, k_pairVectors * k_width>, k_vectors> from{};
        for (std::size_t k = 0; k < a_index.size(); ++k)
        {
            from[static_cast<std::size_t>(a_index[k] / k_width)][k] = 1.0f;
        }
        return from;
    }
    static constexpr auto k_velocityLane = LanesOf(k_velocityIndex);
    static constexpr auto k_positionLane = LanesOf(k_positionIndex);
    static constexpr auto k_velocityFrom = SourcesOf(k_velocityIndex);
    static constexpr auto k_positionFrom = SourcesOf(k_positionIndex);
    // Whether pair vector a_pairVector takes any lane from record vector a_vector.
    static constexpr bool Supplies(const std::array<std::array<float, k_pairVectors * k_width>, k_vectors>& a_from,
                                   int a_pairVector, int a_vector)
    {
        for (int k = 0; k < k_width; ++k)
        {
            if (a_from[static_cast<std::size_t>(a_vector)][static_cast<std::size_t>(a_pairVector * k_width + k)] != 0.0f)
            {
                return true;
            }
        }
        return false;
    }

    static constexpr std::array<float, k_pairVectors* k_width> k_pairFlags = []
    {
        std::array<float, k_pairVectors * k_width> flags{};
        for (int pair = 0; pair < k_pairs; ++pair)
        {
            flags[static_cast<std::size_t>(pair)] = 1.0f;
        }
        return flags;
    }();
    static constexpr std::array<float, k_vectors* k_width> k_insideFlags = []
    {
        std::array<float, k_vectors * k_width> flags{};
        for (int i = 0; i < k_floats; ++i)
        {
            flags[static_cast<std::size_t>(i)] = 1.0f;
        }
        return flags;
    }();

    // Lane-wise partial sums of one record's cost; StreamedTransposeSums adds the lanes.
    ORVO_KERNEL_INLINE TWide Sum(const float* a_record) const
    {
        TWide sum;
        TWide rows[k_vectors];
        Unrolled<k_vectors>(
            [&](auto a_vector)
            {
                TWide delta;
                if constexpr (TVelocityCosting)
                {
                    rows[a_vector] = TWide::Load(a_record + a_vector * k_width);
                    delta = rows[a_vector] - m_desired[a_vector];
                }
                else
                {
                    // Negated (exactly), so the record is read straight into the subtraction;
                    // the square is the same to the bit.
                    delta = m_desired[a_vector] - TWide::Load(a_record + a_vector * k_width);
                }
                if constexpr (k_partialTail && a_vector == k_vectors - 1)
                {
                    // The lanes past the record hold the next record: cleared bitwise, so not even
                    // a NaN there reaches this record's cost.
                    delta = KeepLanes(m_tailMask, delta);
                }
                // The first term starts the sum instead of an addition to zero (one instruction per
                // record; see WithoutNegativeZero).
                const TWide term = m_weights[a_vector] * (delta * delta);
                if constexpr (a_vector == 0)
                {
                    sum = term;
                }
                else
                {
                    sum = sum + term;
                }
            });
        if constexpr (TVelocityCosting)
        {
            Unrolled<k_pairVectors>(
                [&](auto a_vector)
                {
                    TWide velocity;
                    TWide position;
                    if constexpr (k_permutes)
                    {
                        // The same floats in the same lanes as the gathers, from the vectors
                        // already loaded: a permute and a blend per vector they come from.
                        velocity = Pick<a_vector, true>(rows, m_velocityLane[a_vector], m_velocityFrom[a_vector]);
                        position = Pick<a_vector, false>(rows, m_positionLane[a_vector], m_positionFrom[a_vector]);
                    }
                    else
                    {
                        velocity = Gather(a_record, m_velocityIndex[a_vector]);
                        position = Gather(a_record, m_positionIndex[a_vector]);
                    }
                    TWide residual = velocity - (position - m_pairDesired[a_vector]) / m_interval;
                    if constexpr (k_partialPairs && a_vector == k_pairVectors - 1)
                    {
                        residual = KeepLanes(m_pairTailMask, residual);
                    }
                    sum = sum + m_pairWeights[a_vector] * (residual * residual);
                });
        }
        return sum;
    }

    // A sum started from its first term instead of from +0 differs only where a negative weight
    // makes that term -0: the total is then -0 where it would be +0. Adding +0 once per output
    // vector mends exactly that and changes no other value.
    ORVO_KERNEL_INLINE static TWide WithoutNegativeZero(TWide a_sum) { return a_sum + TWide::Zero(); }

    // Pair vector TPairVector's velocities (or positions) from the record's vectors a_rows.
    template <int TPairVector, bool TVelocities>
    ORVO_KERNEL_INLINE static TWide Pick(const TWide* a_rows, typename TWide::Int a_lanes,
                                         const typename TWide::Mask* a_masks)
    {
        TWide picked = TWide::Zero();
        Unrolled<k_vectors>(
            [&](auto a_vector)
            {
                if constexpr (Supplies(TVelocities ? k_velocityFrom : k_positionFrom, TPairVector, a_vector))
                {
                    picked = Select(a_masks[a_vector], Permute(a_rows[a_vector], a_lanes), picked);
                }
            });
        return picked;
    }

    const PoseCostInputs<TRecord>& m_inputs;
    TWide m_desired[k_vectors];
    TWide m_weights[k_vectors];
    typename TWide::Mask m_tailMask;
    typename TWide::Int m_velocityIndex[k_pairVectors];
    typename TWide::Int m_positionIndex[k_pairVectors];
    typename TWide::Int m_velocityLane[k_pairVectors];
    typename TWide::Int m_positionLane[k_pairVectors];
    typename TWide::Mask m_velocityFrom[k_pairVectors][k_vectors];
    typename TWide::Mask m_positionFrom[k_pairVectors][k_vectors];
    TWide m_pairDesired[k_pairVectors];
    TWide m_pairWeights[k_pairVectors];
    TWide m_interval;
    typename TWide::Mask m_pairTailMask;
};

// The pose costs of candidates [a_begin, a_end) of a_records into the same entries of a_costs.
// TJoints is 1 - 8; the sixteen kernels are the two forms for each joint count.
template <int TJoints, bool TVelocityCosting, class TWide = Simd::FloatNative>
void ComputePoseCosts(const PoseCostInputs<typename PoseRecordFor<TJoints>::Type>& a_inputs,
                      std::span<const typename PoseRecordFor<TJoints>::Type> a_records, int a_begin,
                      int a_end, std::span<float> a_costs)
{
    PoseCostKernel<typename PoseRecordFor<TJoints>::Type, TVelocityCosting, TWide>(a_inputs).Run(
        a_records, a_begin, a_end, a_costs);
}

}  // namespace Orvo::Kernels
