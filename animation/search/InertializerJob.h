#pragma once
// InertializerJob: the per-bone job of the inertialization node. While a blend is active it
// decays the difference between the pose last shown (the scene stream) and the new pose (the
// input stream) to zero over the remaining blend time with a fifth-order polynomial that starts
// with the old motion's velocity; otherwise it passes the input through. Only the first bound
// transform (the hips) has its position blended; every bound transform has its rotation blended.
// Joints that are not bound pass through unchanged.
//
// Data: the three views are owned by InertialBlendModule (one element per bound transform; the
// target and current handles are joint indices of the skeleton, stream and scene alike). The
// main thread writes BlendActive, DeltaTime and RemainingTime between passes
// (InertialBlendModule::UpdateTransition); the job alone writes PreviousAnimationTransforms.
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

class InertializerJob : public engine::IPoseJob
{
public:
    bool BlendActive = false;
    float DeltaTime = 0.0f;
    float RemainingTime = 0.0f;
    std::span<const int> TargetAnimationTransforms;   // input-stream joints
    std::span<const int> CurrentAnimationTransforms;  // scene-stream joints
    std::span<TransformData> PreviousAnimationTransforms;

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
};

}  // namespace Orvo
