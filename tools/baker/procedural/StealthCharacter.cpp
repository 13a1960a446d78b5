#include "tools/baker/procedural/StealthCharacter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

#include "engine/animation/AnimationAssets.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "tools/baker/procedural/ClipBuilder.h"
#include "tools/baker/procedural/ProceduralExport.h"

namespace OrvoBake
{
namespace
{
using engine::Vec3;
using Shape = ClipBuilder::Shape;

constexpr float k_standY = 0.9f;   // capsule centre height while standing
constexpr float k_standH = 1.76f;  // capsule height while standing
constexpr float k_bottom = 0.02f;  // capsule bottom above the root in parkour moves
constexpr float k_ankle = 0.08f;   // ankle above the sole

// A value keyed over time, interpolated by a monotone cubic (Fritsch-Carlson tangents): it never
// overshoots its keys, so a root that comes to rest never drifts back, and plateaus stay flat.
// Outside the keys it goes on linearly with the given end slopes.
class Track
{
public:
    Track(std::initializer_list<std::pair<float, float>> a_keys, float a_startSlope = 0.0f,
          float a_endSlope = 0.0f)
    {
        for (const auto& [t, v] : a_keys)
        {
            m_t.push_back(t);
            m_v.push_back(v);
        }
        const std::size_t n = m_t.size();
        m_m.assign(n, 0.0f);
        m_m.front() = a_startSlope;
        m_m.back() = a_endSlope;
        for (std::size_t i = 1; i + 1 < n; ++i)
        {
            const float d0 = (m_v[i] - m_v[i - 1]) / (m_t[i] - m_t[i - 1]);
            const float d1 = (m_v[i + 1] - m_v[i]) / (m_t[i + 1] - m_t[i]);
            m_m[i] = d0 * d1 > 0.0f ? 2.0f * d0 * d1 / (d0 + d1) : 0.0f;
        }
    }

    float operator()(float a_t) const
    {
        if (a_t <= m_t.front())
        {
            return m_v.front() + m_m.front() * (a_t - m_t.front());
        }
        if (a_t >= m_t.back())
        {
            return m_v.back() + m_m.back() * (a_t - m_t.back());
        }
        std::size_t i = 0;
        while (a_t > m_t[i + 1])
        {
            ++i;
        }
        const float h = m_t[i + 1] - m_t[i];
        const float u = (a_t - m_t[i]) / h;
        const float u2 = u * u;
        const float u3 = u2 * u;
        return (2.0f * u3 - 3.0f * u2 + 1.0f) * m_v[i] + (u3 - 2.0f * u2 + u) * h * m_m[i] +
               (-2.0f * u3 + 3.0f * u2) * m_v[i + 1] + (u3 - u2) * h * m_m[i + 1];
    }

