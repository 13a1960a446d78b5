#pragma once
// Trajectory cost of every candidate pose: how far its stored root trajectory is from the
// desired one.
//
//   cost = sum_k [ Wp * |pk - p'k|^2 + Wf * AngularDistance(fk - f'k) ]
//
// over every row of the record, spare rows included (they are zero on both sides and add 0).
// Positions in metres, facing angles in degrees; Wp and Wf already carry the pose/trajectory
// balance. No square root is taken: the facing term is linear in degrees.
//
// Thread: pure functions of their arguments; any number may run at once on shared records.

#include <algorithm>
#include <cstddef>
#include <span>

#include "animation/search/kernels/KernelSupport.h"
#include "animation/search/kernels/RecordLayout.h"
#include "animation/search/kernels/WideFloat.h"

namespace Orvo::Kernels
{

// The distance of two facing angles from their difference a_delta (degrees), in [0, 180]:
// the difference is folded into [0, 360) by whole turns, limited to [0, 360], taken the short
// way round and made positive. A NaN difference stays NaN, so such a candidate never wins.
template <class TWide>
inline TWide AngularDistance(TWide a_delta)
{
    const TWide turns = Floor(a_delta * TWide::Set(0.0027777778f));
    TWide folded = a_delta - turns * TWide::Set(360.0f);
    // Zero and 360 first: the x86 rule returns the second operand for NaN, which keeps it.
    folded = Min(TWide::Set(360.0f), Max(TWide::Zero(), folded));
    folded = Select(CmpGt(folded, TWide::Set(180.0f)), folded - TWide::Set(360.0f), folded);
    return Abs(folded);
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
        alignas(64) float desired[k_vectors * k_width] = {};
        const float* desiredFloats = RecordFloats(a_inputs.m_desired);
        std::copy(desiredFloats, desiredFloats + k_floats, desired);
        for (int v = 0; v < k_vectors; ++v)
        {
            m_desired[v] = TWide::Load(desired + v * k_width);
            alignas(64) float facing[k_width] = {};
            alignas(64) float inside[k_width] = {};
            for (int lane = 0; lane < k_width; ++lane)
            {
                facing[lane] = IsFacingFloat<TRecord>(v * k_width + lane) ? 1.0f : 0.0f;
                inside[lane] = v * k_width + lane < k_floats ? 1.0f : 0.0f;
            }
            m_facing[v] = MaskFromFlags<TWide>(facing);
            if (v == k_vectors - 1)
            {
                m_tailMask = MaskFromFlags<TWide>(inside);
            }
        }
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
            const std::ptrdiff_t totalFloats = static_cast<std::ptrdiff_t>(a_records.size()) * k_floats;
            const std::ptrdiff_t safeRecords =
                totalFloats < k_vectors * k_width ? 0 : (totalFloats - k_vectors * k_width) / k_floats + 1;
            const int groupEnd = static_cast<int>(std::min<std::ptrdiff_t>(a_end, safeRecords));
            for (; i + k_width <= groupEnd; i += k_width)
            {
                TWide sums[k_width];
                const float* group = base + static_cast<std::ptrdiff_t>(i) * k_floats;
                Unrolled<k_width>([&](auto a_lane) { sums[a_lane] = Sum(group + a_lane * k_floats); });
                Store(costs + i, TransposeSum(sums));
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
                Store(costs + i, Sum(base + static_cast<std::ptrdiff_t>(i) * k_floats));
            }
        }
    }

private:
    static constexpr int k_width = TWide::k_width;
    static constexpr int k_floats = k_recordFloats<TRecord>;
    static constexpr int k_vectors = (k_floats + k_width - 1) / k_width;
    static constexpr bool k_partialTail = k_vectors * k_width != k_floats;

    static constexpr bool AnyFacing(int a_vector)
    {
        for (int lane = 0; lane < k_width; ++lane)
        {
            if (IsFacingFloat<TRecord>(a_vector * k_width + lane))
            {
                return true;
            }
        }
        return false;
    }
    static constexpr bool AllFacing(int a_vector)
    {
        for (int lane = 0; lane < k_width && a_vector * k_width + lane < k_floats; ++lane)
        {
            if (!IsFacingFloat<TRecord>(a_vector * k_width + lane))
            {
                return false;
            }
        }
        return true;
    }

    TWide Sum(const float* a_record) const
    {
        TWide sum = TWide::Zero();
        Unrolled<k_vectors>(
            [&](auto a_vector)
            {
                TWide delta = TWide::Load(a_record + a_vector * k_width) - m_desired[a_vector];
                if constexpr (k_partialTail && a_vector == k_vectors - 1)
                {
                    delta = KeepLanes(m_tailMask, delta);
                }
                // Which lanes are facing angles is known per vector at compile time, so the angle
                // folding only runs where a facing column lies.
                if constexpr (!AnyFacing(a_vector))
                {
                    sum = sum + m_positionWeight * (delta * delta);
                }
                else if constexpr (AllFacing(a_vector))
                {
                    sum = sum + m_facingWeight * AngularDistance(delta);
                }
                else
                {
                    sum = sum + Select(m_facing[a_vector], m_facingWeight * AngularDistance(delta),
                                       m_positionWeight * (delta * delta));
                }
            });
        return sum;
    }

    const TrajectoryCostInputs<TRecord>& m_inputs;
    TWide m_desired[k_vectors];
    typename TWide::Mask m_facing[k_vectors];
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
