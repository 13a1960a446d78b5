#pragma once
// Turns a root path into a footstep plan. A gait phase advances with a cadence that depends on
// speed (and stands still while the root does); the left foot touches down when the phase crosses
// an integer, the right foot half a cycle later, and each foot lifts after a duty fraction of the
// cycle fixed at its touchdown. A foot is planted where the root will be at the middle of its
// stance, beside the travel line, so the root passes over the planted foot.

#include <functional>

#include "tools/baker/procedural/FootPlan.h"
#include "tools/baker/procedural/RootPath.h"

namespace OrvoBake
{

struct GaitSettings
{
    float halfWidth = 0.1f;     // lateral distance of a plant from the root line, metres
    float toeOut = 4.0f;        // outward yaw of a planted foot, degrees
    float ankleHeight = 0.08f;  // ankle above the ground while planted
    float cadenceScale = 1.0f;  // multiplies the speed-based cadence
    float liftScale = 1.0f;     // multiplies the speed-based swing height
    float standSpeed = 0.02f;   // below this the phase holds (the character stands)
    // The phase takes a_phaseAtAnchor at time a_anchorTime: 0 puts a left touchdown there and
    // 0.55 a standing pose with both feet down.
    float anchorTime = 0.0f;
    float phaseAtAnchor = 0.0f;
    // Height of the ground under a point; plants sit on it.
    std::function<float(const engine::Vec3&)> groundHeight;

    static float Cadence(float a_speed);  // gait cycles per second
    static float Duty(float a_speed);     // fraction of a cycle a foot is planted
    static float LiftHeight(float a_speed);
};

class GaitPlanner
{
public:
    // Plans over the whole extent of the path.
    GaitPlanner(const RootPath& a_path, const GaitSettings& a_settings);

    const FootPlan& Plan() const { return m_plan; }
    FootPlan& Plan() { return m_plan; }
    // Gait phase at a time (cycles; left touchdown at integers).
    float PhaseAt(float a_time) const;

private:
    float m_from = 0.0f;
    float m_step = 1.0f / 480.0f;
    std::vector<float> m_phase;
    FootPlan m_plan;
};

}  // namespace OrvoBake
