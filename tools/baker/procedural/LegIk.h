#pragma once
// Two-bone IK (engine::TwoBoneIk) for a limb whose bones point along -y in the bind pose (legs and
// arms of the built-in humanoid). Given the hip, the target for the end joint and a pole direction
// (where the knee should point), it returns the world rotations of the two bones. A target out of
// reach is pulled onto the reachable sphere, so callers keep targets in reach to avoid sliding.

#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"

namespace OrvoBake
{

struct LegIkResult
{
    engine::Quat upper;   // world rotation of the upper bone (thigh)
    engine::Quat lower;   // world rotation of the lower bone (shin)
    engine::Vec3 knee;    // world knee position
    engine::Vec3 end;     // world position the chain reaches
    bool reached = true;  // false when the target had to be pulled in
};

class LegIk
{
public:
    static LegIkResult Solve(const engine::Vec3& a_hip, const engine::Vec3& a_target,
                             const engine::Vec3& a_pole, float a_upperLength, float a_lowerLength);
    // World rotation of a bone along -y whose bind forward (+z) turns towards a_forwardHint.
    static engine::Quat BoneRotation(const engine::Vec3& a_boneDirection, const engine::Vec3& a_forwardHint);
};

}  // namespace OrvoBake
