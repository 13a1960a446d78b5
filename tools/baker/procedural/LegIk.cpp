#include "tools/baker/procedural/LegIk.h"

#include <algorithm>
#include <cmath>

namespace OrvoBake
{

engine::Quat LegIk::BoneRotation(const engine::Vec3& a_boneDirection, const engine::Vec3& a_forwardHint)
{
    // The bone's local +y points from its end back to its start.
    const engine::Vec3 up = (-a_boneDirection).Normalized();
    engine::Vec3 forward = engine::ProjectOnPlane(a_forwardHint, up).Normalized();
    if (forward.SqrLength() == 0.0f)
    {
        forward = engine::ProjectOnPlane(engine::Vec3::Forward(), up).Normalized();
    }
    return engine::Quat::LookRotation(forward, up);
}

LegIkResult LegIk::Solve(const engine::Vec3& a_hip, const engine::Vec3& a_target, const engine::Vec3& a_pole,
                         float a_upperLength, float a_lowerLength)
{
    LegIkResult r;
    const float a = a_upperLength;
    const float b = a_lowerLength;
    engine::Vec3 toTarget = a_target - a_hip;
    float d = toTarget.Length();
    const float maxReach = (a + b) * 0.9999f;
    const float minReach = std::fabs(a - b) + 1e-4f;
    engine::Vec3 dir = d > 1e-6f ? toTarget / d : engine::Vec3::Down();
    if (d > maxReach || d < minReach)
    {
        r.reached = false;
        d = std::clamp(d, minReach, maxReach);
    }
    // Knee in the plane of the chain and the pole, on the pole's side.
    engine::Vec3 bendDir = engine::ProjectOnPlane(a_pole, dir).Normalized();
    if (bendDir.SqrLength() == 0.0f)
    {
        bendDir = engine::ProjectOnPlane(engine::Vec3::Forward(), dir).Normalized();
    }
    const float cosHip = std::clamp((a * a + d * d - b * b) / (2.0f * a * d), -1.0f, 1.0f);
    const float sinHip = std::sqrt(std::max(0.0f, 1.0f - cosHip * cosHip));
    r.knee = a_hip + (dir * cosHip + bendDir * sinHip) * a;
    r.end = a_hip + dir * d;
    const engine::Vec3 thigh = (r.knee - a_hip).Normalized();
    const engine::Vec3 shin = (r.end - r.knee).Normalized();
    r.upper = BoneRotation(thigh, bendDir);
    r.lower = BoneRotation(shin, bendDir);
    return r;
}

}  // namespace OrvoBake
