/*
 * Stores an animation as evenly spaced samples and reads it back at arbitrary times. Joint keys
 * lie in flat arrays, one row of joints per frame, while root motion, curves and body-part tracks
 * are optional and share the same frame grid. Sampling maps a time to two neighbouring frames and
 * a blend factor through Locate, then interpolates; root-motion deltas do their own lookup because
 * they must not wrap. The frame count is fixed at construction, so a clip is created first, then
 * filled, then given derived tracks. Validate checks that the arrays still agree.
 */
#include "engine/animation/Clip.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/Skeleton.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"

namespace engine
{

Clip::Clip(std::string a_name, int a_frameCount, float a_frameRate, int a_jointCount, bool a_looping,
           bool a_hasScale)
    : m_name(std::move(a_name)),
      m_frameRate(a_frameRate > 0.0f ? a_frameRate : 30.0f),
      m_frameCount(std::max(1, a_frameCount)),
      m_jointCount(std::max(0, a_jointCount)),
      m_looping(a_looping)
{
    // Frames are fence posts: 31 frames at 30 per second span 30 intervals, or 1 second. A single
    // frame has length 0.
    m_length = static_cast<float>(m_frameCount - 1) / m_frameRate;
    const std::size_t keys = static_cast<std::size_t>(m_frameCount) * static_cast<std::size_t>(m_jointCount);
    m_translations.assign(keys, Vec3::Zero());
    m_rotations.assign(keys, Quat::Identity());
    // An empty m_scales means scale one for every key; the readers test for that instead of
    // storing ones.
    if (a_hasScale)
    {
        m_scales.assign(keys, Vec3::One());
    }
}

// Makes a clip without joints, for data such as curves, events or root motion. It has at least two
// frames, so there is a pair to interpolate even at length 0.
Clip Clip::Timed(std::string a_name, float a_length, bool a_looping, float a_frameRate)
{
    float length = std::max(0.0f, a_length);
    // The comparison is negated so that a NaN product fails it too.
    if (!(static_cast<double>(length) * a_frameRate < k_maxFrames))
    {
        // The frame count would not fit an int (undefined behaviour) or ask for gigabytes.
        Log::Error(Str("Clip '", a_name, "': length ", a_length, " s at ", a_frameRate,
                       " frames per second cannot be sampled"));
        length = 0.0f;
    }
    // One second at 30 gives 30 intervals and 31 frames; 1.01 seconds rounds up to 31 intervals
    // and 32 frames. The small subtraction keeps a product that lands a hair above 30 from adding
    // a frame.
    const int frames = std::max(2, static_cast<int>(std::ceil(length * a_frameRate - 1e-4f)) + 1);
    Clip clip(std::move(a_name), frames, a_frameRate, 0, a_looping);
    // Keep the requested length exactly; the samples are spread evenly over it.
    clip.m_length = length;
    return clip;
}

// Keys outside the clip are ignored, and the scale is dropped when the clip was created without
// scales. The rotation is stored as given, so it should be unit length, which Validate tests.
void Clip::SetKey(int a_frame, int a_joint, const Transform& a_local)
{
    if (a_frame < 0 || a_frame >= m_frameCount || a_joint < 0 || a_joint >= m_jointCount)
    {
        return;
    }
    const std::size_t k = static_cast<std::size_t>(a_frame * m_jointCount + a_joint);
    m_translations[k] = a_local.translation;
    m_rotations[k] = a_local.rotation;
    if (!m_scales.empty())
    {
        m_scales[k] = a_local.scale;
    }
}

Transform Clip::Key(int a_frame, int a_joint) const
{
    if (a_frame < 0 || a_frame >= m_frameCount || a_joint < 0 || a_joint >= m_jointCount)
    {
        return {};
    }
    const std::size_t k = static_cast<std::size_t>(a_frame * m_jointCount + a_joint);
    return {m_translations[k], m_rotations[k], m_scales.empty() ? Vec3::One() : m_scales[k]};
}

// The first call creates both tracks at full length, so frames that are never set read as zero
// position and zero yaw, and the two arrays stay equally long.
void Clip::SetRootKey(int a_frame, const Vec3& a_position, float a_yawDegrees)
{
    if (a_frame < 0 || a_frame >= m_frameCount)
    {
        return;
    }
    if (m_rootPositions.empty())
    {
        m_rootPositions.assign(static_cast<std::size_t>(m_frameCount), Vec3::Zero());
        m_rootYaws.assign(static_cast<std::size_t>(m_frameCount), 0.0f);
    }
    m_rootPositions[static_cast<std::size_t>(a_frame)] = a_position;
    m_rootYaws[static_cast<std::size_t>(a_frame)] = a_yawDegrees;
}

// Takes both tracks without checking them. Each needs one entry per frame, or both must be empty,
// because the samplers index them by frame; Validate reports a mismatch.
void Clip::SetRootTrack(std::vector<Vec3> a_positions, std::vector<float> a_yaws)
{
    m_rootPositions = std::move(a_positions);
    m_rootYaws = std::move(a_yaws);
}

// Maps any time into the clip: a loop wraps, so its full length reads as the start again, while
// other clips hold their first or last sample.
float Clip::LocalTime(float a_time) const
{
    // A time that is not a number, or an infinite one on a loop, has no place in the clip: it
    // reads the start rather than an index computed from NaN.
    if (!(m_length > 0.0f) || std::isnan(a_time) || (m_looping && !std::isfinite(a_time)))
    {
        return 0.0f;
    }
    return m_looping ? Repeat(a_time, m_length) : Clamp(a_time, 0.0f, m_length);
}

Clip::SamplePoint Clip::Locate(float a_time) const
{
    SamplePoint p;
    // Leaves before the division by m_length; a clip with one frame or no duration has nothing to
    // interpolate.
    if (m_frameCount < 2 || !(m_length > 0.0f))
    {
        return p;
    }
    float f = LocalTime(a_time) * static_cast<float>(m_frameCount - 1) / m_length;
    // Times computed as frame / rate land a hair beside the sample; snap so that a frame's own
    // time reproduces that frame exactly.
    const float nearest = std::floor(f + 0.5f);
    if (std::fabs(f - nearest) < 1e-4f)
    {
        f = nearest;
    }
    // With 31 frames over 1 second, time 0.51 gives f = 15.3, so frames 15 and 16 at 0.3. At the
    // very end f = 30 is held to i0 = 29 with alpha 1, which keeps i1 inside the arrays.
    p.i0 = std::min(static_cast<int>(f), m_frameCount - 2);
    p.i1 = p.i0 + 1;
    p.alpha = Clamp01(f - static_cast<float>(p.i0));
    return p;
}

// Overwrites the joints that both the clip and a_pose have; further entries of a_pose stay as they
// were.
void Clip::SamplePose(float a_time, std::span<Transform> a_pose) const
{
    const int n = std::min(m_jointCount, static_cast<int>(a_pose.size()));
    if (n == 0 || m_frameCount == 0)
    {
        return;
    }
    const SamplePoint p = Locate(a_time);
    // Each pointer is the start of one frame's row, so the loop below walks joints by index alone,
    // without the range checks in Key.
    const Vec3* t0 = m_translations.data() + static_cast<std::ptrdiff_t>(p.i0) * m_jointCount;
    const Vec3* t1 = m_translations.data() + static_cast<std::ptrdiff_t>(p.i1) * m_jointCount;
    const Quat* r0 = m_rotations.data() + static_cast<std::ptrdiff_t>(p.i0) * m_jointCount;
    const Quat* r1 = m_rotations.data() + static_cast<std::ptrdiff_t>(p.i1) * m_jointCount;
    const float a = p.alpha;
    for (int j = 0; j < n; ++j)
    {
        a_pose[static_cast<std::size_t>(j)].translation = LerpUnclamped(t0[j], t1[j], a);
        a_pose[static_cast<std::size_t>(j)].rotation = NlerpShortest(r0[j], r1[j], a);
    }
    if (m_scales.empty())
    {
        for (int j = 0; j < n; ++j)
        {
            a_pose[static_cast<std::size_t>(j)].scale = Vec3::One();
        }
    }
    else
    {
        const Vec3* s0 = m_scales.data() + static_cast<std::ptrdiff_t>(p.i0) * m_jointCount;
        const Vec3* s1 = m_scales.data() + static_cast<std::ptrdiff_t>(p.i1) * m_jointCount;
        for (int j = 0; j < n; ++j)
        {
            a_pose[static_cast<std::size_t>(j)].scale = LerpUnclamped(s0[j], s1[j], a);
        }
    }
}

// Adds this clip's weighted pose to a running sum, so several clips can be blended without
// temporary poses. The call with a_first set must come first: it overwrites whatever a_pose held.
// Nothing is normalised here, so after the last call the rotations still need normalising, and
// translations and scales are a true average only if the weights sum to one.
void Clip::AccumulatePose(float a_time, float a_weight, std::span<Transform> a_pose, bool a_first) const
{
    const int n = std::min(m_jointCount, static_cast<int>(a_pose.size()));
    if (n == 0 || m_frameCount == 0)
    {
        return;
    }
    const SamplePoint p = Locate(a_time);
    const std::ptrdiff_t row0 = static_cast<std::ptrdiff_t>(p.i0) * m_jointCount;
    const std::ptrdiff_t row1 = static_cast<std::ptrdiff_t>(p.i1) * m_jointCount;
    const Vec3* t0 = m_translations.data() + row0;
    const Vec3* t1 = m_translations.data() + row1;
    const Quat* r0 = m_rotations.data() + row0;
    const Quat* r1 = m_rotations.data() + row1;
    // Weighted lerp factors: w * ((1 - a) * k0 + a * k1).
    const float w0 = a_weight * (1.0f - p.alpha);
    // A weight of 0.5 with alpha 0.25 gives w0 = 0.375 and w1 = 0.125, which still add up to the
    // weight.
    const float w1 = a_weight * p.alpha;
    for (int j = 0; j < n; ++j)
    {
        Transform& out = a_pose[static_cast<std::size_t>(j)];
        const Vec3 t = t0[j] * w0 + t1[j] * w1;
        const Quat& q0 = r0[j];
        const Quat& q1 = r1[j];
        // q and -q are the same rotation, but summing opposite signs would cancel them. The later
        // key is flipped onto the side of the earlier one, and below the clip's result is flipped
        // onto the side of the sum so far.
        const float s1 = Dot(q0, q1) < 0.0f ? -w1 : w1;
        const Quat q{q0.x * w0 + q1.x * s1, q0.y * w0 + q1.y * s1, q0.z * w0 + q1.z * s1,
                     q0.w * w0 + q1.w * s1};
        if (a_first)
        {
            out.translation = t;
            out.rotation = q;
        }
        else
        {
            out.translation += t;
            // A select rather than a branch: the sign flips unpredictably from joint to joint.
            const float sign = Dot(out.rotation, q) < 0.0f ? -1.0f : 1.0f;
            out.rotation = {out.rotation.x + q.x * sign, out.rotation.y + q.y * sign,
                            out.rotation.z + q.z * sign, out.rotation.w + q.w * sign};
        }
    }
    if (m_scales.empty())
    {
        // A clip without scales still adds its weight times one; skipping it would shrink the sum
        // when it is blended with other clips.
        const Vec3 s = Vec3::One() * a_weight;
        for (int j = 0; j < n; ++j)
        {
            Transform& out = a_pose[static_cast<std::size_t>(j)];
            out.scale = a_first ? s : out.scale + s;
        }
    }
    else
    {
        const Vec3* s0 = m_scales.data() + row0;
        const Vec3* s1 = m_scales.data() + row1;
        for (int j = 0; j < n; ++j)
        {
            Transform& out = a_pose[static_cast<std::size_t>(j)];
            const Vec3 s = s0[j] * w0 + s1[j] * w1;
            out.scale = a_first ? s : out.scale + s;
        }
    }
}

// Gives one joint the same interpolation as SamplePose without filling a whole pose. A joint
// outside the clip yields a default Transform.
Transform Clip::SampleJoint(float a_time, int a_joint) const
{
    if (a_joint < 0 || a_joint >= m_jointCount)
    {
        return {};
    }
    const SamplePoint p = Locate(a_time);
    const Transform a = Key(p.i0, a_joint);
    const Transform b = Key(p.i1, a_joint);
    return {LerpUnclamped(a.translation, b.translation, p.alpha),
            NlerpShortest(a.rotation, b.rotation, p.alpha), LerpUnclamped(a.scale, b.scale, p.alpha)};
}

// The position on the track within one cycle: on a loop it jumps back at the wrap. Travel across
// cycle ends comes from RootMotion.
Vec3 Clip::RootPosition(float a_time) const
{
    if (m_rootPositions.empty())
    {
        return Vec3::Zero();
    }
    const SamplePoint p = Locate(a_time);
    return LerpUnclamped(m_rootPositions[static_cast<std::size_t>(p.i0)],
                         m_rootPositions[static_cast<std::size_t>(p.i1)], p.alpha);
}

// Yaw is interpolated as a plain number, not along the shorter arc. Keys 170 and 190 pass through
// 180, but 170 and -170 would pass through 0, so a turn must be stored without wrapping its
// angles.
float Clip::RootYaw(float a_time) const
{
    if (m_rootYaws.empty())
    {
        return 0.0f;
    }
    const SamplePoint p = Locate(a_time);
    return LerpUnclamped(m_rootYaws[static_cast<std::size_t>(p.i0)],
                         m_rootYaws[static_cast<std::size_t>(p.i1)], p.alpha);
}

// The motion between two times of one cycle, seen from the facing at a_from. It reads the root
// tracks without an emptiness test, so RootMotion rules out clips that have none before calling
// it.
RootMotionDelta Clip::Segment(float a_from, float a_to) const
{
    // Both times already lie inside [0, Length()]; sample without wrapping so that the end of a
    // looping clip reads its last sample rather than its first.
    auto at = [this](float a_t, Vec3& a_pos, float& a_yaw)
    {
        if (m_frameCount < 2 || !(m_length > 0.0f))
        {
            a_pos = m_rootPositions.front();
            a_yaw = m_rootYaws.front();
            return;
        }
        float f = Clamp(a_t, 0.0f, m_length) * static_cast<float>(m_frameCount - 1) / m_length;
        const float nearest = std::floor(f + 0.5f);
        if (std::fabs(f - nearest) < 1e-4f)
        {
            f = nearest;
        }
        const int i0 = std::min(static_cast<int>(f), m_frameCount - 2);
        const float alpha = Clamp01(f - static_cast<float>(i0));
        const auto k0 = static_cast<std::size_t>(i0);
        a_pos = LerpUnclamped(m_rootPositions[k0], m_rootPositions[k0 + 1], alpha);
        a_yaw = LerpUnclamped(m_rootYaws[k0], m_rootYaws[k0 + 1], alpha);
    };
    Vec3 p0;
    Vec3 p1;
    float y0 = 0.0f;
    float y1 = 0.0f;
    at(a_from, p0, y0);
    at(a_to, p1, y1);
    // Undoing the starting yaw turns the track-space displacement into one relative to the
    // character, so it can be applied whatever way that character faces. Yaws of 30 and 50 leave a
    // turn of 20.
    return {Quat::FromYaw(-y0) * (p1 - p0), Quat::FromYaw(y1 - y0)};
}

RootMotionDelta Clip::RootMotion(float a_from, float a_to) const
{
    // Non-finite ends would count their cycles from NaN or infinity.
    if (m_rootPositions.empty() || !(m_length > 0.0f) || a_from == a_to || !std::isfinite(a_from) ||
        !std::isfinite(a_to))
    {
        return {};
    }
    if (a_to < a_from)
    {
        // Playing backwards is the inverse of the forward motion over the same span, so the code
        // below can assume a_from < a_to.
        return RootMotion(a_to, a_from).Inverse();
    }
    // Without looping, the part of the span outside the clip adds no motion.
    if (!m_looping)
    {
        return Segment(Clamp(a_from, 0.0f, m_length), Clamp(a_to, 0.0f, m_length));
    }
    // Floor also places negative times: with length 2, -0.5 lies in cycle -1 at remainder 1.5.
    // Doubles keep the remainders accurate when the time is many cycles long.
    const double cycleFrom = std::floor(static_cast<double>(a_from) / m_length);
    const double cycleTo = std::floor(static_cast<double>(a_to) / m_length);
    const float r0 = static_cast<float>(a_from - cycleFrom * m_length);
    const float r1 = static_cast<float>(a_to - cycleTo * m_length);
    if (cycleFrom == cycleTo)
    {
        return Segment(r0, r1);
    }
    // Remainder to the end, whole cycles (by repeated squaring: a jump may span many), remainder
    // from the start.
    RootMotionDelta total = Segment(r0, m_length);
    // With length 2, going from 1.5 to 7 gives cycles 0 and 3 and remainders 1.5 and 1. That is
    // 0.5 seconds to the end, two whole cycles and 1 second from the start, 5.5 in total.
    auto whole = static_cast<long long>(cycleTo - cycleFrom - 1.0);
    RootMotionDelta power = Segment(0.0f, m_length);
    RootMotionDelta cycles;
    // Each round doubles the number of cycles that power covers, and the set bits of the count
    // pick which to use: five cycles take the powers for one and four. Powers of the same motion
    // can be joined in either order.
    while (whole > 0)
    {
        if ((whole & 1) != 0)
        {
            cycles = cycles.Then(power);
        }
        power = power.Then(power);
        whole >>= 1;
    }
    // The order matters here: each later part is expressed relative to the facing that the earlier
    // ones end with.
    return total.Then(cycles).Then(Segment(0.0f, r1));
}

// Adding a name that exists returns its index and keeps its values. A new curve starts at zero
// with one value per frame, and its index is the same in m_curveNames and m_curves.
int Clip::AddCurve(std::string_view a_name)
{
    const int existing = FindCurve(a_name);
    if (existing >= 0)
    {
        return existing;
    }
    m_curveNames.emplace_back(a_name);
    m_curves.emplace_back(static_cast<std::size_t>(m_frameCount), 0.0f);
    return CurveCount() - 1;
}

// Compares names one after another, so code that samples repeatedly does better to keep the index.
int Clip::FindCurve(std::string_view a_name) const
{
    for (std::size_t i = 0; i < m_curveNames.size(); ++i)
    {
        if (m_curveNames[i] == a_name)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The span lets values be written in place but cannot change their number, so the curve keeps its
// one value per frame. An unknown index gives an empty span.
std::span<float> Clip::CurveValues(int a_curve)
{
    if (a_curve < 0 || a_curve >= CurveCount())
    {
        return {};
    }
    return m_curves[static_cast<std::size_t>(a_curve)];
}

std::span<const float> Clip::CurveValues(int a_curve) const
{
    if (a_curve < 0 || a_curve >= CurveCount())
    {
        return {};
    }
    return m_curves[static_cast<std::size_t>(a_curve)];
}

float Clip::SampleCurve(int a_curve, float a_time) const
{
    const std::span<const float> values = CurveValues(a_curve);
    if (values.empty())
    {
        return 0.0f;
    }
    const SamplePoint p = Locate(a_time);
    // A curve too short for the located frames answers with its first value instead of being read
    // past its end.
    if (static_cast<std::size_t>(p.i1) >= values.size())
    {
        return values.front();
    }
    return LerpUnclamped(values[static_cast<std::size_t>(p.i0)], values[static_cast<std::size_t>(p.i1)],
                         p.alpha);
}

void Clip::AddEvent(ClipEvent a_event)
{
    // Events stay sorted by time. upper_bound places a new one after those with an equal time, so
    // events at the same moment keep the order in which they were added.
    const auto at = std::upper_bound(m_events.begin(), m_events.end(), a_event.time,
                                     [](float a_t, const ClipEvent& a_e) { return a_t < a_e.time; });
    m_events.insert(at, std::move(a_event));
}

// Records where each body part's joint is in model space on every frame, so it can later be
// sampled without walking the hierarchy. The tracks are a snapshot: call this after the joint keys
// are final, and again if they change. A skeleton with a different joint count leaves the clip
// untouched.
void Clip::DeriveBodyPartTracks(const Skeleton& a_skeleton)
{
    if (a_skeleton.JointCount() != m_jointCount)
    {
        return;
    }
    std::vector<Transform> local(static_cast<std::size_t>(m_jointCount));
    std::vector<Transform> model(static_cast<std::size_t>(m_jointCount));
    std::vector<std::vector<Transform>> tracks(k_bodyPartCount);
    for (int f = 0; f < m_frameCount; ++f)
    {
        for (int j = 0; j < m_jointCount; ++j)
        {
            local[static_cast<std::size_t>(j)] = Key(f, j);
        }
        a_skeleton.LocalToModel(local, model);
        for (int p = 1; p < k_bodyPartCount; ++p)
        {
            const int joint = a_skeleton.BodyPartJoint(static_cast<EBodyPart>(p));
            // Parts that the skeleton maps to no joint collect nothing, and the loop further down
            // then leaves any track they already have in place.
            if (joint >= 0)
            {
                tracks[static_cast<std::size_t>(p)].push_back(model[static_cast<std::size_t>(joint)]);
            }
        }
    }
    for (int p = 1; p < k_bodyPartCount; ++p)
    {
        if (!tracks[static_cast<std::size_t>(p)].empty())
        {
            SetBodyPartTrack(static_cast<EBodyPart>(p), std::move(tracks[static_cast<std::size_t>(p)]));
        }
    }
}

// An empty track clears the part. One of the wrong length is logged and refused, leaving the
// previous track in place.
void Clip::SetBodyPartTrack(EBodyPart a_part, std::vector<Transform> a_track)
{
    const int i = static_cast<int>(a_part);
    if (i < 0 || i >= k_bodyPartCount)
    {
        return;
    }
    if (!a_track.empty() && static_cast<int>(a_track.size()) != m_frameCount)
    {
        Log::Error(Str("Clip '", m_name, "': body-part track ", BodyPartName(a_part), " has ", a_track.size(),
                       " frames, the clip has ", m_frameCount));
        return;
    }
    m_bodyParts[static_cast<std::size_t>(i)] = std::move(a_track);
}

bool Clip::HasBodyPartTrack(EBodyPart a_part) const
{
    return !BodyPartTrack(a_part).empty();
}

// An empty span stands both for a part out of range and for a part without a track.
std::span<const Transform> Clip::BodyPartTrack(EBodyPart a_part) const
{
    const int i = static_cast<int>(a_part);
    if (i < 0 || i >= k_bodyPartCount)
    {
        return {};
    }
    return m_bodyParts[static_cast<std::size_t>(i)];
}

// A part without a track yields a default Transform, so use HasBodyPartTrack where that must be
// told apart from a real sample.
Transform Clip::SampleBodyPart(EBodyPart a_part, float a_time) const
{
    const std::span<const Transform> track = BodyPartTrack(a_part);
    if (track.empty())
    {
        return {};
    }
    const SamplePoint p = Locate(a_time);
    if (static_cast<std::size_t>(p.i1) >= track.size())
    {
        return track.front();
    }
    const Transform& a = track[static_cast<std::size_t>(p.i0)];
    const Transform& b = track[static_cast<std::size_t>(p.i1)];
    return {LerpUnclamped(a.translation, b.translation, p.alpha),
            NlerpShortest(a.rotation, b.rotation, p.alpha), LerpUnclamped(a.scale, b.scale, p.alpha)};
}

namespace
{

bool Finite(const Vec3& a_v)
{
    return std::isfinite(a_v.x) && std::isfinite(a_v.y) && std::isfinite(a_v.z);
}
bool UnitQuat(const Quat& a_q)
{
    // The tolerance applies to the squared length, so lengths from about 0.9995 to 1.0005 pass. A
    // NaN or infinite component makes len2 non-finite.
    const float len2 = Dot(a_q, a_q);
    return std::isfinite(len2) && std::fabs(len2 - 1.0f) < 1e-3f;
}

}  // namespace

// Stops at the first problem and describes it in a_why, which is left alone on success. Array
// sizes are compared before the loops run, because those loops index several arrays with one
// counter.
bool Clip::Validate(std::string& a_why) const
{
    const std::size_t keys = static_cast<std::size_t>(m_frameCount) * static_cast<std::size_t>(m_jointCount);
    // Written as negated comparisons so that NaN counts as bad.
    if (m_frameCount < 1 || !(m_frameRate > 0.0f) || !std::isfinite(m_frameRate) || !(m_length >= 0.0f) ||
        !std::isfinite(m_length))
    {
        a_why = "bad frame count, frame rate or length";
        return false;
    }
    if (m_translations.size() != keys || m_rotations.size() != keys ||
        (!m_scales.empty() && m_scales.size() != keys))
    {
        a_why = "joint key arrays do not match frames x joints";
        return false;
    }
    for (std::size_t k = 0; k < keys; ++k)
    {
        if (!Finite(m_translations[k]) || !UnitQuat(m_rotations[k]) ||
            (!m_scales.empty() && !Finite(m_scales[k])))
        {
            // The key number is frame times joint count plus joint: in a clip of 30 joints, key 65
            // is joint 5 of frame 2.
            a_why = Str("joint key ", k, " is not finite or its rotation is not unit length");
            return false;
        }
    }
    if (m_rootPositions.size() != m_rootYaws.size() ||
        (!m_rootPositions.empty() && static_cast<int>(m_rootPositions.size()) != m_frameCount))
    {
        a_why = "root-motion track does not match the frame count";
        return false;
    }
    for (std::size_t i = 0; i < m_rootPositions.size(); ++i)
    {
        if (!Finite(m_rootPositions[i]) || !std::isfinite(m_rootYaws[i]))
        {
            a_why = Str("root-motion key ", i, " is not finite");
            return false;
        }
    }
    // For curves, as for the body-part tracks below, only the number of entries is checked, not
    // the values.
    for (std::size_t c = 0; c < m_curves.size(); ++c)
    {
        if (static_cast<int>(m_curves[c].size()) != m_frameCount)
        {
            a_why = Str("curve '", m_curveNames[c], "' does not match the frame count");
            return false;
        }
    }
    for (const ClipEvent& e : m_events)
    {
        // The small margin accepts an event placed at the very end whose time was rounded slightly
        // past the length.
        if (!std::isfinite(e.time) || e.time < 0.0f || e.time > m_length + 1e-4f)
        {
            a_why = Str("event '", e.operation, "' lies outside the clip");
            return false;
        }
    }
    for (const std::vector<Transform>& track : m_bodyParts)
    {
        if (!track.empty() && static_cast<int>(track.size()) != m_frameCount)
        {
            a_why = "body-part track does not match the frame count";
            return false;
        }
    }
    return true;
}

}  // namespace engine
