#pragma once
// Shared steps of the generated clip sets: gaits, idles and manoeuvres on a root path with a
// footstep plan, emitted through the motion synthesizer into a clip list. Each builder appends to
// the set it was made for; the returned clip reference stays valid until the next emit.

#include <functional>

#include "tools/baker/procedural/GaitPlanner.h"
#include "tools/baker/procedural/MotionSynthesizer.h"
#include "tools/baker/procedural/ProceduralCharacter.h"
#include "tools/baker/procedural/RootPath.h"

namespace OrvoBake
{

inline constexpr float k_clipRate = 30.0f;
inline constexpr float k_planMargin = 2.0f;  // seconds of path planned beyond each end of a clip

// 0 at both ends, 1 in the middle, with zero slope at the ends.
float Bump(float a_u);
float Smoothstep(float a_u);
// Snaps a length to whole frames.
float FrameLength(float a_seconds);

class ClipBuilder
{
public:
    using Shape = std::function<void(float, BodyFrame&)>;

    explicit ClipBuilder(ProceduralClipSet& a_set) : m_set(a_set), m_synth(a_set.skeleton) {}

    // A looping gait at constant speed and turn rate, an exact number of cycles long; a positive
    // a_cadence (cycles per second) replaces the speed's own. a_shape adds to the gait's body.
    ProceduralClip& Loop(const char* a_name, float a_speed, float a_turnRate, float a_travel, float a_crouch,
                         int a_cycles, float a_cadence = 0.0f, Shape a_shape = nullptr);
    // Standing on the spot; a_shape adds the variation on top of the standing pose.
    ProceduralClip& Idle(const char* a_name, float a_length, bool a_looping, float a_crouch, Shape a_shape);
    // A one-shot move with its own speed and turn-rate profiles and a travel direction; a_anchor
    // is a time at which the character stands in double support (or moves, for a pivot).
    ProceduralClip& Maneuver(const char* a_name, const RootPath::Profile& a_speed,
                             const RootPath::Profile& a_turnRate, float a_travel, float a_anchor, float a_length,
                             Shape a_shape = nullptr);

    // Synthesizes a clip from a path and a plan: the gait's body at the plan's phase, then a_shape.
    ProceduralClip& Emit(const char* a_name, float a_length, bool a_looping, const RootPath& a_path,
                         const GaitPlanner& a_planner, float a_crouch, Shape a_shape,
                         std::function<float(float)> a_height = nullptr, float a_hipClearance = 0.0f);

    static GaitSettings Gait(float a_crouch);
    // The stance of a list that starts nearest a_time.
    static const Stance* Nearest(const std::vector<Stance>& a_list, float a_time);

private:
    ProceduralClipSet& m_set;
    MotionSynthesizer m_synth;
};

}  // namespace OrvoBake
