/*
 * Turns keyboard and mouse input into animator, trajectory and capsule settings through a small
 * state machine. Each frame steps the speed ramp, measures velocity, then runs the step of the
 * current state. The general step reads the keys and may start a slide or jump event; the sliding
 * and jumping steps only wait for the animator to report that event complete, then undo what its
 * start changed. Keys are read in the general state alone, so this component starts no second
 * event while one plays.
 */
#include "animation/gameplay/ExampleDemoInput.h"

#include "animation/core/OrvoAnimator.h"
#include "animation/core/OrvoEventDefinition.h"
#include "animation/gameplay/LocomotionSpeedRamp.h"
#include "animation/gameplay/VaultDetector.h"
#include "animation/rootmotion/OrvoRootMotionApplicator.h"
#include "animation/trajectory/OrvoInputProfile.h"
#include "animation/trajectory/OrvoTrajectoryGenerator.h"
#include "engine/input/Input.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace OrvoGameplay
{
namespace
{
constexpr int k_rightMouse = 1;
}

void ExampleDemoInput::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("m_slideDefinition", &ExampleDemoInput::m_slideDefinition);
    a_fields.Add("m_jumpDefinition", &ExampleDemoInput::m_jumpDefinition);
    a_fields.Add("m_generalLocomotion", &ExampleDemoInput::m_generalLocomotion);
    a_fields.Add("m_sprintLocomotion", &ExampleDemoInput::m_sprintLocomotion);
}

void ExampleDemoInput::OnCreate()
{
    engine::Node& node = GetNode();
    m_orvoAnimator.Reset(node.GetComponent<Orvo::OrvoAnimator>());
    m_controller.Reset(node.GetComponent<engine::CapsuleController>());
    m_trajectoryGenerator.Reset(node.GetComponent<Orvo::OrvoTrajectoryGenerator>());
    m_rootMotionAplicator.Reset(node.GetComponent<Orvo::OrvoRootMotionApplicator>());
    m_vaultDetector.Reset(node.GetComponent<VaultDetector>());
    m_locomotionSpeedRamp.Reset(node.GetComponent<LocomotionSpeedRamp>());
    if (engine::CapsuleController* capsule = m_controller.Get())
    {
        // The standing size has to be read before the first slide, since BeginSliding scales these
        // values and SlidingStep restores them.
        m_defaultControllerHeight = capsule->Height();
        m_defaultControllerCenter = capsule->Center().y;
        capsule->SetOverlapRecovery(true);
    }
    if (Orvo::OrvoTrajectoryGenerator* generator = m_trajectoryGenerator.Get())
    {
        generator->SetInputProfile(m_generalLocomotion);
    }
    // Starts the velocity history at the current place, so the first update does not measure a
    // jump from the origin.
    m_lastPosition = node.Position();
}

void ExampleDemoInput::OnUpdate()
{
    // The ramp is stepped in every state, so its countdown goes on during slides and jumps, and
    // before the keys, so a sprint key acts on an already updated ramp.
    if (LocomotionSpeedRamp* ramp = m_locomotionSpeedRamp.Get())
    {
        ramp->UpdateSpeedRamp();
    }
    const engine::Vec3 position = GetNode().Position();
    const float dt = GetTime().DeltaTime();
    // A zero delta time, as in a paused frame, gives zero velocity instead of a division by zero.
    m_curVelocity = dt > 0.0f ? engine::Vec3((position.x - m_lastPosition.x) / dt, 0.0f,
                                             (position.z - m_lastPosition.z) / dt)
                              : engine::Vec3::Zero();
    switch (m_curState)
    {
        case EState::Jumping:
            JumpStep();
            break;
        case EState::Sliding:
            SlidingStep();
            break;
        case EState::General:
            GeneralStep();
            break;
    }
    // Read again after the state step, so a move made within the step is not counted in the next
    // frame's velocity.
    m_lastPosition = GetNode().Position();
}

