#pragma once
// Analytic two-bone IK: where the middle joint of a chain root -> middle -> end (a hip, knee and
// ankle; a shoulder, elbow and wrist) goes so that the end reaches a target, with bones of fixed
// length. The middle joint bends towards the bend hint (its part across the root-to-target
// line). The reach is limited to the given range, so a target out of it is pulled onto the
// nearest reachable point along the same line. Positions in any one space (metres).

#include "engine/core/Vec3.h"

namespace engine
{

struct TwoBoneIkResult
{
    Vec3 middle;          // where the middle joint goes
    Vec3 end;             // where the end joint goes (the target, unless it was out of reach)
    Vec3 bend;            // unit direction the middle joint was bent towards
    bool reached = true;  // false when the target had to be pulled into reach
};

class TwoBoneIk
{
public:
    // The root-to-end distance at which the middle joint is bent by a_minBendDegrees away from
    // straight (0: a straight chain, a + b).
    static float MaxReach(float a_upperLength, float a_lowerLength, float a_minBendDegrees);
    static TwoBoneIkResult Solve(const Vec3& a_root, const Vec3& a_target, const Vec3& a_bendHint,
                                 float a_upperLength, float a_lowerLength, float a_maxReach);
};

}  // namespace engine