    float Slope(float a_t) const
    {
        constexpr float k_h = 1e-3f;
        return ((*this)(a_t + k_h) - (*this)(a_t - k_h)) / (2.0f * k_h);
    }

private:
    std::vector<float> m_t;
    std::vector<float> m_v;
    std::vector<float> m_m;
};

// A straight-ahead root path whose forward distance follows a track.
RootPath ForwardPath(const Track& a_z, float a_length)
{
    return RootPath::Integrate(
        -k_planMargin, a_length + k_planMargin, [&a_z](float a_t) { return a_z.Slope(a_t); },
        [](float) { return 0.0f; }, 0.0f);
}

// Feet from a function of time: one zero-length stance per frame, so every sampled frame puts
// each ankle exactly where a_ankle says (feet in the air follow the body, which a plan of fixed
// plants cannot express).
FootPlan FramePlan(float a_length, const std::function<Vec3(int, float)>& a_ankle)
{
    FootPlan plan;
    const int frames = static_cast<int>(std::round(a_length * k_clipRate));
    for (int foot = 0; foot < 2; ++foot)
    {
        for (int f = 0; f <= frames; ++f)
        {
            const float t = static_cast<float>(f) / k_clipRate;
            Stance s;
            s.start = t;
            s.end = t;
            s.ankle = a_ankle(foot, t);
            plan.stances[foot].push_back(s);
        }
    }
    return plan;
}

// From a to b between t0 and t1 (smoothly), raised by a_lift in the middle.
Vec3 Swing(const Vec3& a_a, const Vec3& a_b, float a_t0, float a_t1, float a_lift, float a_t)
{
    const float u = engine::Clamp01((a_t - a_t0) / (a_t1 - a_t0));
    return engine::LerpUnclamped(a_a, a_b, Smoothstep(u)) + Vec3::Up() * (a_lift * Bump(u));
}

float Ramp(float a_t, float a_in0, float a_in1, float a_out0, float a_out1)
{
    return Smoothstep((a_t - a_in0) / (a_in1 - a_in0)) * (1.0f - Smoothstep((a_t - a_out0) / (a_out1 - a_out0)));
}

// Arms holding a pistol forward at shoulder height.
void AimArms(BodyFrame& a_f)
{
    a_f.armSwing[1] = 82.0f;
    a_f.armAbduct[1] = 4.0f;
    a_f.elbowBend[1] = 6.0f;
    a_f.armSwing[0] = 72.0f;
    a_f.armAbduct[0] = -22.0f;
    a_f.elbowBend[0] = 38.0f;
}

void Breathe(float a_t, float a_loop, BodyFrame& a_f)
{
    const float w = 2.0f * engine::k_pi / a_loop;
    a_f.spinePitch += 1.0f * std::sin(2.0f * w * a_t);
    a_f.pelvisOffset.x += 0.01f * std::sin(w * a_t);
    a_f.armSwing[0] += 2.0f * std::sin(w * a_t);
    a_f.armSwing[1] -= 2.0f * std::sin(w * a_t);
}

struct Curves
{
    std::function<float(float)> colY = [](float) { return k_standY; };
    std::function<float(float)> colH = [](float) { return k_standH; };
    float parkourState = 0.0f;  // over the whole clip
    std::function<float(float)> busy;    // "BZWep"; none when absent
    std::function<float(float)> colOff;  // "ColOff"; none when absent
};

// A capsule whose bottom stays k_bottom above the root and whose height follows a_height; it is
// switched off ("ColOff" 1) from a_offFrom to a_offTo seconds, while the body is in the air: the
// root motion then carries the body alone, without the controller's gravity pulling it out of
// the move (the clip still keeps the capsule's shape clear of the obstacle).
Curves ParkourCurves(std::function<float(float)> a_height, float a_offFrom = 0.0f, float a_offTo = 0.0f)
{
    Curves c;
    c.colH = a_height;
    c.colY = [a_height](float a_t) { return k_bottom + 0.5f * a_height(a_t); };
    c.parkourState = 1.0f;
    c.colOff = [a_offFrom, a_offTo](float a_t) { return a_t >= a_offFrom && a_t < a_offTo ? 1.0f : 0.0f; };
    return c;
}

class StealthBuilder
{
public:
    StealthBuilder() : m_builder(m_source) { m_source.skeleton = ProceduralSkeleton::Humanoid(); }

    ClipBuilder& Clips() { return m_builder; }

    // A generated clip as a runtime clip with its curves, events and contact tracks.
    void Finish(const ProceduralClip& a_clip, const Curves& a_curves,
                std::initializer_list<engine::ClipEvent> a_events = {})
    {
        auto clip = ProceduralExport::ToClip(m_source.skeleton, a_clip);
        clip->DeriveBodyPartTracks(*Skeleton());
        ContactTracks(*clip);
        const auto curve = [&clip](const char* a_name, const std::function<float(float)>& a_value)
        {
            const int id = clip->AddCurve(a_name);
            std::span<float> keys = clip->CurveValues(id);
            for (std::size_t f = 0; f < keys.size(); ++f)
            {
                keys[f] = a_value(clip->FrameTime(static_cast<int>(f)));
            }
        };
        curve("ColY", a_curves.colY);
        curve("ColH", a_curves.colH);
        if (a_curves.parkourState > 0.0f)
        {
            const float state = a_curves.parkourState;
            curve("ParkourState", [state](float) { return state; });
        }
        if (a_curves.busy)
        {
            curve("BZWep", a_curves.busy);
        }
        if (a_curves.colOff)
        {
            curve("ColOff", a_curves.colOff);
        }
        for (const engine::ClipEvent& e : a_events)
        {
            clip->AddEvent(e);
        }
        m_set.clips.push_back(std::move(clip));
        m_source.clips.clear();  // the generated form is no longer needed
    }

    // A clip on a custom root path (forward distance a_z, height a_y) with feet from a_ankle and
    // the body entirely from a_shape (the gait's body is not used).
    const ProceduralClip& Custom(const char* a_name, float a_length, const Track& a_z, const Track& a_y,
                                 const std::function<Vec3(int, float)>& a_ankle, const Shape& a_shape)
    {
        const float length = FrameLength(a_length);
        const RootPath path = ForwardPath(a_z, length);
        GaitPlanner planner(path, ClipBuilder::Gait(0.0f));
        planner.Plan() = FramePlan(length, a_ankle);
        return m_builder.Emit(
            a_name, length, false, path, planner, 0.0f,
            [a_shape](float a_t, BodyFrame& a_f)
            {
                a_f = BodyFrame{};
                a_shape(a_t, a_f);
            },
            [&a_y](float a_t) { return a_y(a_t); });
    }

