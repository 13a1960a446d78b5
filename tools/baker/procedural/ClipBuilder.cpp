/*
 * Builds named clips by integrating a root path, planning footsteps along it and sampling both
 * into frames. Loop, Idle and Maneuver differ in their speed profiles and in how the gait phase is
 * anchored; each hands its path and planner to Emit, which synthesizes the clip and appends it to
 * the set. Path and planner are locals of the caller, so Emit has to finish sampling them before
 * it returns.
 */
#include "tools/baker/procedural/ClipBuilder.h"

#include <cmath>

#include "engine/core/Mathf.h"

namespace OrvoBake
{

float Bump(float a_u)
{
    const float u = engine::Clamp01(a_u);
    const float s = std::sin(engine::k_pi * u);
    return s * s;
}

float Smoothstep(float a_u)
{
    const float u = engine::Clamp01(a_u);
    return u * u * (3.0f - 2.0f * u);
}

float FrameLength(float a_seconds)
{
    return std::round(a_seconds * k_clipRate) / k_clipRate;
}

ProceduralClip& ClipBuilder::Loop(const char* a_name, float a_speed, float a_turnRate, float a_travel,
                                  float a_crouch, int a_cycles, float a_cadence, Shape a_shape)
{
    GaitSettings gait = Gait(a_crouch);
    if (a_cadence > 0.0f)
    {
        // Dividing by the speed's own cadence cancels it in the product below; this also replaces
        // the slower stepping that Gait sets for a crouch.
        gait.cadenceScale = a_cadence / GaitSettings::Cadence(a_speed);
    }
    const float cadence = GaitSettings::Cadence(a_speed) * gait.cadenceScale;
    const float length = FrameLength(static_cast<float>(a_cycles) / cadence);
    // Rounding the length would leave part of a cycle over at the seam, so the cadence is
    // stretched to fit. One cycle at 1 m/s has a cadence of 1.02 and takes 0.980 s, rounded to 29
    // frames or 0.967 s; the scale becomes about 1.014 and the phase again advances by one whole
    // cycle.
    gait.cadenceScale *= static_cast<float>(a_cycles) / (length * cadence);
    const RootPath path = RootPath::Integrate(
        -k_planMargin, length + k_planMargin, [a_speed](float) { return a_speed; },
        [a_turnRate](float) { return a_turnRate; }, a_travel);
    const GaitPlanner planner(path, gait);
    return Emit(a_name, length, true, path, planner, a_crouch, std::move(a_shape));
}

ProceduralClip& ClipBuilder::Idle(const char* a_name, float a_length, bool a_looping, float a_crouch,
                                  Shape a_shape)
{
    const float length = FrameLength(a_length);
    const RootPath path = RootPath::Integrate(
        -k_planMargin, length + k_planMargin, [](float) { return 0.0f; }, [](float) { return 0.0f; }, 0.0f);
    GaitSettings gait = Gait(a_crouch);
    // At zero speed the phase stays at 0.55. The left foot is then at 0.55 and the right at 0.05
    // of its cycle, both below the standing duty of 0.66, so neither lifts.
    gait.phaseAtAnchor = 0.55f;
    const GaitPlanner planner(path, gait);
    return Emit(a_name, length, a_looping, path, planner, a_crouch, std::move(a_shape));
}

ProceduralClip& ClipBuilder::Maneuver(const char* a_name, const RootPath::Profile& a_speed,
                                      const RootPath::Profile& a_turnRate, float a_travel, float a_anchor,
                                      float a_length, Shape a_shape)
{
    const RootPath path =
        RootPath::Integrate(-k_planMargin, a_length + k_planMargin, a_speed, a_turnRate, a_travel);
    GaitSettings gait = Gait(0.0f);
    gait.anchorTime = a_anchor;
    gait.phaseAtAnchor = 0.55f;
    const GaitPlanner planner(path, gait);
    // Only the clip length is snapped; the path keeps the raw one, and its margin covers the half
    // frame that rounding may add.
    return Emit(a_name, FrameLength(a_length), false, path, planner, 0.0f, std::move(a_shape));
}

GaitSettings ClipBuilder::Gait(float a_crouch)
{
    GaitSettings g;
    if (a_crouch > 0.0f)
    {
        g.halfWidth = 0.14f;
        g.cadenceScale = 0.8f;
        g.liftScale = 0.8f;
        g.toeOut = 8.0f;
    }
    return g;
}

// The list must not be empty. On a tie the earlier entry wins, and the pointer is good only while
// the vector is unchanged.
const Stance* ClipBuilder::Nearest(const std::vector<Stance>& a_list, float a_time)
{
    const Stance* best = &a_list.front();
    for (const Stance& s : a_list)
    {
        if (std::fabs(s.start - a_time) < std::fabs(best->start - a_time))
        {
            best = &s;
        }
    }
    return best;
}

ProceduralClip& ClipBuilder::Emit(const char* a_name, float a_length, bool a_looping, const RootPath& a_path,
                                  const GaitPlanner& a_planner, float a_crouch, Shape a_shape,
                                  std::function<float(float)> a_height, float a_hipClearance)
{
    MotionDesc desc;
    desc.name = a_name;
    desc.length = a_length;
    desc.looping = a_looping;
    desc.sampleRate = k_clipRate;
    desc.path = &a_path;
    desc.plan = &a_planner.Plan();
    desc.rootHeight = std::move(a_height);
    desc.hipClearance = a_hipClearance;
    desc.body = [&a_path, &a_planner, a_crouch, shape = std::move(a_shape)](float a_t, BodyFrame& a_frame)
    {
        // GaitBody assigns its fields outright, so the shape has to run after it to add to them.
        MotionSynthesizer::GaitBody(a_planner.PhaseAt(a_t), a_path.Sample(a_t).speed, a_crouch, a_frame);
        if (shape)
        {
            shape(a_t, a_frame);
        }
    };
    m_set.clips.push_back(m_synth.Build(desc));
    return m_set.clips.back();
}

}  // namespace OrvoBake
