#pragma once
// A sampled animation clip: local joint transforms at a fixed rate, a root-motion track, named
// float curves, events and body-part tracks.
//
// Time: the clip spans [0, Length()] with FrameCount() evenly spaced samples, the first at 0 and
// the last at Length(). Looping clips wrap times into [0, Length()) (the last sample is the pose the
// next cycle starts from, so it should equal the first); other clips clamp to [0, Length()].
//
// Root motion: the root-motion track holds the character's ground frame (position, metres, and
// yaw, degrees, unwrapped) per sample, relative to the frame at time 0. The joint tracks are in that
// moving frame: a clip plays in place and root motion carries it through the world.
//
// Data is frame-major (all joints of frame 0, then frame 1, ...), so sampling reads two contiguous
// rows. Built once (importer or loader), then shared read-only; not thread-safe while being built.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/ClipEvent.h"
#include "engine/animation/HumanBone.h"
#include "engine/animation/RootMotionDelta.h"
#include "engine/animation/Transform.h"

namespace engine
{

class Skeleton;

class Clip
{
public:
    Clip() = default;
    // a_frameCount samples at a_frameRate per second (both at least 1); joint data starts at the
    // identity, root motion at rest. Length = (a_frameCount - 1) / a_frameRate.
    Clip(std::string a_name, int a_frameCount, float a_frameRate, int a_jointCount, bool a_looping,
         bool a_hasScale = false);
    // Clips never hold more samples than this (155 hours at 30 per second); importers and
    // loaders refuse longer ones before anything is allocated.
    static constexpr int k_maxFrames = 1 << 24;
    // A clip of exactly a_length seconds without joint data (for timing and root-motion use). A
    // length that is not finite or needs more than k_maxFrames samples logs one error and gives a
    // clip of length 0.
    static Clip Timed(std::string a_name, float a_length, bool a_looping, float a_frameRate = 30.0f);

    const std::string& Name() const { return m_name; }
    void SetName(std::string a_name) { m_name = std::move(a_name); }
    float Length() const { return m_length; }
    float FrameRate() const { return m_frameRate; }
    int FrameCount() const { return m_frameCount; }
    int JointCount() const { return m_jointCount; }
    bool IsLooping() const { return m_looping; }
    void SetLooping(bool a_looping) { m_looping = a_looping; }
    bool HasScale() const { return !m_scales.empty(); }
    // Seconds of sample a_frame.
    float FrameTime(int a_frame) const
    {
        return m_frameCount > 1 ? a_frame * m_length / (m_frameCount - 1) : 0.0f;
    }

    // Joint keys, index frame * JointCount() + joint.
    std::span<Vec3> Translations() { return m_translations; }
    std::span<Quat> Rotations() { return m_rotations; }
    std::span<Vec3> Scales() { return m_scales; }
    std::span<const Vec3> Translations() const { return m_translations; }
    std::span<const Quat> Rotations() const { return m_rotations; }
    std::span<const Vec3> Scales() const { return m_scales; }
    void SetKey(int a_frame, int a_joint, const Transform& a_local);
    Transform Key(int a_frame, int a_joint) const;

    // Root-motion track, one entry per frame; empty means no root motion.
    void SetRootKey(int a_frame, const Vec3& a_position, float a_yawDegrees);
    bool HasRootMotion() const { return !m_rootPositions.empty(); }
    std::span<const Vec3> RootPositions() const { return m_rootPositions; }
    std::span<const float> RootYaws() const { return m_rootYaws; }
    // Wholesale replacement (loader, importer); sizes must be FrameCount() or zero.
    void SetRootTrack(std::vector<Vec3> a_positions, std::vector<float> a_yaws);

    // a_time wrapped (looping) or clamped into the clip; 0 for NaN, and for an infinite time on a
    // loop.
    float LocalTime(float a_time) const;
    // Writes min(JointCount(), a_pose.size()) joints; rotations nlerp between neighbouring samples.
    void SamplePose(float a_time, std::span<Transform> a_pose) const;
    // Adds a_weight x the pose at a_time to a_pose (a_first: overwrite instead), rotations
    // sign-corrected against the running sum and not normalised: the fused sample-and-blend step
    // of mixers, which normalise once at the end. Same joint range as SamplePose.
    void AccumulatePose(float a_time, float a_weight, std::span<Transform> a_pose, bool a_first) const;
    Transform SampleJoint(float a_time, int a_joint) const;
    // Root frame at a clip time (relative to the frame at time 0).
    Vec3 RootPosition(float a_time) const;
    float RootYaw(float a_time) const;
    // Root motion from clip time a_from to a_to, in the root frame at a_from. Looping clips count
    // whole cycles when the interval crosses the end; other clips clamp both times, so nothing moves
    // past the end. A backwards interval gives the inverse motion.
    RootMotionDelta RootMotion(float a_from, float a_to) const;

