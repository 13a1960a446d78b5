/*
 * Resamples baked clips as continuous functions of time and builds new ones by mirroring, joining,
 * blending or converting other clip types. A root frame acts as a ground-plane rigid transform,
 * and composing, inverting and raising it to a power underlie looping, joining and blending.
 * RootAt and JointAt accept any time: they use the in-range interpolators where they can and
 * otherwise carry the pose on by loop cycles or by extrapolated root motion. Joint positions are
 * stored in world space, so whatever moves the root must move the joints by the same transform.
 * Sampling needs at least one frame, with roots and positions filled to match frameCount.
 */
#include "tools/baker/bake/BakeClip.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/Clip.h"
#include "engine/animation/Skeleton.h"
#include "engine/core/Mathf.h"
#include "engine/core/Quat.h"
#include "engine/animation/ClipMirror.h"
#include "tools/baker/procedural/ProceduralClip.h"

namespace OrvoBake
{
namespace
{
using engine::Quat;
using engine::Vec3;

// Seconds of motion at either end used to measure the root's exit velocity. At 30 samples per
// second this spans three frame steps, so one uneven step does not set the speed alone.
constexpr float k_extrapolationWindow = 0.1f;

// Reads a_b as expressed in a_a's frame and returns it in the frame a_a is given in. Order
// matters, because a_a's yaw turns a_b's position. Yaws are added without wrapping, so full turns
// are kept.
RootFrame Compose(const RootFrame& a_a, const RootFrame& a_b)
{
    return {a_a.position + Quat::FromYaw(a_a.yaw) * a_b.position, a_a.yaw + a_b.yaw};
}

// The position has to be rotated back as well as negated, so that composing a frame with its
// inverse cancels both parts.
RootFrame Inverse(const RootFrame& a_a)
{
    return {Quat::FromYaw(-a_a.yaw) * (-a_a.position), -a_a.yaw};
}

Vec3 Apply(const RootFrame& a_t, const Vec3& a_p)
{
    return a_t.position + Quat::FromYaw(a_t.yaw) * a_p;
}

// a_d composed a_k times (negative: the inverse), by repeated squaring.
RootFrame Power(const RootFrame& a_d, long long a_k)
{
    RootFrame r;
    RootFrame step = a_k >= 0 ? a_d : Inverse(a_d);
    // Each set bit of the count multiplies in the matching power of two: for 5 (binary 101) the
    // result takes the step once and then the step four times over. All factors are powers of one
    // transform, so their order does not matter. A count of 0 leaves the default frame.
    for (long long k = a_k >= 0 ? a_k : -a_k; k > 0; k >>= 1)
    {
        if (k & 1)
        {
            r = Compose(r, step);
        }
        step = Compose(step, step);
    }
    return r;
}

// Whole cycles of a_time in a loop of a_length, kept in a range where the arithmetic is exact.
long long Cycles(float a_time, float a_length)
{
    // Floor, not truncation, keeps the remainder non-negative for times before the start: -0.25 s
    // in a 1 s loop gives cycle -1 and a remainder of 0.75 s.
    const double k = std::floor(static_cast<double>(a_time) / static_cast<double>(a_length));
    return static_cast<long long>(std::clamp(k, -1e9, 1e9));
}

}  // namespace

int BakeClip::FindJoint(std::string_view a_name) const
{
    for (int i = 0; i < JointCount(); ++i)
    {
        if (jointNames[static_cast<std::size_t>(i)] == a_name)
        {
            return i;
        }
    }
    return -1;
}

// Undoes Apply: subtracts the root position first, then turns by the negative yaw.
Vec3 BakeClip::ToLocal(const RootFrame& a_root, const Vec3& a_world)
{
    return Quat::FromYaw(-a_root.yaw) * (a_world - a_root.position);
}

RootFrame BakeClip::RootInside(float a_time) const
{
    // Times outside the clip are held at the end frames here; extending past them is the job of
    // RootAt.
    const float x = std::clamp(a_time * sampleRate, 0.0f, static_cast<float>(frameCount - 1));
    // Capping at the second-to-last frame keeps a pair to interpolate at the very end: with 31
    // frames at 30 per second, time 1.0 gives x = 30, i = 29 and u = 1. With a single frame both
    // indices are 0.
    const int i = std::min(static_cast<int>(x), std::max(frameCount - 2, 0));
    const int j = std::min(i + 1, frameCount - 1);
    const float u = x - static_cast<float>(i);
    const RootFrame& a = roots[static_cast<std::size_t>(i)];
    const RootFrame& b = roots[static_cast<std::size_t>(j)];
    // Yaw is interpolated as a plain number, which is right only because stored yaws are
    // unwrapped; a jump from 179 to -179 would sweep almost a full turn.
    return {engine::LerpUnclamped(a.position, b.position, u), engine::LerpUnclamped(a.yaw, b.yaw, u)};
}

Vec3 BakeClip::JointInside(int a_joint, float a_time) const
{
    const float x = std::clamp(a_time * sampleRate, 0.0f, static_cast<float>(frameCount - 1));
    const int i = std::min(static_cast<int>(x), std::max(frameCount - 2, 0));
    const int j = std::min(i + 1, frameCount - 1);
    const auto n = static_cast<std::size_t>(JointCount());
    // Positions are laid out frame by frame, so a frame's joints start at frame times joint count.
    const Vec3& a = positions[static_cast<std::size_t>(i) * n + static_cast<std::size_t>(a_joint)];
    const Vec3& b = positions[static_cast<std::size_t>(j) * n + static_cast<std::size_t>(a_joint)];
    return engine::LerpUnclamped(a, b, x - static_cast<float>(i));
}

RootFrame BakeClip::RootAt(float a_time) const
{
    const float length = Length();
    if (length <= 0.0f)
    {
        return roots.empty() ? RootFrame{} : roots.front();
    }
    if (looping)
    {
        const long long k = Cycles(a_time, length);
        const float u = static_cast<float>(static_cast<double>(a_time) - static_cast<double>(k) * length);
        if (k == 0)
        {
            return RootInside(u);
        }
        const RootFrame& first = roots.front();
        // The motion of one cycle, expressed in the first frame, so the loop need not start at the
        // origin or at yaw 0.
        const RootFrame cycle = Compose(Inverse(first), roots.back());
        // Moves to the first frame, applies k cycles there and moves back, giving a transform for
        // world-space samples. Applied to the first root with k = 1 it yields the last root, so
        // the seam is continuous.
        const RootFrame carry = Compose(Compose(first, Power(cycle, k)), Inverse(first));
        return Compose(carry, RootInside(u));
    }
    if (a_time >= 0.0f && a_time <= length)
    {
        return RootInside(a_time);
    }
    // Clips shorter than the window are measured over their whole length, which is positive here,
    // so the divisions by w are defined.
    const float w = std::min(k_extrapolationWindow, length);
    const float edge = a_time < 0.0f ? 0.0f : length;
    const RootFrame a = RootInside(a_time < 0.0f ? 0.0f : length - w);
    const RootFrame b = RootInside(a_time < 0.0f ? w : length);
    const RootFrame e = RootInside(edge);
    const float dt = a_time - edge;
    Vec3 velocity = (b.position - a.position) / w;
    velocity.y = 0.0f;  // the ground does not keep rising past the clip
    // dt is negative before the start, so the root runs backwards from frame 0. Past the end of a
    // 1 s clip whose root z goes from 1.8 to 2.0 in the last 0.1 s, the velocity is 2 per second
    // and time 1.5 gives z = 3.0.
    return {e.position + velocity * dt, e.yaw + (b.yaw - a.yaw) / w * dt};
}

Vec3 BakeClip::JointAt(int a_joint, float a_time) const
{
    const float length = Length();
    if (length <= 0.0f)
    {
        return JointInside(a_joint, 0.0f);
    }
    if (looping)
    {
        const long long k = Cycles(a_time, length);
        const float u = static_cast<float>(static_cast<double>(a_time) - static_cast<double>(k) * length);
        if (k == 0)
        {
            return JointInside(a_joint, u);
        }
        const RootFrame& first = roots.front();
        const RootFrame cycle = Compose(Inverse(first), roots.back());
        const RootFrame carry = Compose(Compose(first, Power(cycle, k)), Inverse(first));
        // Uses the same carry as RootAt, so the joint keeps its place relative to the root in
        // every cycle.
        return Apply(carry, JointInside(a_joint, u));
    }
    if (a_time >= 0.0f && a_time <= length)
    {
        return JointInside(a_joint, a_time);
    }
    const float edge = a_time < 0.0f ? 0.0f : length;
    // Freezes the joint relative to the root at the end frame; the extrapolated root then carries
    // it, so the character glides on in a fixed pose.
    const Vec3 local = ToLocal(RootInside(edge), JointInside(a_joint, edge));
    const RootFrame r = RootAt(a_time);
    return Apply(r, local);
}

BakeClip BakeClip::Mirrored(const std::string& a_name) const
{
    BakeClip m = *this;
    m.name = a_name;
    const int n = JointCount();
    std::vector<int> source(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
    {
        // For each joint, finds the one on the other side to read from. A joint whose swapped name
        // is not in the clip reads its own position.
        const int other = FindJoint(engine::ClipMirror::SwapSide(jointNames[static_cast<std::size_t>(j)]));
        source[static_cast<std::size_t>(j)] = other >= 0 ? other : j;
    }
    for (int f = 0; f < frameCount; ++f)
    {
        for (int j = 0; j < n; ++j)
        {
            // Reads from this clip and writes to the copy, so swapping a left and right pair never
            // reads a value already overwritten.
            const Vec3 p = positions[static_cast<std::size_t>(f * n + source[static_cast<std::size_t>(j)])];
            m.positions[static_cast<std::size_t>(f * n + j)] = {-p.x, p.y, p.z};
        }
        const RootFrame& r = roots[static_cast<std::size_t>(f)];
        m.roots[static_cast<std::size_t>(f)] = {{-r.position.x, r.position.y, r.position.z}, -r.yaw};
    }
    return m;
}

BakeClip BakeClip::Concatenate(const std::string& a_name, const BakeClip& a_first, const BakeClip& a_second)
{
    BakeClip c = a_first;
    c.name = a_name;
    c.looping = false;
    const int n = c.JointCount();
    // Frame 0 of the second clip lands on the last frame of the first.
    const RootFrame carry = Compose(a_first.roots.back(), Inverse(a_second.roots.front()));
    // Starts at frame 1 because the second clip's frame 0 coincides with the last frame already
    // present: two 31-frame clips give 61 frames. Frames are appended without resampling and the
    // first clip's rate is kept, so the rates must match for the second to keep its speed.
    for (int f = 1; f < a_second.frameCount; ++f)
    {
        for (int j = 0; j < n; ++j)
        {
            const int src = a_second.FindJoint(c.jointNames[static_cast<std::size_t>(j)]);
            const Vec3 p =
                a_second.positions[static_cast<std::size_t>(f * a_second.JointCount() + std::max(src, 0))];
            c.positions.push_back(Apply(carry, p));
        }
        c.roots.push_back(Compose(carry, a_second.roots[static_cast<std::size_t>(f)]));
        ++c.frameCount;
    }
    return c;
}

BakeClip BakeClip::Blend(const std::string& a_name, const std::vector<const BakeClip*>& a_clips,
                         const std::vector<float>& a_weights, bool a_normalizeTime)
{
    const BakeClip& base = *a_clips.front();
    BakeClip c = base;
    c.name = a_name;
    // Weights are divided by their sum, so 1 and 3 act as 0.25 and 0.75. The sum must not be zero,
    // and a_weights needs an entry for each clip.
    float total = 0.0f;
    for (float w : a_weights)
    {
        total += w;
    }
    const int n = base.JointCount();
    const float dt = 1.0f / base.sampleRate;
    const float baseLength = base.Length();
    // With normalized time, a 2 s clip blended onto a 1 s base is sampled at 1.0 s when the base
    // is at 0.5 s, keeping both at the same phase. Otherwise a shorter clip can be sampled past
    // its end, which RootAt and JointAt handle.
    auto clipTime = [&](std::size_t a_i, float a_t)
    { return a_normalizeTime && baseLength > 0.0f ? a_t * a_clips[a_i]->Length() / baseLength : a_t; };
    // Only the base sets the starting root; the other clips contribute per-step deltas, so where
    // they stand in the world has no effect.
    RootFrame root = base.roots.front();
    for (int f = 0; f < base.frameCount; ++f)
    {
        const float t = static_cast<float>(f) * dt;
        if (f > 0)
        {
            // Integrate the weighted root motion of the step, each clip in its own root frame.
            Vec3 move;
            float turn = 0.0f;
            for (std::size_t i = 0; i < a_clips.size(); ++i)
            {
                const RootFrame a = a_clips[i]->RootAt(clipTime(i, t - dt));
                const RootFrame b = a_clips[i]->RootAt(clipTime(i, t));
                const RootFrame delta = Compose(Inverse(a), b);
                move += delta.position * (a_weights[i] / total);
                turn += delta.yaw * (a_weights[i] / total);
            }
            root = Compose(root, RootFrame{move, turn});
        }
        c.roots[static_cast<std::size_t>(f)] = root;
        for (int j = 0; j < n; ++j)
        {
            Vec3 local;
            for (std::size_t i = 0; i < a_clips.size(); ++i)
            {
                const BakeClip& clip = *a_clips[i];
                const int src = clip.FindJoint(base.jointNames[static_cast<std::size_t>(j)]);
                const float ct = clipTime(i, t);
                // Joints are averaged relative to each clip's own root and then placed on the
                // blended root. Averaging world positions would mix in the distance between the
                // clips' roots.
                local +=
                    ToLocal(clip.RootAt(ct), clip.JointAt(std::max(src, 0), ct)) * (a_weights[i] / total);
            }
            c.positions[static_cast<std::size_t>(f * n + j)] = Apply(root, local);
        }
    }
    return c;
}

BakeClip BakeClip::FromProcedural(const ProceduralSkeleton& a_skeleton, const ProceduralClip& a_clip)
{
    BakeClip c;
    c.name = a_clip.name;
    c.sampleRate = a_clip.sampleRate;
    c.looping = a_clip.looping;
    c.frameCount = a_clip.frameCount;
    for (const auto& j : a_skeleton.joints)
    {
        c.jointNames.push_back(j.name);
    }
    for (int f = 0; f < a_clip.frameCount; ++f)
    {
        // Appended whole per frame, so the returned positions must follow the skeleton's joint
        // order, the same order as jointNames.
        const auto world = ComputeWorldPositions(a_skeleton, a_clip, f);
        c.positions.insert(c.positions.end(), world.begin(), world.end());
        c.roots.push_back({a_clip.rootPositions[static_cast<std::size_t>(f)],
                           a_clip.rootYaws[static_cast<std::size_t>(f)]});
    }
    return c;
}

BakeClip BakeClip::FromEngine(const engine::Skeleton& a_skeleton, const engine::Clip& a_clip)
{
    BakeClip c;
    c.name = a_clip.Name();
    c.sampleRate = a_clip.FrameRate();
    c.looping = a_clip.IsLooping();
    c.frameCount = a_clip.FrameCount();
    for (const auto& j : a_skeleton.Joints())
    {
        c.jointNames.push_back(j.name);
    }
    const auto n = static_cast<std::size_t>(a_skeleton.JointCount());
    std::vector<engine::Transform> local(n);
    std::vector<engine::Transform> model(n);
    const int hipsJoint = std::max(a_skeleton.RootMotionJoint(), 0);
    const int leftHip = a_skeleton.HumanJoint(engine::EHumanBone::LeftUpperLeg);
    const int rightHip = a_skeleton.HumanJoint(engine::EHumanBone::RightUpperLeg);
    float lastYaw = 0.0f;
    for (int f = 0; f < c.frameCount; ++f)
    {
        // The bind pose is restored each frame so that joints beyond the clip's joint count hold
        // it instead of being left unset.
        a_skeleton.BindPose(local);
        for (std::size_t j = 0; j < n && static_cast<int>(j) < a_clip.JointCount(); ++j)
        {
            local[j] = a_clip.Key(f, static_cast<int>(j));
        }
        a_skeleton.LocalToModel(local, model);
        RootFrame root;
        if (a_clip.HasRootMotion())
        {
            root = {a_clip.RootPositions()[static_cast<std::size_t>(f)],
                    a_clip.RootYaws()[static_cast<std::size_t>(f)]};
        }
        else
        {
            // No root track: the root is the hips on the ground, facing away from the hip line.
            const Vec3 hips = model[static_cast<std::size_t>(hipsJoint)].translation;
            float yaw = lastYaw;
            if (leftHip >= 0 && rightHip >= 0)
            {
                const Vec3 right = model[static_cast<std::size_t>(rightHip)].translation -
                                   model[static_cast<std::size_t>(leftHip)].translation;
                const Vec3 forward = engine::Cross(right, Vec3::Up());
                // A hip line that is nearly vertical or of no length gives no heading, so the
                // previous frame's yaw is kept.
                if (forward.Horizontal().SqrLength() > 1e-8f)
                {
                    // Adds the signed difference to the last yaw to keep it unwrapped: from 170 to
                    // a measured -170 the stored value becomes 190, so interpolation turns 20
                    // degrees rather than 340.
                    yaw = lastYaw + engine::DeltaAngle(lastYaw, engine::YawOf(forward));
                }
            }
            lastYaw = yaw;
            root = {{hips.x, 0.0f, hips.z}, yaw};
        }
        c.roots.push_back(root);
        // With a root track the pose is relative to the root and has to be placed in the world.
        // Without one the model-space pose already contains the travel, and applying the derived
        // root would count it twice.
        const Quat rot = a_clip.HasRootMotion() ? Quat::FromYaw(root.yaw) : Quat::Identity();
        const Vec3 offset = a_clip.HasRootMotion() ? root.position : Vec3::Zero();
        for (std::size_t j = 0; j < n; ++j)
        {
            c.positions.push_back(offset + rot * model[j].translation);
        }
    }
    return c;
}

}  // namespace OrvoBake
