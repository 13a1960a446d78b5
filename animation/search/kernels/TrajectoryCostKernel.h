#pragma once
// Trajectory cost of every candidate pose: how far its stored root trajectory is from the
// desired one.
//
//   cost = sum_k [ Wp * |pk - p'k|^2 + Wf * AngularDistance(fk - f'k) ]
//
// over every row of the record, spare rows included (they are zero on both sides and add 0),
// evaluated as Wp * (sum of squared position differences) + Wf * (sum of facing distances).
// Positions in metres, facing angles in degrees; Wp and Wf already carry the pose/trajectory
// balance. No square root is taken: the facing term is linear in degrees.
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

// The distance of two facing angles from their difference a_delta (degrees), in [0, 180]: the
// difference is folded into [0, 360) by whole turns, limited to [0, 360] and taken the short way
// round. min(m, 360 - m) is the short way exactly (360 - m has no rounding error for m in
// [180, 360]), and the outer max with 0 also does the limiting: for m below 0 or above 360 both
// give 0. A NaN difference stays NaN (the x86 rule returns the second operand), so such a
// candidate never wins.
template <class TWide>
ORVO_KERNEL_INLINE TWide AngularDistance(TWide a_delta)
{
    const TWide turns = Floor(a_delta * TWide::Set(0.0027777778f));
    const TWide folded = a_delta - turns * TWide::Set(360.0f);
    return Max(TWide::Zero(), Min(folded, TWide::Set(360.0f) - folded));
}

// The same distance, bit for bit, from the negated difference a_negated = desired - candidate,
// which is exact. The kernels subtract the candidate from the desired value so that the record
// can be read straight into the subtraction; each step below equals the one above with its sign
// moved onto a constant: d * c = a_negated * -c, and d - turns * 360 = turns * -360 - a_negated.
template <class TWide>
ORVO_KERNEL_INLINE TWide AngularDistanceOfNegated(TWide a_negated)
{
    const TWide turns = Floor(a_negated * TWide::Set(-0.0027777778f));
    const TWide folded = turns * TWide::Set(-360.0f) - a_negated;
    return Max(TWide::Zero(), Min(folded, TWide::Set(360.0f) - folded));
}

template <class TRecord>
struct TrajectoryCostInputs
{
    TRecord m_desired;              // the desired trajectory, packed like the candidates
    float m_positionWeight = 0.0f;  // per square metre
    float m_facingWeight = 0.0f;    // per degree
};

template <class TRecord, class TWide>
class TrajectoryCostKernel
{
public:
    explicit TrajectoryCostKernel(const TrajectoryCostInputs<TRecord>& a_inputs) : m_inputs(a_inputs)
    {
        // Whole vectors straight from the record; the partial last one through a zero-padded
        // copy (a kernel is set up once per batch, so this stays cheap).
        const float* desiredFloats = RecordFloats(a_inputs.m_desired);
        constexpr int k_whole = k_floats / k_width;
        if constexpr (k_partialTail)
        {
            alignas(64) float last[k_width] = {};
            std::copy(desiredFloats + k_whole * k_width, desiredFloats + k_floats, last);
            m_desired[k_whole] = TWide::Load(last);
        }
        for (int v = 0; v < k_vectors; ++v)
        {
            if (v < k_whole)
            {
                m_desired[v] = TWide::Load(desiredFloats + v * k_width);
            }
            m_facing[v] = MaskFromFlags<TWide>(k_facingFlags.data() + v * k_width);
            m_position[v] = MaskFromFlags<TWide>(k_positionFlags.data() + v * k_width);
            m_merged[v] = MaskFromFlags<TWide>(k_mergedFlags.data() + v * k_width);
        }
        m_tailMask = MaskFromFlags<TWide>(k_insideFlags.data() + (k_vectors - 1) * k_width);
        m_positionWeight = TWide::Set(a_inputs.m_positionWeight);
        m_facingWeight = TWide::Set(a_inputs.m_facingWeight);
    }

    // Writes a_costs[i] for every i in [a_begin, a_end) and nothing else; a_costs is indexed
    // like a_records, which is the whole buffer.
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
                const std::array<TWide, 2> sums = StreamedTransposeSums<TWide, 2>(
                    [&](auto a_lane)
                    {
                        std::array<TWide, 2> record;
                        Sum(group + a_lane * k_floats, record[0], record[1]);
                        return record;
                    });
                Store(costs + i, m_positionWeight * sums[0] + m_facingWeight * sums[1]);
            }
            if (i < a_end)
            {
                TrajectoryCostKernel<TRecord, Simd::FloatScalar>(m_inputs).Run(a_records, i, a_end, a_costs);
            }
        }
        else
        {
            for (; i < a_end; ++i)
            {
                TWide position;
                TWide facing;
                Sum(base + static_cast<std::ptrdiff_t>(i) * k_floats, position, facing);
                Store(costs + i, m_positionWeight * position + m_facingWeight * facing);
            }
        }
    }