    std::shared_ptr<engine::Skeleton> Skeleton()
    {
        if (!m_set.skeleton)
        {
            m_set.skeleton = ProceduralExport::ToSkeleton(m_source.skeleton);
        }
        return m_set.skeleton;
    }

    StealthClipSet Take()
    {
        Skeleton();
        return std::move(m_set);
    }

private:
    // Hands: the palm point and the character's facing; feet: the sole under the ankle.
    void ContactTracks(engine::Clip& a_clip) const
    {
        using engine::EBodyPart;
        for (EBodyPart part : {EBodyPart::LeftHand, EBodyPart::RightHand, EBodyPart::LeftFoot, EBodyPart::RightFoot})
        {
            if (!a_clip.HasBodyPartTrack(part))
            {
                continue;
            }
            const bool hand = part == EBodyPart::LeftHand || part == EBodyPart::RightHand;
            std::vector<engine::Transform> track(a_clip.BodyPartTrack(part).begin(), a_clip.BodyPartTrack(part).end());
            for (engine::Transform& t : track)
            {
                if (hand)
                {
                    t.translation = t.translation + t.rotation * Vec3{0.0f, -0.07f, 0.0f};
                    t.rotation = engine::Quat::Identity();
                }
                else
                {
                    t.translation.y -= k_ankle;
                }
            }
            a_clip.SetBodyPartTrack(part, std::move(track));
        }
    }

