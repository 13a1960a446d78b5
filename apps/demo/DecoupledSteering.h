#pragma once
// Keeps a decoupled model near its capsule by the animation it chooses and how fast it plays it,
// so that the decoupler's distance clamp, which slides the model and its feet over the ground, is
// rarely reached.
//
// Each frame, before the world steps (gap = capsule - model, horizontal):
//   - while the stick is held, the model's trajectory generator gets the gap across the model's
//     direction of travel as its future goal offset (the whole gap while the model stands), and
//     for k_stopWindow after the stick is released the gap to where the capsule will come to rest
//     (it creeps on about k_restLead seconds' worth of its speed): the matching prefers poses
//     whose path closes it over the goal's horizon;
//   - while the model moves (matching or loop blend) and the animator's angular-warping check
//     passes, its heading turns toward where the capsule will be at the end of the prediction,
//     at most k_turnRate degrees a second (the animator's own warping is set to External);
//   - while the model moves (matching or loop blend), the playback speed follows the speed it
//     needs along its direction of travel (the capsule's speed along it plus the gap along it
//     closed over k_catchUpTime) over the animation's speed at playback 1, within the limits given
//     and eased by the animator at k_speedRate per second (its smoothing retimes every clip
//     still playing); an idle plays at 1;
//   - nothing holds an idle model: it stands where it stopped, moved only by its idle clip within
//     the decoupler's limit, while the capsule creeps to rest near it.
// The gap the model cannot close (a start or a sharp turn at speed) is still clamped by the
// decoupler, which slides the model.
// Positions are world space, metres; main thread.

#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"

namespace engine
{
class Node;
}

namespace Orvo
{
class OrvoAnimator;
class OrvoTrajectoryGenerator;
}  // namespace Orvo

namespace orvodemo
{

class DecoupledSteering
{
public:
    static constexpr float k_catchUpTime = 1.0f;  // seconds to close the gap along the path
    static constexpr float k_minSpeed = 0.5f;     // m/s: slower, the clip has no speed worth scaling
    static constexpr float k_speedRate = 4.0f;    // playback-speed change per second
    static constexpr float k_minDirectionSpeed = 0.05f;  // m/s: slower, the model has no direction
    static constexpr float k_stopWindow = 1.0f;  // seconds after the stick is released
    // Seconds of the capsule's speed it still creeps once the stick is released (the demo's
    // stops on both databases: its remaining way over its speed is 0.6 s at the release, about
    // 1 s by the end of the stop window).
    static constexpr float k_restLead = 0.85f;
    static constexpr float k_turnRate = 90.0f;     // degrees per second of heading correction
    static constexpr float k_minTurnError = 0.5f;  // degrees: smaller errors are left alone
    static constexpr float k_maxTurnError = 60.0f; // degrees: larger ones too

    // a_speedLimits: the lowest and highest playback speed to ask for.
    DecoupledSteering(Orvo::OrvoAnimator& a_animator, Orvo::OrvoTrajectoryGenerator& a_generator,
                      const engine::Node& a_capsule, engine::Node& a_model, engine::Vec2 a_speedLimits);

    // a_dt: the length of the frame that ended last (0 before the first).
    void BeforeFrame(float a_dt);

private:
    Orvo::OrvoAnimator& m_animator;
    Orvo::OrvoTrajectoryGenerator& m_generator;
    const engine::Node& m_capsule;
    engine::Node& m_model;
    engine::Vec2 m_speedLimits;
    float m_sinceInput = 0.0f;  // seconds since the stick was last held
    engine::Vec3 m_lastCapsule;
    engine::Vec3 m_lastModel;
};

}  // namespace orvodemo
