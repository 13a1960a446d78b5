#pragma once
// Internal: per-joint blending loops of the graph evaluation. Local space; rotations are summed
// sign-corrected and normalised afterwards (nlerp), which for two poses equals NlerpShortest.

#include <cmath>
#include <span>

#include "engine/animation/BodyMask.h"
#include "engine/animation/Clip.h"
#include "engine/animation/RootMotionDelta.h"
#include "engine/animation/Transform.h"

namespace engine::detail
{

inline void AddScaled(Quat& a_acc, const Quat& a_q, float a_w)
{
    const float s = Dot(a_acc, a_q) < 0.0f ? -a_w : a_w;
    a_acc.x += a_q.x * s;
    a_acc.y += a_q.y * s;
    a_acc.z += a_q.z * s;
    a_acc.w += a_q.w * s;
}

inline Quat NormalizedOrIdentity(const Quat& a_q)
{
    const float len2 = Dot(a_q, a_q);
    if (!(len2 > 1e-20f))
    {
        return Quat::Identity();
    }
    const float inv = 1.0f / std::sqrt(len2);
    return {a_q.x * inv, a_q.y * inv, a_q.z * inv, a_q.w * inv};
}

inline void Copy(std::span<Transform> a_out, std::span<const Transform> a_in)
{
    for (std::size_t j = 0; j < a_out.size(); ++j)
    {
        a_out[j] = a_in[j];
    }
}

// a_out = a_in * a_w (first contribution of a weighted sum).
inline void Scaled(std::span<Transform> a_out, std::span<const Transform> a_in, float a_w)
{
    for (std::size_t j = 0; j < a_out.size(); ++j)
    {
        const Transform& in = a_in[j];
        a_out[j].translation = in.translation * a_w;
        a_out[j].rotation = {in.rotation.x * a_w, in.rotation.y * a_w, in.rotation.z * a_w,
                             in.rotation.w * a_w};
        a_out[j].scale = in.scale * a_w;
    }
}

// a_out += a_in * a_w (rotations sign-corrected against the running sum).
inline void Accumulate(std::span<Transform> a_out, std::span<const Transform> a_in, float a_w)
{
    for (std::size_t j = 0; j < a_out.size(); ++j)
    {
        const Transform& in = a_in[j];
        a_out[j].translation += in.translation * a_w;
        AddScaled(a_out[j].rotation, in.rotation, a_w);
        a_out[j].scale += in.scale * a_w;
    }
}

inline void NormalizeRotations(std::span<Transform> a_pose)
{
    for (Transform& t : a_pose)
    {
        t.rotation = NormalizedOrIdentity(t.rotation);
    }
}

// Blends a_layer over a_out by a_w on the joints a_mask includes (all joints without a mask).
inline void Override(std::span<Transform> a_out, std::span<const Transform> a_layer, float a_w,
                     const BodyMask* a_mask)
{
    for (std::size_t j = 0; j < a_out.size(); ++j)
    {
        if (a_mask != nullptr && !a_mask->Includes(static_cast<int>(j)))
        {
            continue;
        }
        Transform& o = a_out[j];
        const Transform& l = a_layer[j];
        o.translation = LerpUnclamped(o.translation, l.translation, a_w);
        o.rotation = NlerpShortest(o.rotation, l.rotation, a_w);
        o.scale = LerpUnclamped(o.scale, l.scale, a_w);
    }
}

// Adds a_layer's difference from the reference pose, scaled by a_w, on the masked joints. The
// rotation difference is taken and applied in the joint's own space (out * ref^-1 * layer).
inline void Additive(std::span<Transform> a_out, std::span<const Transform> a_layer,
                     std::span<const Transform> a_ref, float a_w, const BodyMask* a_mask)
{
    for (std::size_t j = 0; j < a_out.size(); ++j)
    {
        if (a_mask != nullptr && !a_mask->Includes(static_cast<int>(j)))
        {
            continue;
        }
        Transform& o = a_out[j];
        const Transform& l = a_layer[j];
        const Transform& r = a_ref[j];
        o.translation += (l.translation - r.translation) * a_w;
        const Quat delta = NlerpShortest(Quat::Identity(), r.rotation.Conjugate() * l.rotation, a_w);
        o.rotation = NormalizedOrIdentity(o.rotation * delta);
        auto ratio = [](float a_l, float a_r) { return a_r != 0.0f ? a_l / a_r : 1.0f; };
        const Vec3 s{ratio(l.scale.x, r.scale.x), ratio(l.scale.y, r.scale.y), ratio(l.scale.z, r.scale.z)};
        o.scale = Scale(o.scale, LerpUnclamped(Vec3::One(), s, a_w));
    }
}

inline RootMotionDelta BlendMotion(const RootMotionDelta& a_a, const RootMotionDelta& a_b, float a_w)
{
    return {LerpUnclamped(a_a.deltaPosition, a_b.deltaPosition, a_w),
            NlerpShortest(a_a.deltaRotation, a_b.deltaRotation, a_w)};
}

}  // namespace engine::detail