void ExampleDemoInput::GeneralStep()
{
    engine::Input* input = engine::Input::Of(GetWorld());
    Orvo::OrvoAnimator* animator = m_orvoAnimator.Get();
    Orvo::OrvoTrajectoryGenerator* generator = m_trajectoryGenerator.Get();
    // Input, animator and generator are all required here; the ramp, the capsule, the detector and
    // the applicator are each checked where they are used.
    if (input == nullptr || animator == nullptr || generator == nullptr)
    {
        return;
    }
    LocomotionSpeedRamp* ramp = m_locomotionSpeedRamp.Get();
    // Acts on the press and release edges only, so the settings are written once per change and
    // not on each frame the key is held.
    if (input->GetKeyDown(engine::EKey::LeftShift))
    {
        if (ramp != nullptr)
        {
            ramp->BeginSprint();
        }
        generator->SetMaxSpeed(k_sprintMaxSpeed);
        generator->SetPositionBias(k_sprintBias);
        generator->SetDirectionBias(k_sprintBias);
        animator->SetCalibrationData("Sprint");
        generator->SetInputProfile(m_sprintLocomotion);
    }
    else if (input->GetKeyUp(engine::EKey::LeftShift))
    {
        if (ramp != nullptr)
        {
            ramp->ResetFromSprint();
        }
        generator->SetMaxSpeed(k_generalMaxSpeed);
        generator->SetPositionBias(k_generalBias);
        generator->SetDirectionBias(k_generalBias);
        animator->SetCalibrationData("General");
        generator->SetInputProfile(m_generalLocomotion);
    }

    // Checked apart from sprint, so both can change in one frame. The later call then decides the
    // calibration set: Shift and right mouse pressed together leave "Strafe" selected.
    if (input->GetMouseButtonDown(k_rightMouse))
    {
        animator->AddRequiredTag("Strafe");
        animator->SetCalibrationData("Strafe");
        animator->SetAngularErrorWarpRate(360.0f);
        animator->SetAngularErrorWarpThreshold(270.0f);
        animator->SetAngularErrorWarpMethod(Orvo::EAngularErrorWarpMethod::TrajectoryFacing);
        generator->SetTrajectoryMode(Orvo::ETrajectoryMoveMode::Strafe);
        animator->SetPastTrajectoryMode(Orvo::EPastTrajectoryMode::CopyFromCurrentPose);
    }
    else if (input->GetMouseButtonUp(k_rightMouse))
    {
        // Each setting made on the press has its counterpart here; one added above needs one
        // below.
        animator->RemoveRequiredTag("Strafe");
        animator->SetCalibrationData(0);
        animator->SetAngularErrorWarpRate(60.0f);
        animator->SetAngularErrorWarpThreshold(90.0f);
        animator->SetAngularErrorWarpMethod(Orvo::EAngularErrorWarpMethod::CurrentHeading);
        generator->SetTrajectoryMode(Orvo::ETrajectoryMoveMode::Normal);
        animator->SetPastTrajectoryMode(Orvo::EPastTrajectoryMode::ActualHistory);
    }

    // Control is tested before Space, so a frame with both pressed never starts a jump, even
    // without a slide definition.
    if (input->GetKeyDown(engine::EKey::LeftControl))
    {
        if (m_slideDefinition != nullptr)
        {
            animator->BeginEvent(m_slideDefinition.get());
            BeginSliding();
        }
    }
    else if (input->GetKeyDown(engine::EKey::Space) && m_jumpDefinition != nullptr)
    {
        // The definition is reused for each jump. Clearing it first leaves exactly one placeholder
        // contact for the event, instead of one more per jump.
        m_jumpDefinition->ClearContacts();
        m_jumpDefinition->AddDummyContacts(1);
        animator->BeginEvent(m_jumpDefinition.get());
        // Land on the ground found below the event's own landing point, when there is ground.
        engine::PhysicsWorld* physics = engine::PhysicsWorld::Of(GetWorld());
        engine::RaycastHit hit;
        // The event must already have begun, as its own landing point is asked for here. Starting
        // above that point lets the ray find ground higher than the animation expects: for a
        // contact at y = 1 it runs from 4.5 down to -5.5.
        const engine::Vec3 from = animator->NextEventContact_Actual_World().Position + engine::Vec3(0.0f, k_jumpRayRise, 0.0f);
        // With no hit, the event keeps the contact it began with.
        if (physics != nullptr && physics->Raycast(from, engine::Vec3(0.0f, -1.0f, 0.0f), hit, k_jumpRayLength))
        {
            animator->ModifyDesiredEventContactPosition(hit.point);
        }
        if (Orvo::OrvoRootMotionApplicator* applicator = m_rootMotionAplicator.Get())
        {
            // Stays off until JumpStep sees the event complete, so gravity does not pull against
            // the height the jump animation gives.
            applicator->SetEnableGravity(false);
        }
        m_curState = EState::Jumping;
    }
}

void ExampleDemoInput::BeginSliding()
{
    m_curState = EState::Sliding;
    if (engine::CapsuleController* capsule = m_controller.Get())
    {
        // Height goes first, then centre. A capsule of height 2 centred at 1 becomes height 1
        // centred at 0.55, so its bottom sits at 0.05, just above the standing bottom at 0.
        capsule->SetHeight(m_defaultControllerHeight * 0.5f);
        capsule->SetCenter({0.0f, m_defaultControllerCenter * 0.5f + 0.05f, 0.0f});
    }
    if (VaultDetector* detector = m_vaultDetector.Get())
    {
        // Keeps a vault from being detected while the slide event is playing; SlidingStep turns
        // detection on again.
        detector->SetEnabled(false);
    }
}

void ExampleDemoInput::SlidingStep()
{
    const Orvo::OrvoAnimator* animator = m_orvoAnimator.Get();
    // Without an animator the end of the event cannot be known, so the slide state and the low
    // capsule stay.
    if (animator == nullptr || !animator->IsEventComplete())
    {
        return;
    }
    m_curState = EState::General;
    if (engine::CapsuleController* capsule = m_controller.Get())
    {
        // Centre before height, the reverse of BeginSliding. In the example there, full height
        // around the low centre would reach down to -0.45 between the two calls.
        capsule->SetCenter({0.0f, m_defaultControllerCenter, 0.0f});
        capsule->SetHeight(m_defaultControllerHeight);
    }
    if (VaultDetector* detector = m_vaultDetector.Get())
    {
        detector->SetEnabled(true);
    }
}

void ExampleDemoInput::JumpStep()
{
    const Orvo::OrvoAnimator* animator = m_orvoAnimator.Get();
    if (animator == nullptr || !animator->IsEventComplete())
    {
        return;
    }
    m_curState = EState::General;
    if (Orvo::OrvoRootMotionApplicator* applicator = m_rootMotionAplicator.Get())
    {
        applicator->SetEnableGravity(true);
    }
    m_lastPosition = GetNode().Position();
    // Replaces the velocity OnUpdate has just measured, so the frame that ends the jump reports
    // standstill and not the jump's speed.
    m_curVelocity = engine::Vec3::Zero();
}

}  // namespace OrvoGameplay
