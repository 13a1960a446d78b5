#pragma once
// InertializerJob: the per-bone job of the inertialization node. While a blend is active it
// decays the difference between the pose last shown (the scene stream) and the new pose (the
// input stream) to zero over the blend time with a fifth-order polynomial that starts
// with the old motion's velocity; otherwise it passes the input through. Only the first bound
// transform (the hips) has its position blended; every bound transform has its rotation blended.
// Joints that are not bound pass through unchanged.
//
// The offsets are measured once, in the first pass of a transition, and then decay along their
// polynomial over the whole blend while the new pose plays on beneath them. The new pose has
// only one sample yet, so it is taken to move as the old pose last did: the offset is measured
// against the new pose set back by the old pose's last step, and the offset velocity is the shown
// velocity less the old pose's. A switch to the very motion shown thus has no offset at all.
// Measuring anew every pass, or against a target taken as still, would make the offset velocity
// the shown velocity: every blend would slow the limbs towards rest and let planted feet slide.
//
// Data: the views are owned by InertialBlendModule (one element per bound transform; the target
// and current handles are joint indices of the skeleton, stream and scene alike). The main thread
// writes BlendActive, DeltaTime, RemainingTime, BlendDuration and Transition between passes
// (InertialBlendModule::UpdateTransition); the job alone writes the other buffers.
// Thread: runs inside the animation pass. Units: seconds, metres, local (parent) space.

#include <span>

#include "animation/search/TransformData.h"
#include "engine/animation/IPoseJob.h"
#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"

namespace Orvo
{

struct AxisAngle
{
    engine::Vec3 axis;
    float angle = 0.0f;  // radians
};

// An offset from a target along a direction: its length (metres) and how fast it grows (m/s).
struct LinearOffset
{
    engine::Vec3 direction = engine::Vec3::Right();
    float distance = 0.0f;
    float speed = 0.0f;
};

// A rotation offset from a target about an axis: its angle (radians) and how fast it grows (rad/s).
struct AngularOffset
{
    engine::Vec3 axis;
    float angle = 0.0f;
    float speed = 0.0f;
};

// One bound transform's input (target) values of the last two passes, oldest first.
struct TargetHistory
{
    TransformData beforeLast;
    TransformData last;
    int passes = 0;  // how many of the two belong to the motion playing now (0 to 2)
};

// One bound transform's offsets at the start of the blend running now.
struct BlendOffset
{
    LinearOffset position;  // the first transform only
    AngularOffset rotation;
};

class InertializerJob : public engine::IPoseJob
{
public:
    bool BlendActive = false;
    float DeltaTime = 0.0f;
    float RemainingTime = 0.0f;
    // The whole length of the blend running now, and which transition it is (a new number makes
    // the job take the offsets anew from what is shown).
    float BlendDuration = 0.0f;
    int Transition = 0;
    std::span<const int> TargetAnimationTransforms;   // input-stream joints
    std::span<const int> CurrentAnimationTransforms;  // scene-stream joints
    std::span<TransformData> PreviousAnimationTransforms;
    std::span<BlendOffset> BlendOffsets;
    std::span<TargetHistory> PreviousTargets;

    void ProcessAnimation(engine::PoseStream& a_stream) override;
    void ProcessRootMotion(engine::PoseStream& a_stream) override;

    // The remaining offset at time a_t of a blend of length a_tf that starts at offset a_x0 with
    // velocity a_v0 (units per second). A closing velocity that would reach zero earlier than a_tf
    // (at -5 x0 / v0) shortens the blend to that time; a blend shorter than 0.00001 s is over.
    static float Inertialize(float a_x0, float a_v0, float a_dt, float a_tf, float a_t);
    // The position a_t into the blend from a_current (velocity from a_previous, one a_dt
    // before) towards a_target.
    static engine::Vec3 Inertialize(const engine::Vec3& a_previous, const engine::Vec3& a_current,
                                    const engine::Vec3& a_target, float a_dt, float a_tf, float a_t);
    // The same for a rotation; rotations of length below 0.0001 count as the identity.
    static engine::Quat Inertialize(const engine::Quat& a_previous, const engine::Quat& a_current,
                                    const engine::Quat& a_target, float a_dt, float a_tf, float a_t);
    // Angle 2 acos(w) in radians; the axis is (x, y, z) / sqrt(1 - w^2), or (x, y, z) unchanged
    // when that is below 0.001.
    static AxisAngle ToAxisAngle(const engine::Quat& a_quat);

    // The two halves of the position and rotation forms: the offset of a_current from a_target
    // with its velocity (from a_previous, a_dt before, the target taken as still), and the
    // target with that offset decayed to time a_t of a blend of length a_tf.
    static LinearOffset MeasureOffset(const engine::Vec3& a_previous, const engine::Vec3& a_current,
                                      const engine::Vec3& a_target, float a_dt);
    static AngularOffset MeasureOffset(const engine::Quat& a_previous, const engine::Quat& a_current,
                                       const engine::Quat& a_target, float a_dt);
    static engine::Vec3 ApplyOffset(const LinearOffset& a_offset, const engine::Vec3& a_target, float a_dt,
                                    float a_tf, float a_t);
    static engine::Quat ApplyOffset(const AngularOffset& a_offset, const engine::Quat& a_target, float a_dt,
                                    float a_tf, float a_t);

private:
    int m_measuredTransition = -1;
};

}  // namespace Orvo