private:
    static constexpr int k_width = TWide::k_width;
    static constexpr int k_floats = k_recordFloats<TRecord>;
    static constexpr int k_vectors = (k_floats + k_width - 1) / k_width;
    static constexpr bool k_partialTail = k_vectors * k_width != k_floats;

    // Which lanes of vector v are facing angles, as bits, fixed by the record type.
    static constexpr unsigned FacingLanes(int a_vector)
    {
        unsigned lanes = 0;
        for (int lane = 0; lane < k_width; ++lane)
        {
            const int index = a_vector * k_width + lane;
            if (index < k_floats && IsFacingFloat<TRecord>(index))
            {
                lanes |= 1u << lane;
            }
        }
        return lanes;
    }
    static constexpr unsigned InsideLanes(int a_vector)
    {
        unsigned lanes = 0;
        for (int lane = 0; lane < k_width; ++lane)
        {
            lanes |= a_vector * k_width + lane < k_floats ? 1u << lane : 0u;
        }
        return lanes;
    }

    // The lane set a vector's lanes occupy once its halves are exchanged.
    static constexpr unsigned SwappedLanes(unsigned a_lanes)
    {
        if constexpr (k_width == 1)
        {
            return a_lanes;
        }
        else
        {
            constexpr unsigned all = (1u << k_width) - 1u;
            return ((a_lanes >> (k_width / 2)) | (a_lanes << (k_width / 2))) & all;
        }
    }

    // Angle folding is the dearest step, so a vector whose facing lanes do not overlap those of
    // the next vector with facing lanes, as they are or with that vector's halves exchanged, is
    // folded together with it in one blended vector. m_partner[v] is that next vector (or -1),
    // m_leader[u] the vector that took u (or -1), m_swap[u] whether u's halves are exchanged.
    struct Pairing
    {
        std::array<int, k_vectors> m_partner{};
        std::array<int, k_vectors> m_leader{};
        std::array<bool, k_vectors> m_swap{};
    };
    static constexpr Pairing k_pairing = []
    {
        Pairing pairing;
        pairing.m_partner.fill(-1);
        pairing.m_leader.fill(-1);
        for (int v = 0; v < k_vectors; ++v)
        {
            if (FacingLanes(v) == 0 || pairing.m_leader[static_cast<std::size_t>(v)] >= 0)
            {
                continue;
            }
            for (int u = v + 1; u < k_vectors; ++u)
            {
                if (FacingLanes(u) != 0)
                {
                    const bool plain = (FacingLanes(u) & FacingLanes(v)) == 0;
                    const bool swapped = (SwappedLanes(FacingLanes(u)) & FacingLanes(v)) == 0;
                    if (plain || swapped)
                    {
                        pairing.m_partner[static_cast<std::size_t>(v)] = u;
                        pairing.m_leader[static_cast<std::size_t>(u)] = v;
                        pairing.m_swap[static_cast<std::size_t>(u)] = !plain;
                    }
                    break;
                }
            }
        }
        return pairing;
    }();

    template <class TFunction>
    static constexpr std::array<float, k_vectors * k_width> LaneFlags(TFunction a_lanesOf)
    {
        std::array<float, k_vectors * k_width> flags{};
        for (int v = 0; v < k_vectors; ++v)
        {
            for (int lane = 0; lane < k_width; ++lane)
            {
                flags[static_cast<std::size_t>(v * k_width + lane)] =
                    (a_lanesOf(v) >> lane) & 1u ? 1.0f : 0.0f;
            }
        }
        return flags;
    }
    // Per vector: facing lanes; position lanes (inside the record, not facing); for a leader, the
    // facing lanes of it and its partner together; lanes inside the record.
    static constexpr std::array<float, k_vectors* k_width> k_facingFlags = LaneFlags(FacingLanes);
    static constexpr std::array<float, k_vectors* k_width> k_positionFlags =
        LaneFlags([](int a_vector) { return InsideLanes(a_vector) & ~FacingLanes(a_vector); });
    static constexpr std::array<float, k_vectors* k_width> k_mergedFlags = LaneFlags(
        [](int a_vector)
        {
            const int partner = k_pairing.m_partner[static_cast<std::size_t>(a_vector)];
            if (partner < 0)
            {
                return FacingLanes(a_vector);
            }
            const unsigned partnerLanes = FacingLanes(partner);
            return FacingLanes(a_vector) |
                   (k_pairing.m_swap[static_cast<std::size_t>(partner)] ? SwappedLanes(partnerLanes)
                                                                        : partnerLanes);
        });
    static constexpr std::array<float, k_vectors* k_width> k_insideFlags = LaneFlags(InsideLanes);

    // Which step of Sum adds a position term and which a facing term; the first of each starts
    // its sum instead of an addition to zero, which costs an instruction (every term is +0 or
    // more, so the sums are the same to the bit).
    static constexpr bool AddsPositions(int a_vector)
    {
        return (InsideLanes(a_vector) & ~FacingLanes(a_vector)) != 0;
    }
    static constexpr bool AddsFacings(int a_vector)
    {
        return FacingLanes(a_vector) != 0 && (k_pairing.m_leader[static_cast<std::size_t>(a_vector)] >= 0 ||
                                              k_pairing.m_partner[static_cast<std::size_t>(a_vector)] < 0);
    }
    template <class TPredicate>
    static constexpr int FirstVector(TPredicate a_predicate)
    {
        for (int v = 0; v < k_vectors; ++v)
        {
            if (a_predicate(v))
            {
                return v;
            }
        }
        return -1;
    }
    static constexpr int k_firstPositions = FirstVector(AddsPositions);
    static constexpr int k_firstFacings = FirstVector(AddsFacings);
    static_assert(k_firstPositions >= 0 && k_firstFacings >= 0, "every trajectory row has both");

    template <int TVector, int TFirst>
    ORVO_KERNEL_INLINE static void Accumulate(TWide& a_sum, TWide a_term)
    {
        if constexpr (TVector == TFirst)
        {
            a_sum = a_term;
        }
        else
        {
            a_sum = a_sum + a_term;
        }
    }

    // Lane-wise partial sums of one record: squared position differences and facing distances.
    // The differences are taken as desired - candidate (see AngularDistanceOfNegated).
    ORVO_KERNEL_INLINE void Sum(const float* a_record, TWide& a_positions, TWide& a_facings) const
    {
        TWide positions;
        TWide facings;
        TWide deltas[k_vectors];
        Unrolled<k_vectors>(
            [&](auto a_vector)
            {
                constexpr int v = a_vector;
                constexpr unsigned facingLanes = FacingLanes(v);
                constexpr int partner = k_pairing.m_partner[static_cast<std::size_t>(v)];
                constexpr int leader = k_pairing.m_leader[static_cast<std::size_t>(v)];
                TWide delta = m_desired[v] - TWide::Load(a_record + v * k_width);
                if constexpr (k_partialTail && v == k_vectors - 1)
                {
                    // The lanes past the record hold the next record: cleared bitwise, so not even
                    // a NaN there reaches this record's cost.
                    delta = KeepLanes(m_tailMask, delta);
                }
                deltas[v] = delta;
                if constexpr (facingLanes == 0)
                {
                    Accumulate<v, k_firstPositions>(positions, delta * delta);
                    return;
                }
                if constexpr (AddsPositions(v))
                {
                    Accumulate<v, k_firstPositions>(positions, KeepLanes(m_position[v], delta * delta));
                }
                if constexpr (leader >= 0)
                {
                    TWide follower = delta;
                    if constexpr (k_pairing.m_swap[static_cast<std::size_t>(v)])
                    {
                        follower = SwapHalves(delta);
                    }
                    const TWide merged = Select(m_facing[leader], deltas[leader], follower);
                    Accumulate<v, k_firstFacings>(facings,
                                                  KeepLanes(m_merged[leader], AngularDistanceOfNegated(merged)));
                }
                else if constexpr (partner < 0)
                {
                    if constexpr (facingLanes == InsideLanes(v))
                    {
                        Accumulate<v, k_firstFacings>(facings, AngularDistanceOfNegated(delta));
                    }
                    else
                    {
                        Accumulate<v, k_firstFacings>(facings,
                                                      KeepLanes(m_facing[v], AngularDistanceOfNegated(delta)));
                    }
                }
            });
        a_positions = positions;
        a_facings = facings;
    }

    const TrajectoryCostInputs<TRecord>& m_inputs;
    TWide m_desired[k_vectors];
    typename TWide::Mask m_facing[k_vectors];
    typename TWide::Mask m_position[k_vectors];
    typename TWide::Mask m_merged[k_vectors];
    typename TWide::Mask m_tailMask;
    TWide m_positionWeight;
    TWide m_facingWeight;
};

// The trajectory costs of candidates [a_begin, a_end) into the same entries of a_costs.
// TPoints is the number of prediction times, 1 - 12; the twelve kernels share the formula.
template <int TPoints, class TWide = Simd::FloatNative>
void ComputeTrajectoryCosts(const TrajectoryCostInputs<typename TrajectoryRecordFor<TPoints>::Type>& a_inputs,
                            std::span<const typename TrajectoryRecordFor<TPoints>::Type> a_records,
                            int a_begin, int a_end, std::span<float> a_costs)
{
    TrajectoryCostKernel<typename TrajectoryRecordFor<TPoints>::Type, TWide>(a_inputs).Run(a_records, a_begin,
                                                                                           a_end, a_costs);
}

}  // namespace Orvo::Kernels
