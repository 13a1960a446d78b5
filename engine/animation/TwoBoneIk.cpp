/*
 * Solves the triangle of upper bone, lower bone and root-to-target line with the law of cosines,
 * after clamping the distance to a length the bones can span.
 */
#include "engine/animation/TwoBoneIk.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Mathf.h"

namespace engine
{

float TwoBoneIk::MaxReach(float a_upperLength, float a_lowerLength, float a_minBendDegrees)
{
    // Law of cosines with the middle joint's inner angle at 180 - bend degrees.
    const float a = a_upperLength;
    const float b = a_lowerLength;
    // The inner angle's cosine is -cos(bend), hence the plus sign below: two 0.4 bones at bend 0
    // give sqrt(0.64) = 0.8.
    const float c = std::cos(a_minBendDegrees * k_deg2Rad);
    return std::sqrt(std::max(0.0f, a * a + b * b + 2.0f * a * b * c));
}

TwoBoneIkResult TwoBoneIk::Solve(const Vec3& a_root, const Vec3& a_target, const Vec3& a_bendHint,
                                 float a_upperLength, float a_lowerLength, float a_maxReach)
{
    TwoBoneIkResult r;
    const float a = a_upperLength;
    const float b = a_lowerLength;
    const Vec3 toTarget = a_target - a_root;
    float d = toTarget.Length();
    const float maxReach = a_maxReach;
    // The small margin keeps d above zero for equal bones, since d is a divisor below.
    const float minReach = std::fabs(a - b) + 1e-4f;
    const Vec3 dir = d > 1e-6f ? toTarget / d : Vec3::Down();
    if (d > maxReach || d < minReach)
    {
        r.reached = false;
        d = std::clamp(d, minReach, maxReach);
    }
    r.bend = ProjectOnPlane(a_bendHint, dir).Normalized();
    // A hint along dir leaves no sideways part, so world forward stands in.
    if (r.bend.SqrLength() == 0.0f)
    {
        r.bend = ProjectOnPlane(Vec3::Forward(), dir).Normalized();
    }
    // Angle at the root: a = b = d = 1 gives cosine 0.5, 60 degrees.
    const float cosRoot = std::clamp((a * a + d * d - b * b) / (2.0f * a * d), -1.0f, 1.0f);
    const float sinRoot = std::sqrt(std::max(0.0f, 1.0f - cosRoot * cosRoot));
    r.middle = a_root + (dir * cosRoot + r.bend * sinRoot) * a;
    r.end = a_root + dir * d;
    return r;
}

}  // namespace engine
