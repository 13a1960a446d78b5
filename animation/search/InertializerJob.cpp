/*
 * Eases from the pose last shown to a new one by measuring the gap between them and adding what is
 * left of it to the new pose. Each gap becomes one number along a fixed direction or axis plus its
 * rate of change, so positions and rotations share one scalar decay curve. ProcessAnimation runs
 * MeasureOffset in the first pass of a transition and ApplyOffset in every blended pass. Within a
 * joint's turn the stored earlier poses must be read before they are overwritten.
 */
#include "animation/search/InertializerJob.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/PoseStream.h"

namespace Orvo
{
namespace
{

constexpr float k_minQuatLength = 0.0001f;

// Keeps near-zero quaternions out of later divisions. Other lengths pass unchanged, so the result
// need not be a unit quaternion.
engine::Quat IdentityIfDegenerate(const engine::Quat& a_q)
{
    return std::sqrt(engine::Dot(a_q, a_q)) < k_minQuatLength ? engine::Quat::Identity() : a_q;
}

// Dividing by the squared length inverts non-unit input too: length 2 becomes 2 / 4 = 0.5. The
// length must not be zero, so callers apply IdentityIfDegenerate first.
engine::Quat InverseOf(const engine::Quat& a_q)
{
    const float lengthSq = engine::Dot(a_q, a_q);
    const engine::Quat c = a_q.Conjugate();
    return {c.x / lengthSq, c.y / lengthSq, c.z / lengthSq, c.w / lengthSq};
}

// q and -q are the same rotation; on the negative-w side the angle would be measured the long
// way round (near 2 pi for a tiny difference) and the joint would spin a whole turn.
engine::Quat ShortArc(const engine::Quat& a_q)
{
    return a_q.w < 0.0f ? engine::Quat{-a_q.x, -a_q.y, -a_q.z, -a_q.w} : a_q;
}

}  // namespace

// Evaluates a quintic whose offset, velocity and acceleration all reach zero at tf, so the blend
// ends without a kink. With x0 = 1, v0 = 0 and tf = 1 it is 4t^5 - 15t^4 + 20t^3 - 10t^2 + 1,
// which gives 0.1875 at t = 0.5.
float InertializerJob::Inertialize(float a_x0, float a_v0, float a_dt, float a_tf, float a_t)
{
    (void)a_dt;
    const float s = a_x0;
    const float u = a_v0;
    float tf = a_tf;
    // A velocity already closing the offset would overshoot if the blend ran longer than the time
    // it takes to close it at a fifth of that speed.
    if (u != 0.0f && -5.0f * s / u > 0.0f)
    {
        // For s = 0.1 and u = -1 the limit is 0.5, so a blend of 0.8 is cut to 0.5. At exactly
        // that length the curve is s (1 - t / tf)^5, which reaches zero without crossing it. With
        // s = 0 the test above fails and tf stays whole.
        tf = std::min(tf, -5.0f * s / u);
    }
    // The coefficients divide by powers of tf up to the fifth, so a zero or negative length must
    // leave here.
    if (tf < 0.00001f)
    {
        return 0.0f;
    }
    // Past tf the polynomial would leave zero again; holding t at tf keeps a finished blend
    // finished, also when tf was shortened.
    const float t = std::min(a_t, tf);
    const float tf2 = tf * tf;
    const float a = (-8.0f * u * tf - 20.0f * s) / tf2;
    const float A = -(a * tf2 + 6.0f * u * tf + 12.0f * s) / (2.0f * tf2 * tf2 * tf);
    const float B = (3.0f * a * tf2 + 16.0f * u * tf + 30.0f * s) / (2.0f * tf2 * tf2);
    const float C = -(3.0f * a * tf2 + 12.0f * u * tf + 20.0f * s) / (2.0f * tf2 * tf);
    const float t2 = t * t;
    const float t3 = t2 * t;
    return A * t3 * t2 + B * t2 * t2 + C * t3 + 0.5f * a * t2 + u * t + s;
}

LinearOffset InertializerJob::MeasureOffset(const engine::Vec3& a_previous, const engine::Vec3& a_current,
                                            const engine::Vec3& a_target, float a_dt)
{
    LinearOffset r;
    const engine::Vec3 offset = a_current - a_target;
    r.distance = offset.Length();
    if (r.distance > 0.00001f)
    {
        r.direction = offset / r.distance;
    }
    else if (const engine::Vec3 back = a_previous - a_target; back.Length() > 0.00001f)
    {
        // With no offset left, the direction comes from the offset one step earlier, so its
        // velocity is kept: going from 0.02 to 0 in 0.02 s gives speed -1. If both are near zero
        // the default direction stays.
        r.direction = back.Normalized();
    }
    // Only motion along direction counts. With the target at 0, a move from 0.28 to 0.30 in 0.02 s
    // gives +1, an offset still growing.
    r.speed = a_dt > 0.0f ? (r.distance - engine::Dot(a_previous - a_target, r.direction)) / a_dt : 0.0f;
    return r;
}

engine::Vec3 InertializerJob::ApplyOffset(const LinearOffset& a_offset, const engine::Vec3& a_target,
                                          float a_dt, float a_tf, float a_t)
{
    return a_target + a_offset.direction * Inertialize(a_offset.distance, a_offset.speed, a_dt, a_tf, a_t);
}

engine::Vec3 InertializerJob::Inertialize(const engine::Vec3& a_previous, const engine::Vec3& a_current,
                                          const engine::Vec3& a_target, float a_dt, float a_tf, float a_t)
{
    return ApplyOffset(MeasureOffset(a_previous, a_current, a_target, a_dt), a_target, a_dt, a_tf, a_t);
}

AngularOffset InertializerJob::MeasureOffset(const engine::Quat& a_previous, const engine::Quat& a_current,
                                             const engine::Quat& a_target, float a_dt)
{
    const engine::Quat previous = IdentityIfDegenerate(a_previous);
    const engine::Quat current = IdentityIfDegenerate(a_current);
    const engine::Quat target = IdentityIfDegenerate(a_target);
    const engine::Quat targetInverse = InverseOf(target);
    // The offset stands on the left, current = q0 * target, and ApplyOffset multiplies in the same
    // order; changing one without the other would turn the joint about a wrong axis.
    const engine::Quat q0 = ShortArc((current * targetInverse).Normalized());
    const engine::Quat q1 = ShortArc((previous * targetInverse).Normalized());
    const AxisAngle offset = ToAxisAngle(q0);
    // The previous offset's angle about the current offset's axis (2 atan(axis . xyz / w)).
    const float along = q1.x * offset.axis.x + q1.y * offset.axis.y + q1.z * offset.axis.z;
    // ShortArc leaves w at zero or above, so p lies between -pi and pi. Going from 0.27 to 0.30
    // about one axis in 0.1 s gives 0.3 rad/s.
    const float p = 2.0f * std::atan2(along, q1.w);
    return {offset.axis, offset.angle, a_dt > 0.0f ? (offset.angle - p) / a_dt : 0.0f};
}

engine::Quat InertializerJob::ApplyOffset(const AngularOffset& a_offset, const engine::Quat& a_target,
                                          float a_dt, float a_tf, float a_t)
{
    const float x = Inertialize(a_offset.angle, a_offset.speed, a_dt, a_tf, a_t);
    const float sinHalf = std::sin(0.5f * x);
    const engine::Quat decayed{a_offset.axis.x * sinHalf, a_offset.axis.y * sinHalf,
                               a_offset.axis.z * sinHalf, std::cos(0.5f * x)};
    return (decayed * IdentityIfDegenerate(a_target)).Normalized();
}

engine::Quat InertializerJob::Inertialize(const engine::Quat& a_previous, const engine::Quat& a_current,
                                          const engine::Quat& a_target, float a_dt, float a_tf, float a_t)
{
    return ApplyOffset(MeasureOffset(a_previous, a_current, a_target, a_dt), a_target, a_dt, a_tf, a_t);
}

AxisAngle InertializerJob::ToAxisAngle(const engine::Quat& a_quat)
{
    // Rounding can leave w of a normalised quaternion just above 1, where acos gives NaN.
    const double w = std::clamp(static_cast<double>(a_quat.w), -1.0, 1.0);
    AxisAngle r;
    r.angle = static_cast<float>(2.0 * std::acos(w));
    const float s = static_cast<float>(std::sqrt(1.0 - w * w));
    r.axis = {a_quat.x, a_quat.y, a_quat.z};
    if (s >= 0.001f)
    {
        r.axis /= s;
    }
    return r;
}

void InertializerJob::ProcessAnimation(engine::PoseStream& a_stream)
{
    const std::span<const engine::Transform> input = a_stream.Input();
    const std::span<const engine::Transform> scene = a_stream.Scene();
    const std::span<engine::Transform> output = a_stream.Output();
    const std::size_t joints = output.size();
    const std::size_t count =
        std::min({TargetAnimationTransforms.size(), CurrentAnimationTransforms.size(),
                  PreviousAnimationTransforms.size(), BlendOffsets.size(), PreviousTargets.size()});
    // m_measuredTransition starts at -1, so transition 0 is measured too. The answer is kept in a
    // local because the member changes before the loop that uses it.
    const bool measure = BlendActive && Transition != m_measuredTransition;
    if (measure)
    {
        m_measuredTransition = Transition;
    }
    // Time into the blend of the pose this pass shows; the offsets were measured one step before
    // the first blended pass.
    const float elapsed = std::max(0.0f, BlendDuration - RemainingTime);
    for (std::size_t i = 0; i < count; ++i)
    {
        // A negative handle becomes a huge unsigned value here and fails the range test below.
        const auto targetJoint = static_cast<std::size_t>(TargetAnimationTransforms[i]);
        const auto currentJoint = static_cast<std::size_t>(CurrentAnimationTransforms[i]);
        // Handles of another skeleton (the character's was replaced) are left alone.
        if (targetJoint >= joints || currentJoint >= joints || targetJoint >= input.size() ||
            currentJoint >= scene.size())
        {
            continue;
        }
        const engine::Transform& target = input[targetJoint];
        const engine::Transform& current = scene[currentJoint];
        engine::Transform& out = output[targetJoint];
        TransformData& previous = PreviousAnimationTransforms[i];
        BlendOffset& offset = BlendOffsets[i];
        TargetHistory& history = PreviousTargets[i];
        if (BlendActive)
        {
            if (measure)
            {
                // The old pose's last step, which the new pose is taken to share (none when the
                // old pose has played for a single pass).
                const bool moved = history.passes >= 2;
                if (i == 0)
                {
                    const engine::Vec3 step =
                        moved ? history.last.Position - history.beforeLast.Position : engine::Vec3::Zero();
                    // On one axis, previous 1.00, current 1.02, step 0.02 and target 1.54 are
                    // measured against 1.52: the offset is -0.5 both now and one step earlier, so
                    // the speed is 0.
                    offset.position = MeasureOffset(previous.Position + step, current.translation,
                                                    target.translation - step, DeltaTime);
                }
                const engine::Quat turn =
                    moved ? ShortArc((IdentityIfDegenerate(history.last.Rotation) *
                                      InverseOf(IdentityIfDegenerate(history.beforeLast.Rotation)))
                                         .Normalized())
                          : engine::Quat::Identity();
                offset.rotation = MeasureOffset(
                    turn * IdentityIfDegenerate(previous.Rotation), current.rotation,
                    (turn.Inverse() * IdentityIfDegenerate(target.rotation)).Normalized(), DeltaTime);
            }
            if (i == 0)
            {
                out.translation =
                    ApplyOffset(offset.position, target.translation, DeltaTime, BlendDuration, elapsed);
            }
            out.rotation = ApplyOffset(offset.rotation, target.rotation, DeltaTime, BlendDuration, elapsed);
            // Stored after the measurement, which still needs the older pose. Only the first
            // transform's position is read back, so the others store zero.
            previous.SetPositionAndRotation(i == 0 ? current.translation : engine::Vec3::Zero(),
                                            current.rotation);
        }
        else
        {
            if (i == 0)
            {
                out.translation = target.translation;
            }
            out.rotation = target.rotation;
            previous.SetPositionAndRotation(current.translation, current.rotation);
        }
        // The inputs of a new transition belong to another motion than those before it.
        history.passes = measure ? 0 : history.passes;
        history.beforeLast = history.last;
        history.last.SetPositionAndRotation(target.translation, target.rotation);
        // A measured pass leaves 1 and the next one 2, so a further transition finds moved true
        // only after two passes of this motion.
        history.passes = std::min(2, history.passes + 1);
    }
}

// Root motion is not blended: the input's goes straight through, also during a transition.
void InertializerJob::ProcessRootMotion(engine::PoseStream& a_stream)
{
    a_stream.SetOutputRootMotion(a_stream.InputRootMotion());
}

}  // namespace Orvo
