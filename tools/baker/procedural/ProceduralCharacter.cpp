#include "tools/baker/procedural/ProceduralCharacter.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Mathf.h"
#include "tools/baker/procedural/ActionClips.h"
#include "tools/baker/procedural/ClipBuilder.h"

namespace OrvoBake
{
namespace
{
using engine::Vec3;

void Breathe(float a_t, float a_loop, BodyFrame& a_frame);

// A start (a_from 0) or a stop (a_to 0): the speed eases between the two over a_ramp seconds
// beginning at a_rampStart. Standing phases keep both feet down.
void Transition(ClipBuilder& a_b, const char* a_name, float a_from, float a_to, float a_rampStart, float a_ramp,
                float a_length)
{
    auto speed = [=](float a_t)
    { return a_from + (a_to - a_from) * Smoothstep((a_t - a_rampStart) / a_ramp); };
    const RootPath path = RootPath::Integrate(
        -k_planMargin, a_length + k_planMargin, speed, [](float) { return 0.0f; }, 0.0f);
    GaitSettings gait = ClipBuilder::Gait(0.0f);
    // Anchor the phase where the character stands, in double support (both feet planted).
    gait.anchorTime = a_to == 0.0f ? a_rampStart + a_ramp : a_rampStart;
    gait.phaseAtAnchor = 0.55f;
    const GaitPlanner planner(path, gait);
    a_b.Emit(a_name, FrameLength(a_length), false, path, planner, 0.0f, nullptr);
}

// Standing with one foot a short step ahead (as when stopped mid-stride), then bringing it
// back beside the other: an entry into the idle stance. a_foot 0 is the left.
void Settle(ClipBuilder& a_b, const char* a_name, int a_foot, float a_ahead)
{
    const float length = FrameLength(1.6f);
    const RootPath path = RootPath::Integrate(
        -k_planMargin, length + k_planMargin, [](float) { return 0.0f; }, [](float) { return 0.0f; }, 0.0f);
    GaitSettings gait = ClipBuilder::Gait(0.0f);
    gait.phaseAtAnchor = 0.55f;
    GaitPlanner planner(path, gait);
    std::vector<Stance>& stances = planner.Plan().stances[a_foot];
    const Stance home = stances.front();
    Stance ahead = home;
    ahead.ankle.z += a_ahead;
    ahead.end = 0.45f;
    Stance back = home;
    back.start = 0.85f;
    back.liftHeight = 0.05f;
    stances = {ahead, back};
    const float side = a_foot == 0 ? 1.0f : -1.0f;  // towards the foot that stays
    auto shape = [=](float a_t, BodyFrame& a_frame)
    {
        // Weight over the standing foot while the other steps, then centred.
        const float shift = Bump((a_t - 0.2f) / 0.9f);
        a_frame.pelvisOffset.x += side * 0.035f * shift;
        a_frame.pelvisOffset.z += 0.5f * a_ahead * (1.0f - Smoothstep((a_t - 0.3f) / 0.6f));
        a_frame.pelvisRoll += side * 2.5f * shift;
        a_frame.spinePitch += 3.0f * (1.0f - Smoothstep(a_t / 1.2f));
        Breathe(a_t, 4.0f, a_frame);
    };
    a_b.Emit(a_name, length, false, path, planner, 0.0f, shape);
}

// A wave of the right hand, raised and lowered within the clip; the legs stand. Played on an
// upper-body layer, only the spine, head and arms are seen.
void Wave(ClipBuilder& a_b, const char* a_name, float a_length)
{
    a_b.Idle(a_name, a_length, false, 0.0f,
             [a_length](float a_t, BodyFrame& a_f)
             {
                 const float raise = Smoothstep(a_t / 0.5f) * (1.0f - Smoothstep((a_t - (a_length - 0.5f)) / 0.5f));
                 const float wave = std::sin(2.0f * engine::k_pi * 2.0f * a_t);
                 a_f.armAbduct[1] += 140.0f * raise;
                 a_f.armSwing[1] += 15.0f * raise;
                 a_f.elbowBend[1] += (50.0f + 25.0f * wave) * raise;
                 a_f.spineRoll -= 3.0f * raise;
                 a_f.headYaw += 10.0f * raise;
             });
}

// A run-up vault over a wall a_depth deep and 0.9 m high, a hand on its top and a landing foot.
void Vault(ClipBuilder& a_b, const char* a_name, float a_depth)
{
    const float speed = 3.0f;
    const float length = FrameLength(2.4f);
    const RootPath path = RootPath::Integrate(
        -k_planMargin, length + k_planMargin, [speed](float) { return speed; }, [](float) { return 0.0f; }, 0.0f);
    GaitSettings gait = ClipBuilder::Gait(0.0f);
    GaitPlanner planner(path, gait);
    // Take off from the left foot that lands nearest 0.7 s; the wall stands 0.75 m beyond it.
    const Stance takeoff = *ClipBuilder::Nearest(planner.Plan().stances[0], 0.7f);
    const float wallFront = takeoff.ankle.z + 0.75f;
    const float wallBack = wallFront + a_depth;
    const float wallTop = 0.9f;
    float landing = 0.0f;
    Vec3 landingPoint;
    for (int side = 0; side < 2; ++side)
    {
        std::vector<Stance>& list = planner.Plan().stances[side];
        std::vector<Stance> kept;
        bool cleared = false;
        bool stepAfterLanding = false;
        for (const Stance& s : list)
        {
            if (s.ankle.z > wallFront - 0.5f && s.ankle.z < wallBack + 0.5f)
            {
                if (side == 1 &&
                    kept.size() == static_cast<std::size_t>(std::count_if(list.begin(), list.end(),
                                                                          [&](const Stance& a_s)
                                                                          { return a_s.end < s.start; })))
                {
                    // The right foot joins the left at the take-off, so both legs leave
                    // together and neither swings over the wall from far behind.
                    Stance join = s;
                    join.start = takeoff.end - 0.12f;
                    join.end = takeoff.end + 0.04f;
                    join.ankle.z = wallFront - 0.3f;
                    kept.push_back(join);
                }
                continue;  // would stand on or in the wall
            }
            Stance copy = s;
            if (!cleared && s.ankle.z >= wallBack + 0.5f)
            {
                cleared = true;
                copy.liftHeight = wallTop + 0.1f;
                copy.steadySwing = true;
                if (side == 0)
                {
                    landing = s.start;
                    landingPoint = {s.ankle.x, 0.0f, s.ankle.z};
                }
                else
                {
                    // The right foot lands just after the left, beside it, and steps off
                    // soon: the run resumes from a two-footed landing.
                    copy.start = landing + 0.05f;
                    copy.end = copy.start + 0.18f;
                    copy.ankle.z = landingPoint.z + 0.3f;
                    kept.push_back(copy);
                    stepAfterLanding = true;
                    continue;
                }
            }
            if (stepAfterLanding)
            {
                copy.steadySwing = true;  // the first stride after the landing is a long one
                stepAfterLanding = false;
            }
            kept.push_back(copy);
        }
        list = kept;
    }
    const float contactTime = wallFront / speed;
    const Vec3 handPoint{-0.22f, wallTop, wallFront + 0.1f};
    auto shape = [=](float a_t, BodyFrame& a_frame)
    {
        const float z = speed * a_t;
        const float over = Bump((z - (wallFront - 1.0f)) / (wallBack - wallFront + 2.0f));
        a_frame.pelvisOffset.y += 0.6f * over;
        a_frame.spinePitch += 30.0f * over;
        a_frame.headPitch -= 20.0f * over;
        float w = 0.0f;
        if (a_t < contactTime)
        {
            w = Smoothstep((a_t - (contactTime - 0.25f)) / 0.25f);
        }
        else
        {
            w = 1.0f - Smoothstep((a_t - (contactTime + 0.12f)) / 0.2f);
        }
        a_frame.handWeight[0] = w;
        a_frame.handTarget[0] = handPoint;
        a_frame.armSwing[1] += 40.0f * over;
        a_frame.armAbduct[1] += 30.0f * over;
    };
    ProceduralClip& clip = a_b.Emit(a_name, length, false, path, planner, 0.0f, shape, nullptr, 0.45f);
    clip.contacts.push_back({contactTime, "LeftHand", handPoint, 0.0f});
    clip.contacts.push_back({landing, "LeftFoot", landingPoint, 0.0f});
}

// Walking onto a step a_rise high (negative: down off an edge), the first foot on the new level
// as the contact.
void StepUpOrOff(ClipBuilder& a_b, const char* a_name, float a_rise)
{
    const float speed = 1.3f;
    const float length = FrameLength(3.0f);
    const float rise = a_rise;
    const RootPath path = RootPath::Integrate(
        -k_planMargin, length + k_planMargin, [speed](float) { return speed; }, [](float) { return 0.0f; }, 0.0f);
    GaitSettings gait = ClipBuilder::Gait(0.0f);
    const GaitPlanner flat(path, gait);
    const Stance* first = ClipBuilder::Nearest(flat.Plan().stances[0], 1.4f);
    const float edge = first->ankle.z - 0.22f;
    const Vec3 stepPoint{first->ankle.x, rise, first->ankle.z};
    const float stepTime = first->start;
    gait.groundHeight = [=](const Vec3& a_p) { return a_p.z > edge ? rise : 0.0f; };
    GaitPlanner planner(path, gait);
    for (auto& list : planner.Plan().stances)
    {
        for (Stance& s : list)
        {
            if (std::fabs(s.ankle.y - gait.ankleHeight) > 0.01f)
            {
                s.liftHeight = 0.2f;  // the first step onto (or off) the edge needs clearance
                break;
            }
        }
    }
    auto height = [=](float a_t) { return rise * Smoothstep((speed * a_t - (edge - 0.45f)) / 0.9f); };
    ProceduralClip& clip = a_b.Emit(a_name, length, false, path, planner, 0.0f, nullptr, height);
    clip.contacts.push_back({stepTime, "LeftFoot", stepPoint, 0.0f});
}

// Stops from every travel direction and half turns, so that a released stick always has a way
// to rest and a reversed stick a way to turn round rather than walk backwards.
void AddStopsAndHalfTurns(ClipBuilder& a_b)
{
    const auto ease = [](float a_from, float a_to, float a_start, float a_ramp)
    { return [=](float a_t) { return a_from + (a_to - a_from) * Smoothstep((a_t - a_start) / a_ramp); }; };
    const auto still = [](float) { return 0.0f; };
    a_b.Maneuver("strafe_left_stop", ease(1.1f, 0.0f, 0.4f, 0.9f), still, -90.0f, 1.3f, 2.4f);
    a_b.Maneuver("strafe_right_stop", ease(1.1f, 0.0f, 0.4f, 0.9f), still, 90.0f, 1.3f, 2.4f);
    a_b.Maneuver("walk_back_stop", ease(1.1f, 0.0f, 0.4f, 0.9f), still, 180.0f, 1.3f, 2.4f);
    // Half turns: the speed dips while the facing swings through 180 degrees (the turn rate is a
    // bump over the dip whose integral is the half turn), then picks up the other way. At run
    // speed the dip is deep and short, as a runner plants and turns back, so a reversed stick is
    // answered within about a second.
    const auto halfTurn = [](float a_start, float a_duration, float a_sign)
    {
        return [=](float a_t)
        { return a_sign * 2.0f * 180.0f / a_duration * Bump((a_t - a_start) / a_duration); };
    };
    const auto dip = [](float a_speed, float a_low, float a_start, float a_duration)
    { return [=](float a_t) { return a_speed - (a_speed - a_low) * Bump((a_t - a_start) / a_duration); }; };
    a_b.Maneuver("walk_turn_180_left", dip(1.4f, 0.4f, 0.5f, 1.2f), halfTurn(0.5f, 1.2f, -1.0f), 0.0f, 0.0f, 2.4f);
    a_b.Maneuver("walk_turn_180_right", dip(1.4f, 0.4f, 0.5f, 1.2f), halfTurn(0.5f, 1.2f, 1.0f), 0.0f, 0.0f, 2.4f);
    a_b.Maneuver("run_turn_180_left", dip(3.5f, 0.6f, 0.4f, 1.1f), halfTurn(0.4f, 1.1f, -1.0f), 0.0f, 0.0f, 2.2f);
    a_b.Maneuver("run_turn_180_right", dip(3.5f, 0.6f, 0.4f, 1.1f), halfTurn(0.4f, 1.1f, 1.0f), 0.0f, 0.0f, 2.2f);
    // Starting off the other way: the character turns round as it sets off.
    a_b.Maneuver("walk_start_turn_180", ease(0.0f, 1.4f, 0.3f, 1.4f), halfTurn(0.3f, 1.2f, 1.0f), 0.0f, 0.3f, 2.6f);
}

// Breathing and a slow sway; periods divide the loop length so the loop closes.
void Breathe(float a_t, float a_loop, BodyFrame& a_frame)
{
    const float w = 2.0f * engine::k_pi / a_loop;
    a_frame.spinePitch += 1.2f * std::sin(2.0f * w * a_t);
    a_frame.pelvisOffset.x += 0.012f * std::sin(w * a_t);
    a_frame.pelvisOffset.y += 0.004f * std::sin(2.0f * w * a_t);
    a_frame.armSwing[0] += 2.0f * std::sin(w * a_t);
    a_frame.armSwing[1] -= 2.0f * std::sin(w * a_t);
}
}  // namespace

const ProceduralClip* ProceduralClipSet::Find(std::string_view a_name) const
{
    for (const ProceduralClip& c : clips)
    {
        if (c.name == a_name)
        {
            return &c;
        }
    }
    return nullptr;
}

namespace
{
// What idles, blend spaces and upper-body layers play beyond the locomotion set: entries into
// the idle stance; walk, jog and run at one cadence, so that a blend space over them keeps their
// steps in phase while its speed follows the blend; and a wave for a masked layer.
void BuildIdleBlendAndLayerClips(ClipBuilder& a_b)
{
    Settle(a_b, "idle_settle_left", 0, 0.28f);
    Settle(a_b, "idle_settle_right", 1, 0.28f);
    const float cadence = 1.3f;  // cycles per second: 156 steps a minute
    a_b.Loop("blend_walk", 1.4f, 0.0f, 0.0f, 0.0f, 2, cadence);
    a_b.Loop("blend_jog", 2.3f, 0.0f, 0.0f, 0.0f, 2, cadence);
    a_b.Loop("blend_run", 3.2f, 0.0f, 0.0f, 0.0f, 2, cadence);
    Wave(a_b, "wave", 3.0f);
}
}  // namespace

ProceduralClipSet ProceduralCharacter::Build()
{
    ProceduralClipSet set;
    set.skeleton = ProceduralSkeleton::Humanoid();
    ClipBuilder b(set);

    b.Idle("idle", 4.0f, true, 0.0f, [](float a_t, BodyFrame& a_f) { Breathe(a_t, 4.0f, a_f); });
    b.Idle("idle_shift", 3.0f, false, 0.0f,
           [](float a_t, BodyFrame& a_f)
           {
               const float k = Bump(a_t / 3.0f);
               a_f.pelvisOffset.x -= 0.05f * k;
               a_f.pelvisRoll -= 3.0f * k;
               a_f.spineRoll += 4.0f * k;
           });
    b.Idle("idle_look", 3.5f, false, 0.0f,
           [](float a_t, BodyFrame& a_f)
           {
               const float u = a_t / 3.5f;
               a_f.headYaw += 55.0f * std::sin(2.0f * engine::k_pi * u) * Bump(u);
               a_f.spineYaw += 12.0f * std::sin(2.0f * engine::k_pi * u) * Bump(u);
           });
    b.Idle("idle_stretch", 3.0f, false, 0.0f,
           [](float a_t, BodyFrame& a_f)
           {
               const float k = Bump(a_t / 3.0f);
               a_f.armAbduct[0] += 70.0f * k;
               a_f.armAbduct[1] += 70.0f * k;
               a_f.elbowBend[0] += 40.0f * k;
               a_f.elbowBend[1] += 40.0f * k;
               a_f.spinePitch -= 6.0f * k;
               a_f.headPitch -= 10.0f * k;
           });

    b.Loop("walk_slow", 1.0f, 0.0f, 0.0f, 0.0f, 2);
    b.Loop("walk", 1.4f, 0.0f, 0.0f, 0.0f, 2);
    b.Loop("jog", 2.5f, 0.0f, 0.0f, 0.0f, 2);
    b.Loop("run", 3.5f, 0.0f, 0.0f, 0.0f, 3);
    b.Loop("sprint", 4.5f, 0.0f, 0.0f, 0.0f, 3);
    b.Loop("walk_turn_left", 1.3f, -60.0f, 0.0f, 0.0f, 3);
    b.Loop("walk_turn_right", 1.3f, 60.0f, 0.0f, 0.0f, 3);
    b.Loop("run_turn_left", 3.5f, -45.0f, 0.0f, 0.0f, 4);
    b.Loop("run_turn_right", 3.5f, 45.0f, 0.0f, 0.0f, 4);
    Transition(b, "walk_start", 0.0f, 1.4f, 0.4f, 1.0f, 2.6f);
    Transition(b, "walk_stop", 1.4f, 0.0f, 0.5f, 1.1f, 2.6f);
    Transition(b, "run_start", 0.0f, 3.5f, 0.4f, 1.4f, 2.8f);
    Transition(b, "run_stop", 3.5f, 0.0f, 0.4f, 1.6f, 2.8f);
    b.Loop("strafe_left", 1.1f, 0.0f, -90.0f, 0.0f, 2);
    b.Loop("strafe_right", 1.1f, 0.0f, 90.0f, 0.0f, 2);
    b.Loop("walk_back", 1.1f, 0.0f, 180.0f, 0.0f, 2);

    b.Idle("crouch_idle", 3.0f, true, 1.0f, [](float a_t, BodyFrame& a_f) { Breathe(a_t, 3.0f, a_f); });
    b.Loop("crouch_walk", 0.8f, 0.0f, 0.0f, 1.0f, 2);
    b.Loop("crouch_turn_left", 0.8f, -45.0f, 0.0f, 1.0f, 2);
    b.Loop("crouch_turn_right", 0.8f, 45.0f, 0.0f, 1.0f, 2);

    AddStopsAndHalfTurns(b);

    Vault(b, "vault", 0.35f);
    StepUpOrOff(b, "step_up", 0.35f);

    BuildIdleBlendAndLayerClips(b);
    // Last, so that the poses before them keep their ids.
    Vault(b, "vault_deep", 0.9f);
    StepUpOrOff(b, "step_off", -0.5f);
    AddJump(b);
    AddSlide(b);
    return set;
}

}  // namespace OrvoBake
