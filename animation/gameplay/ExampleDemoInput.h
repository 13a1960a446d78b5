#pragma once
// Desktop controls for a motion-matching character: Left Shift sprints (the trajectory
// generator's speed and biases, the "Sprint" calibration set and input profile, the speed
// ramp's sprint tag), the right mouse button strafes (required tag "Strafe", calibration set
// "Strafe", a fast trajectory-facing error warp, copied past trajectory), Left Control slides and
// Space jumps, each by starting its event definition.
//
// Found on creation on the same node: the OrvoAnimator, the capsule controller, the input
// trajectory generator, the OrvoRootMotionApplicator, the VaultDetector (switched off while
// sliding) and the LocomotionSpeedRamp (the last two optional). The slide and jump definitions
// and the two input profiles are authored; a missing slide or jump definition leaves that
// action out.
//
// States: General, or Sliding / Jumping while their event plays (gravity is off during a jump,
// and the capsule is half height while sliding). Keys come from the world's engine::Input.
// Units: metres, seconds. Main thread only.

#include <cstdint>
#include <memory>

#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{
class CapsuleController;
}

namespace Orvo
{
class OrvoAnimator;
class OrvoEventDefinition;
class OrvoInputProfile;
class OrvoRootMotionApplicator;
class OrvoTrajectoryGenerator;
}  // namespace Orvo

namespace OrvoGameplay
{

class LocomotionSpeedRamp;
class VaultDetector;

class ExampleDemoInput : public engine::Component
{
public:
    enum class EState : std::int32_t
    {
        General = 0,
        Sliding = 1,
        Jumping = 2,
    };

    static constexpr float k_sprintMaxSpeed = 6.7f;  // metres per second
    static constexpr float k_sprintBias = 6.0f;
    static constexpr float k_generalMaxSpeed = 4.3f;
    static constexpr float k_generalBias = 10.0f;
    static constexpr float k_jumpRayRise = 3.5f;     // metres above the next contact
    static constexpr float k_jumpRayLength = 10.0f;  // metres

    static void DescribeFields(engine::FieldList& a_fields);

    EState State() const { return m_curState; }
    // Horizontal, metres per second (y is 0), from the last two frames' positions.
    const engine::Vec3& CurrentVelocity() const { return m_curVelocity; }

    // Authored.
    std::shared_ptr<Orvo::OrvoEventDefinition> m_slideDefinition;
    std::shared_ptr<Orvo::OrvoEventDefinition> m_jumpDefinition;
    std::shared_ptr<Orvo::OrvoInputProfile> m_generalLocomotion;
    std::shared_ptr<Orvo::OrvoInputProfile> m_sprintLocomotion;

protected:
    void OnCreate() override;
    void OnUpdate() override;

private:
    void GeneralStep();
    void BeginSliding();
    void SlidingStep();
    void JumpStep();

    engine::Handle<Orvo::OrvoAnimator> m_orvoAnimator;
    engine::Handle<engine::CapsuleController> m_controller;
    engine::Handle<Orvo::OrvoTrajectoryGenerator> m_trajectoryGenerator;
    engine::Handle<Orvo::OrvoRootMotionApplicator> m_rootMotionAplicator;
    engine::Handle<VaultDetector> m_vaultDetector;
    engine::Handle<LocomotionSpeedRamp> m_locomotionSpeedRamp;
    EState m_curState = EState::General;
    engine::Vec3 m_lastPosition;
    engine::Vec3 m_curVelocity;
    float m_defaultControllerHeight = 0.0f;
    float m_defaultControllerCenter = 0.0f;
};

}  // namespace OrvoGameplay
