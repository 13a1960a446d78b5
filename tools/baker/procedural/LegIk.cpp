/*
 * Solves a two-bone limb in world space and turns the joint positions into bone rotations. Solve
 * takes the knee and the end from the engine's solver and passes each bone's direction to
 * BoneRotation, with the solver's bend direction as the shared hint, so that thigh and shin face
 * the same way.
 */
#include "tools/baker/procedural/LegIk.h"

#include "engine/animation/TwoBoneIk.h"

namespace OrvoBake
{

engine::Quat LegIk::BoneRotation(const engine::Vec3& a_boneDirection, const engine::Vec3& a_forwardHint)
{
    // The bone's local +y points from its end back to its start.
    const engine::Vec3 up = (-a_boneDirection).Normalized();
    engine::Vec3 forward = engine::ProjectOnPlane(a_forwardHint, up).Normalized();
    // A hint parallel to the bone projects to zero and gives no facing, so world forward stands
    // in.
    if (forward.SqrLength() == 0.0f)
    {
        forward = engine::ProjectOnPlane(engine::Vec3::Forward(), up).Normalized();
    }
    return engine::Quat::LookRotation(forward, up);
}

LegIkResult LegIk::Solve(const engine::Vec3& a_hip, const engine::Vec3& a_target, const engine::Vec3& a_pole,
                         float a_upperLength, float a_lowerLength)
{
    const engine::TwoBoneIkResult chain = engine::TwoBoneIk::Solve(
        a_hip, a_target, a_pole, a_upperLength, a_lowerLength, (a_upperLength + a_lowerLength) * 0.9999f);
    LegIkResult r;
    r.reached = chain.reached;
    r.knee = chain.middle;
    r.end = chain.end;
    const engine::Vec3 thigh = (r.knee - a_hip).Normalized();
    const engine::Vec3 shin = (r.end - r.knee).Normalized();
    r.upper = BoneRotation(thigh, chain.bend);
    r.lower = BoneRotation(shin, chain.bend);
    return r;
}

}  // namespace OrvoBake