    ProceduralClipSet m_source;
    ClipBuilder m_builder;
    StealthClipSet m_set;
};

// ---- locomotion ------------------------------------------------------------------------------

void Locomotion(StealthBuilder& a_b)
{
    ClipBuilder& c = a_b.Clips();
    const Curves stand;
    a_b.Finish(c.Idle("idle", 4.0f, true, 0.0f, [](float a_t, BodyFrame& a_f) { Breathe(a_t, 4.0f, a_f); }), stand);
    a_b.Finish(c.Loop("walk", 1.5f, 0.0f, 0.0f, 0.0f, 2), stand);
    a_b.Finish(c.Loop("run", 4.0f, 0.0f, 0.0f, 0.0f, 3), stand);
    a_b.Finish(c.Loop("walk_turn_left", 1.4f, -60.0f, 0.0f, 0.0f, 3), stand);
    a_b.Finish(c.Loop("walk_turn_right", 1.4f, 60.0f, 0.0f, 0.0f, 3), stand);
    a_b.Finish(c.Loop("run_turn_left", 4.0f, -45.0f, 0.0f, 0.0f, 4), stand);
    a_b.Finish(c.Loop("run_turn_right", 4.0f, 45.0f, 0.0f, 0.0f, 4), stand);

    // Crouching shortens the capsule (ParkourState on, so the capsule follows ColY / ColH) to
    // 1.15 m: low enough to pass under a 1.2 m beam.
    Curves crouch = ParkourCurves([](float) { return 1.15f; });
    crouch.colOff = nullptr;
    a_b.Finish(c.Idle("crouch_idle", 3.0f, true, 1.0f, [](float a_t, BodyFrame& a_f) { Breathe(a_t, 3.0f, a_f); }),
               crouch);
    a_b.Finish(c.Loop("crouch_walk", 0.9f, 0.0f, 0.0f, 1.0f, 2), crouch);
    a_b.Finish(c.Loop("crouch_run", 1.5f, 0.0f, 0.0f, 1.0f, 2), crouch);

    const Shape aim = [](float, BodyFrame& a_f) { AimArms(a_f); };
    a_b.Finish(c.Idle("aim_idle", 2.0f, true, 0.0f,
                      [](float a_t, BodyFrame& a_f)
                      {
                          Breathe(a_t, 2.0f, a_f);
                          AimArms(a_f);
                      }),
               stand);
    a_b.Finish(c.Loop("aim_walk_fwd", 1.2f, 0.0f, 0.0f, 0.0f, 2, 0.0f, aim), stand);
    a_b.Finish(c.Loop("aim_walk_back", 1.0f, 0.0f, 180.0f, 0.0f, 2, 0.0f, aim), stand);
    a_b.Finish(c.Loop("aim_strafe_left", 1.0f, 0.0f, -90.0f, 0.0f, 2, 0.0f, aim), stand);
    a_b.Finish(c.Loop("aim_strafe_right", 1.0f, 0.0f, 90.0f, 0.0f, 2, 0.0f, aim), stand);
    a_b.Finish(c.Loop("aim_run_fwd", 2.4f, 0.0f, 0.0f, 0.0f, 2, 0.0f, aim), stand);

    // Dragging: bent forward, the left hand low behind the hip where the body is held.
    const Shape drag = [](float, BodyFrame& a_f)
    {
        a_f.spinePitch += 25.0f;
        a_f.pelvisOffset.y -= 0.08f;
        a_f.armSwing[0] = -35.0f;
        a_f.armAbduct[0] = 12.0f;
        a_f.elbowBend[0] = 8.0f;
    };
    a_b.Finish(c.Idle("drag_idle", 2.0f, true, 0.0f, drag), stand);
    a_b.Finish(c.Loop("drag_walk", 1.0f, 0.0f, 0.0f, 0.0f, 2, 0.0f, drag), stand);
}

void FallAndLand(StealthBuilder& a_b)
{
    const float length = 1.0f;
    const Track still({{0.0f, 0.0f}, {length, 0.0f}});
    // Legs drawn up, arms out for balance; the fall itself is gravity's, not the clip's.
    a_b.Finish(a_b.Custom(
                   "fall", length, still, still,
                   [](int a_foot, float a_t)
                   {
                       const float s = a_foot == 0 ? -1.0f : 1.0f;
                       const float kick = 0.05f * std::sin(2.0f * engine::k_pi * (a_t + 0.5f * static_cast<float>(a_foot)));
                       return Vec3{s * 0.12f, 0.3f + kick, 0.05f - kick};
                   },
                   [](float a_t, BodyFrame& a_f)
                   {
                       a_f.armAbduct[0] = a_f.armAbduct[1] = 55.0f + 5.0f * std::sin(2.0f * engine::k_pi * a_t);
                       a_f.elbowBend[0] = a_f.elbowBend[1] = 30.0f;
                       a_f.spinePitch = 8.0f;
                   }),
               Curves{});
    a_b.Finish(a_b.Clips().Idle("land", 0.8f, false, 0.0f,
                                [](float a_t, BodyFrame& a_f)
                                {
                                    const float dip = Bump(a_t / 0.7f);
                                    a_f.pelvisOffset.y -= 0.22f * dip;
                                    a_f.pelvisPitch += 15.0f * dip;
                                    a_f.spinePitch += 12.0f * dip;
                                    a_f.armAbduct[0] += 25.0f * dip;
                                    a_f.armAbduct[1] += 25.0f * dip;
                                }),
               Curves{});
}

// ---- parkour -----------------------------------------------------------------------------------

void StepUp(StealthBuilder& a_b)
{
    const float face = StealthCharacter::k_stepFace;
    const float top = StealthCharacter::k_stepHeight;
    const float length = 1.2f;
    // Walking in at 1.3 m/s, the right foot lands on the front edge at 0.36 s while the capsule is
    // still short of the face; the body rises onto the step before it goes on.
    const Track z({{0.0f, 0.0f}, {0.36f, 0.4f}, {0.7f, 0.46f}, {length, 1.2f}}, 1.3f, 0.0f);
    const Track y({{0.0f, 0.0f}, {0.3f, 0.0f}, {0.68f, top}, {length, top}});
    const Vec3 leftStart{-0.1f, k_ankle, 0.05f};
    const Vec3 rightStart{0.1f, k_ankle, -0.35f};
    const Vec3 rightOnStep{0.1f, top + k_ankle, face + 0.1f};
    const Vec3 leftOnStep{-0.1f, top + k_ankle, 1.2f};
    const Vec3 rightEnd{0.1f, top + k_ankle, 1.25f};
    const auto ankle = [=](int a_foot, float a_t)
    {
        if (a_foot == 1)
        {
            return a_t < 0.75f ? Swing(rightStart, rightOnStep, 0.0f, 0.36f, 0.25f, a_t)
                               : Swing(rightOnStep, rightEnd, 0.8f, 1.1f, 0.1f, a_t);
        }
        return Swing(leftStart, leftOnStep, 0.42f, 0.85f, 0.22f, a_t);
    };
    const auto shape = [](float a_t, BodyFrame& a_f)
    {
        const float push = Bump((a_t - 0.25f) / 0.6f);
        a_f.pelvisOffset.y = 0.92f - 0.06f * push;
        a_f.pelvisPitch = 6.0f + 10.0f * push;
        a_f.spinePitch = 4.0f + 10.0f * push;
        a_f.headPitch = -0.8f * (a_f.pelvisPitch + a_f.spinePitch);
        a_f.armSwing[0] = 25.0f * push;
        a_f.armSwing[1] = -20.0f * push;
        a_f.elbowBend[0] = a_f.elbowBend[1] = 25.0f;
    };
    a_b.Finish(a_b.Custom("step_up", length, z, y, ankle, shape), ParkourCurves([](float) { return k_standH; }));
}

// Walking in at 1.5 m/s and slowing to stand a_stop ahead of the start by a_at, with the feet
// stepping along: the approach of the moves that begin in front of an obstacle.
Vec3 ApproachStep(int a_foot, float a_stop, float a_at, float a_t)
{
    const float s = a_foot == 0 ? -1.0f : 1.0f;
    if (a_foot == 1)
    {
        return Swing({s * 0.1f, k_ankle, -0.2f}, {s * 0.1f, k_ankle, a_stop - 0.05f}, 0.0f, 0.5f * a_at, 0.08f, a_t);
    }
    return Swing({s * 0.1f, k_ankle, 0.15f}, {s * 0.1f, k_ankle, a_stop + 0.05f}, 0.35f * a_at, a_at, 0.08f, a_t);
}

// The vaults: the left hand lands on the wall's front top edge at 47 % of the clip and the body
// springs up; the body crosses with the legs drawn up (the root, which is where the feet are, at
// 1.05 m) and drops on the far side. a_depth sets how far it travels over the top.
void Vault(StealthBuilder& a_b, const char* a_name, float a_depth)
{
    const float face = StealthCharacter::k_vaultFace;
    const float top = StealthCharacter::k_wallHeight;
    const float over = top + 0.05f;
    const float clear = StealthCharacter::k_capsuleRadius + 0.06f + 0.03f;  // capsule front and skin
    const float extra = a_depth - StealthCharacter::k_thinWallDepth;         // more top to cross
    // The hand is planted before the body springs up past it (the rise begins 0.05 s after the
    // contact), so it rests on the edge through the end of the matching window.
    const float length = FrameLength((1.25f + 0.3f * extra) / 0.53f);
    const float contact = 0.47f * length;
    const float rise0 = contact + 0.05f;
    const float rise1 = rise0 + 0.35f;
    const float cross = rise1 + 0.25f + 0.3f * extra;
    const float land = cross + 0.3f;
    const float stop = face - clear - 0.04f;
    const float far = face + a_depth + clear + 0.05f;  // the capsule's back is past the far face
    const Track z({{0.0f, 0.0f},
                   {0.6f * rise0, stop - 0.03f},
                   {rise0, stop},
                   {rise1, face - clear},
                   {cross, far},
                   {land, far + 0.4f},
                   {length, far + 0.55f}},
                  1.5f, 0.0f);
    const Track y({{0.0f, 0.0f}, {rise0, 0.0f}, {rise1, over}, {cross, over}, {land, 0.0f}, {length, 0.0f}});
    const float takeoff = rise0 + 0.04f;
    const auto ankle = [=](int a_foot, float a_t)
    {
        const float s = a_foot == 0 ? -1.0f : 1.0f;
        const Vec3 end{s * 0.1f, k_ankle, far + 0.55f + 0.05f * s};
        const Vec3 tucked = Vec3{0.0f, y(a_t), z(a_t)} + Vec3{s * 0.13f, 0.12f, -0.02f};
        if (a_t < takeoff)
        {
            return ApproachStep(a_foot, stop, 0.8f * rise0, a_t);
        }
        if (a_t < cross)
        {
            const Vec3 start = ApproachStep(a_foot, stop, 0.8f * rise0, takeoff);
            return engine::LerpUnclamped(start, tucked, Smoothstep((a_t - takeoff) / 0.15f));
        }
        return engine::LerpUnclamped(tucked, end, Smoothstep((a_t - cross) / (land - cross)));
    };
    const Vec3 palm{-0.15f, top, face};
    const Track pelvisY({{0.0f, 0.92f}, {rise0 - 0.15f, 0.74f}, {rise0, 0.68f}, {rise1, 0.56f}, {cross, 0.56f},
                         {land + 0.05f, 0.7f}, {length, 0.9f}});
    const auto shape = [=](float a_t, BodyFrame& a_f)
    {
        const float lean = Ramp(a_t, 0.2f, rise0, cross, land + 0.1f);
        a_f.pelvisOffset.y = pelvisY(a_t);
        a_f.pelvisPitch = 5.0f + 22.0f * lean;
        a_f.spinePitch = 4.0f + 28.0f * lean;
        a_f.headPitch = -0.7f * (a_f.pelvisPitch + a_f.spinePitch);
        // The left hand reaches the edge by the contact and pushes off as the body rises past it.
        a_f.handWeight[0] = Ramp(a_t, contact - 0.35f, contact, contact + 0.12f, contact + 0.3f);
        a_f.handTarget[0] = palm + Vec3{0.0f, 0.06f, -0.02f};
        a_f.armAbduct[1] = 8.0f + 45.0f * lean;
        a_f.armSwing[1] = 20.0f * lean;
        a_f.elbowBend[1] = 20.0f;
    };
    const Track height({{0.0f, k_standH},
                        {rise0, 1.45f},
                        {rise1, 1.2f},
                        {cross, 1.2f},
                        {land + 0.5f * (length - land), 1.55f},
                        {length, k_standH}});
    a_b.Finish(a_b.Custom(a_name, length, z, y, ankle, shape), ParkourCurves(height, rise0, land));
}

// The climb onto a 2 m ledge: a jump with the feet against the wall, the left hand 0.1 m above
// the edge at 35 % of the clip, a pull-up with the hands on the edge, the knees drawn up over it
// and a step onto the top.
void Climb(StealthBuilder& a_b)
{
    const float face = StealthCharacter::k_vaultFace;
    const float top = StealthCharacter::k_ledgeHeight;
    const float clear = StealthCharacter::k_capsuleRadius + 0.06f + 0.03f;
    const float length = 3.0f;
    const float contact = 0.35f * length;
    const float stop = face - clear - 0.08f;  // room for the matching to shift the body forward
    const Track z({{0.0f, 0.0f}, {0.6f, stop}, {2.0f, stop}, {2.5f, face + 0.5f}, {length, face + 0.6f}},
                  1.5f, 0.0f);
    const Track y({{0.0f, 0.0f}, {0.55f, 0.0f}, {1.0f, 0.72f}, {1.3f, 0.82f}, {2.0f, top + 0.05f}, {length, top + 0.05f}});
    const auto ankle = [=](int a_foot, float a_t)
    {
        const float s = a_foot == 0 ? -1.0f : 1.0f;
        const Vec3 wall{s * 0.13f, 0.55f + 0.08f * static_cast<float>(a_foot), face - 0.17f};
        const Vec3 end{s * 0.1f, top + k_ankle, face + 0.6f + 0.03f * s};
        if (a_t < 0.55f)
        {
            return ApproachStep(a_foot, stop, 0.5f, a_t);
        }
        if (a_t < 0.75f)
        {
            return Swing(ApproachStep(a_foot, stop, 0.5f, 0.55f), wall, 0.55f, 0.75f, 0.0f, a_t);
        }
        if (a_t < 1.5f)
        {
            return wall;
        }
        const Vec3 tucked = Vec3{0.0f, y(a_t), z(a_t)} + Vec3{s * 0.13f, 0.14f, 0.02f};
        if (a_t < 2.05f)
        {
            return engine::LerpUnclamped(wall, tucked, Smoothstep((a_t - 1.5f) / 0.5f));
        }
        return engine::LerpUnclamped(tucked, end, Smoothstep((a_t - 2.05f) / 0.45f));
    };
    const Track pelvisY({{0.0f, 0.92f}, {0.5f, 0.75f}, {1.0f, 0.92f}, {1.3f, 0.88f}, {1.75f, 0.62f}, {2.05f, 0.5f},
                         {2.5f, 0.7f}, {length, 0.9f}});
    const auto shape = [=](float a_t, BodyFrame& a_f)
    {
        const float hang = Ramp(a_t, 0.5f, 1.0f, 2.0f, 2.6f);
        a_f.pelvisOffset.y = pelvisY(a_t);
        a_f.pelvisPitch = 4.0f + 18.0f * Ramp(a_t, 1.4f, 2.0f, 2.2f, 2.8f);
        a_f.spinePitch = 4.0f + 14.0f * hang;
        a_f.headPitch = -12.0f * hang;
        // Reach above the edge, then both hands on it until the body has risen past them.
        const float reach = Ramp(a_t, 0.6f, contact, contact + 0.1f, contact + 0.2f);
        const float hold = Ramp(a_t, contact + 0.05f, contact + 0.2f, 1.8f, 2.15f);
        a_f.handWeight[0] = std::max(reach, hold);
        // Reaching forward, the palm lies past the wrist: the wrist aims short of the point.
        a_f.handTarget[0] = reach > hold ? Vec3{-0.15f, top + 0.1f, face - 0.03f}
                                         : Vec3{-0.18f, top + 0.06f, face + 0.04f};
        a_f.handWeight[1] = Ramp(a_t, 0.6f, contact + 0.1f, 1.8f, 2.15f);
        a_f.handTarget[1] = Vec3{0.18f, top + 0.06f, face + 0.04f};
    };
    const Track height({{0.0f, k_standH}, {0.6f, 1.6f}, {1.3f, 1.5f}, {2.0f, 1.15f}, {2.5f, 1.35f}, {length, k_standH}});
    a_b.Finish(a_b.Custom("climb", length, z, y, ankle, shape), ParkourCurves(height, 0.55f, 2.5f));
}

// ---- takedowns, actions, hits ------------------------------------------------------------------

Curves Busy(Curves a_curves = {})
{
    a_curves.busy = [](float) { return 1.0f; };
    return a_curves;
}

// A standing action: the given hand reaches a point of the character's frame between a_in and
// a_out (full weight from a_at), with the body lowered by a_drop and bent by a_bend meanwhile.
Shape Reach(int a_hand, Vec3 a_point, float a_in, float a_at, float a_out, float a_end, float a_drop, float a_bend)
{
    return [=](float a_t, BodyFrame& a_f)
    {
        const float w = Ramp(a_t, a_in, a_at, a_out, a_end);
        a_f.handWeight[a_hand] = w;
        a_f.handTarget[a_hand] = a_point;
        a_f.pelvisOffset.y -= a_drop * w;
        a_f.pelvisPitch += 0.45f * a_bend * w;
        a_f.spinePitch += 0.55f * a_bend * w;
        a_f.headPitch += 0.3f * a_bend * w;
    };
}

Shape Both(Shape a_first, Shape a_second)
{
    return [=](float a_t, BodyFrame& a_f)
    {
        a_first(a_t, a_f);
        a_second(a_t, a_f);
    };
}

void Takedowns(StealthBuilder& a_b)
{
    ClipBuilder& c = a_b.Clips();
    // From behind: the left forearm round the guard's neck by 0.6 s (20 % of the clip), the right
    // hand locking it; held while the guard sinks.
    a_b.Finish(c.Idle("takedown_back", 3.0f, false, 0.0f,
                      Both(Reach(0, {-0.05f, 1.3f, 0.5f}, 0.05f, 0.6f, 2.3f, 2.7f, 0.12f, 12.0f),
                           Reach(1, {0.12f, 1.32f, 0.42f}, 0.15f, 0.7f, 2.2f, 2.6f, 0.0f, 0.0f))),
               Busy());
    // From the front: the left hand grabs the collar by 0.6 s, the right fist strikes at 1.1 s.
    a_b.Finish(c.Idle("takedown_front", 3.0f, false, 0.0f,
                      Both(Reach(0, {-0.05f, 1.4f, 0.55f}, 0.05f, 0.6f, 1.9f, 2.4f, 0.05f, 8.0f),
                           Reach(1, {0.08f, 1.55f, 0.62f}, 0.8f, 1.1f, 1.25f, 1.6f, 0.0f, 6.0f))),
               Busy());

    // The guard's knock-outs: grabbed, struggling, sinking to the ground; the capsule goes off
    // once the body drops, and the clip's last event reports the knock-out.
    const auto sink = [](float a_from, float a_to, float a_back)
    {
        return [=](float a_t, BodyFrame& a_f)
        {
            const float s = Smoothstep((a_t - a_from) / (a_to - a_from));
            a_f.pelvisOffset.y -= 0.5f * s;
            a_f.pelvisPitch += 25.0f * s;
            a_f.spinePitch += 35.0f * s - a_back * Bump((a_t - 0.5f) / (a_from - 0.3f));
            a_f.headPitch += 20.0f * s;
            a_f.armAbduct[0] += 20.0f * s;
            a_f.armAbduct[1] += 20.0f * s;
        };
    };
    Curves ko;
    ko.colOff = [](float a_t) { return a_t >= 2.3f ? 1.0f : 0.0f; };
    a_b.Finish(c.Idle("knockout_back", 3.0f, false, 0.0f,
                      Both(sink(1.9f, 2.7f, 15.0f),
                           Both(Reach(0, {-0.07f, 1.42f, 0.12f}, 0.5f, 0.9f, 1.8f, 2.3f, 0.0f, 0.0f),
                                Reach(1, {0.07f, 1.42f, 0.12f}, 0.5f, 0.9f, 1.8f, 2.3f, 0.0f, 0.0f)))),
               ko, {{2.95f, "DeathKO", {}}});
    a_b.Finish(c.Idle("knockout_front", 3.0f, false, 0.0f,
                      Both(sink(1.6f, 2.6f, 25.0f),
                           [](float a_t, BodyFrame& a_f) { a_f.headPitch -= 35.0f * Bump((a_t - 1.05f) / 0.6f); })),
               ko, {{2.95f, "DeathKO", {}}});
}

void Actions(StealthBuilder& a_b)
{
    ClipBuilder& c = a_b.Clips();
    a_b.Finish(c.Idle("pickup_ground", 1.6f, false, 0.0f,
                      Reach(1, {0.16f, 0.12f, 0.42f}, 0.2f, 0.65f, 0.8f, 1.3f, 0.45f, 80.0f)),
               Busy());
    a_b.Finish(c.Idle("pickup_surface", 1.4f, false, 0.0f,
                      Reach(1, {0.16f, 0.95f, 0.5f}, 0.2f, 0.55f, 0.7f, 1.15f, 0.06f, 22.0f)),
               Busy());
    a_b.Finish(c.Idle("disguise", 3.5f, false, 0.0f,
                      Both(Reach(0, {-0.1f, 1.3f, 0.22f}, 0.3f, 0.8f, 2.6f, 3.1f, 0.05f, 12.0f),
                           Reach(1, {0.1f, 1.25f, 0.22f}, 0.4f, 0.9f, 2.5f, 3.0f, 0.0f, 0.0f))),
               Busy());
    a_b.Finish(c.Idle("interact", 1.5f, false, 0.0f, Reach(1, {0.18f, 1.1f, 0.55f}, 0.2f, 0.55f, 0.8f, 1.2f, 0.0f, 8.0f)),
               Busy());
    a_b.Finish(c.Idle("access", 2.5f, false, 0.0f,
                      Both(Reach(0, {-0.04f, 1.05f, 0.45f}, 0.3f, 0.7f, 1.8f, 2.2f, 0.08f, 14.0f),
                           Reach(1, {0.06f, 1.05f, 0.45f}, 0.3f, 0.7f, 1.8f, 2.2f, 0.0f, 0.0f))),
               Busy());
    a_b.Finish(c.Idle("holster", 0.8f, false, 0.0f, Reach(1, {0.24f, 0.95f, -0.04f}, 0.05f, 0.35f, 0.45f, 0.75f, 0.0f, 0.0f)),
               Busy());
    const auto recoil = [](float a_t, BodyFrame& a_f)
    {
        AimArms(a_f);
        const float kick = Bump(a_t / 0.25f);
        a_f.armSwing[1] += 12.0f * kick;
        a_f.armSwing[0] += 8.0f * kick;
        a_f.spinePitch -= 3.0f * kick;
    };
    a_b.Finish(c.Idle("fire", 0.5f, false, 0.0f, recoil), Curves{}, {{0.05f, "FireWeapon", {}}});
    a_b.Finish(c.Idle("shot_pistol", 0.8f, false, 0.0f, recoil), Curves{}, {{0.15f, "WeaponShot", {}}});
    a_b.Finish(c.Idle("reload", 1.5f, false, 0.0f,
                      Both([](float, BodyFrame& a_f) { AimArms(a_f); a_f.armSwing[1] -= 35.0f; a_f.armSwing[0] -= 35.0f; },
                           Reach(0, {0.06f, 1.1f, 0.32f}, 0.2f, 0.5f, 1.0f, 1.35f, 0.0f, 6.0f))),
               Busy());
    a_b.Finish(c.Idle("damage", 0.6f, false, 0.0f,
                      [](float a_t, BodyFrame& a_f)
                      {
                          const float hit = Bump(a_t / 0.6f);
                          a_f.spinePitch -= 14.0f * hit;
                          a_f.headPitch -= 12.0f * hit;
                          a_f.pelvisOffset.z -= 0.04f * hit;
                          a_f.armAbduct[0] += 20.0f * hit;
                          a_f.armAbduct[1] += 20.0f * hit;
                      }),
               Curves{});
    a_b.Finish(c.Idle("death", 2.0f, false, 0.0f,
                      [](float a_t, BodyFrame& a_f)
                      {
                          const float s = Smoothstep((a_t - 0.2f) / 1.4f);
                          a_f.pelvisOffset.y -= 0.55f * s;
                          a_f.pelvisPitch += 20.0f * s;
                          a_f.spinePitch += 40.0f * s;
                          a_f.headPitch += 25.0f * s;
                          a_f.armAbduct[0] += 15.0f * s;
                          a_f.armAbduct[1] += 15.0f * s;
                      }),
               Curves{});
}
}  // namespace

std::shared_ptr<const engine::Clip> StealthClipSet::Find(std::string_view a_name) const
{
    for (const auto& c : clips)
    {
        if (c->Name() == a_name)
        {
            return c;
        }
    }
    return nullptr;
}

StealthClipSet StealthCharacter::Build()
{
    StealthBuilder b;
    Locomotion(b);
    FallAndLand(b);
    StepUp(b);
    Vault(b, "vault", k_thinWallDepth);
    Vault(b, "vault_deep", k_deepBlockDepth);
    Climb(b);
    Takedowns(b);
    Actions(b);
    return b.Take();
}

bool StealthCharacter::Write(const StealthClipSet& a_set, const std::filesystem::path& a_dir)
{
    std::error_code ec;
    std::filesystem::create_directories(a_dir, ec);
    if (ec)
    {
        engine::Log::Error("StealthCharacter: cannot create '" + a_dir.string() + "': " + ec.message());
        return false;
    }
    for (const auto& clip : a_set.clips)
    {
        if (!engine::AnimationAssets::WriteClip(*clip, a_dir / (clip->Name() + ".orvoclip")))
        {
            return false;
        }
    }
    return engine::AnimationAssets::WriteSkeleton(*a_set.skeleton, a_dir / "humanoid.orvoskel");
}

}  // namespace OrvoBake