    // Float curves, one value per frame.
    int AddCurve(std::string_view a_name);
    int CurveCount() const { return static_cast<int>(m_curveNames.size()); }
    const std::string& CurveName(int a_curve) const
    {
        return m_curveNames[static_cast<std::size_t>(a_curve)];
    }
    int FindCurve(std::string_view a_name) const;
    std::span<float> CurveValues(int a_curve);
    std::span<const float> CurveValues(int a_curve) const;
    float SampleCurve(int a_curve, float a_time) const;

    // Events, kept sorted by time (stable for equal times).
    void AddEvent(ClipEvent a_event);
    std::span<const ClipEvent> Events() const { return m_events; }
    // Calls a_visit for every event whose time lies in (a_from, a_to] of node time (unwrapped;
    // looping clips repeat their events every cycle). Nothing for a_to <= a_from.
    template <class TVisit>
    void ForEachEvent(float a_from, float a_to, TVisit&& a_visit) const;

    // Body-part tracks: the part's transform in the root-motion frame, one per frame.
    void SetBodyPartTrack(EBodyPart a_part, std::vector<Transform> a_track);
    // Sets the track of every body part a_skeleton maps from the clip's own poses (model space of
    // the skeleton, which is the root-motion frame). Nothing when the joint counts differ.
    void DeriveBodyPartTracks(const Skeleton& a_skeleton);
    bool HasBodyPartTrack(EBodyPart a_part) const;
    std::span<const Transform> BodyPartTrack(EBodyPart a_part) const;
    Transform SampleBodyPart(EBodyPart a_part, float a_time) const;

    // Checks internal consistency (sizes, finite values, unit rotations); on failure writes the
    // reason to a_why and returns false.
    bool Validate(std::string& a_why) const;

private:
    friend class AnimationAssets;  // restores the exact length of timed clips

    struct SamplePoint
    {
        int i0 = 0;
        int i1 = 0;
        float alpha = 0.0f;
    };
    SamplePoint Locate(float a_time) const;
    RootMotionDelta Segment(float a_from, float a_to) const;

    std::string m_name;
    float m_length = 0.0f;
    float m_frameRate = 30.0f;
    int m_frameCount = 0;
    int m_jointCount = 0;
    bool m_looping = false;
    std::vector<Vec3> m_translations;
    std::vector<Quat> m_rotations;
    std::vector<Vec3> m_scales;
    std::vector<Vec3> m_rootPositions;
    std::vector<float> m_rootYaws;
    std::vector<std::string> m_curveNames;
    std::vector<std::vector<float>> m_curves;
    std::vector<ClipEvent> m_events;
    std::vector<std::vector<Transform>> m_bodyParts = std::vector<std::vector<Transform>>(k_bodyPartCount);
};

// Normalised lerp along the shorter arc, without clamping or branches on t.
inline Quat NlerpShortest(const Quat& a_a, const Quat& a_b, float a_t)
{
    const float s = Dot(a_a, a_b) < 0.0f ? -a_t : a_t;
    const float r = 1.0f - a_t;
    const Quat q{a_a.x * r + a_b.x * s, a_a.y * r + a_b.y * s, a_a.z * r + a_b.z * s, a_a.w * r + a_b.w * s};
    const float len2 = Dot(q, q);
    if (len2 < 1e-20f)
    {
        return Quat::Identity();
    }
    const float inv = 1.0f / std::sqrt(len2);
    return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

template <class TVisit>
void Clip::ForEachEvent(float a_from, float a_to, TVisit&& a_visit) const
{
    if (!(a_to > a_from) || m_events.empty())
    {
        return;
    }
    if (!m_looping || m_length <= 0.0f)
    {
        for (const ClipEvent& e : m_events)
        {
            if (e.time > a_from && e.time <= a_to)
            {
                a_visit(e);
            }
        }
        return;
    }
    const float firstCycle = std::floor(a_from / m_length);
    const float lastCycle = std::floor(a_to / m_length);
    for (float c = firstCycle; c <= lastCycle; c += 1.0f)
    {
        for (const ClipEvent& e : m_events)
        {
            const float t = c * m_length + e.time;
            if (t > a_from && t <= a_to)
            {
                a_visit(e);
            }
        }
    }
}

}  // namespace engine
