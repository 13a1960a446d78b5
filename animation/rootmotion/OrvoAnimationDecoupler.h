#pragma once
// Lets gameplay move a character's controller itself while the visible model (a child node that
// carries the OrvoAnimator) follows the animation's root motion, at most MaxDecouple metres away.
//
// Arrangement: this component and a GenericControllerWrapper on the controller's node; the model
// below it with the OrvoAnimator, its engine animation component and an
// OrvoDecoupleMotionApplicator (ApplyMovementToController off) that moves the model and then
// calls UpdatePhase1.
//
// Each frame:
//   phase 1 (UpdatePhase1, in the root-motion delivery): remember where the root motion put the
//           model (world position and rotation), then raise m_onUpdateMoveLogic(delta time), in
//           which the movement logic moves the controller (and with it, as its child, the model);
//   phase 2 (the physics step when the model animates there; otherwise the per-frame update
//           with m_fixedUpdateController, else the after-animation step): the model goes back
//           to the remembered horizontal position at the controller's height with the
//           remembered rotation, is pulled to within MaxDecouple of the controller along the
//           same direction, and then, by the mode, takes the controller's rotation, position or
//           both.
//
// Set-up (OnStart): without an OrvoAnimator, or without an engine animation component, on the
// node or below it, one error line and the component disables itself for good.
//
// Units: metres, seconds, degrees; positions and rotations in world space. Main thread only.

#include <utility>

#include "animation/rootmotion/GenericControllerWrapper.h"
#include "engine/core/CallbackList.h"
#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/Curve.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{
class AnimationComponent;
}

namespace Orvo
{

class OrvoAnimator;

class OrvoAnimationDecoupler : public engine::Component
{
public:
    enum class EDecoupleMode
    {
        Decoupled = 0,     // the model keeps its own position (within the limit) and rotation
        LockRotation = 1,  // model rotation = controller rotation
        LockPosition = 2,  // model position = controller position
        LockAll = 3,       // both
    };

    // The movement logic's callback: the frame's delta time, seconds.
    using DeltaTimeEvent = engine::CallbackList<float>;

    static constexpr const char* k_noAnimatorError =
        "OrvoAnimationDecoupler: Cannot find child component with OrvoAnimator attached. Decoupler disabled";
    static constexpr const char* k_noAnimationComponentError =
        "OrvoAnimationDecoupler: Cannot find child component with an engine animation component attached. "
        "Decoupler disabled";

    static void DescribeFields(engine::FieldList& a_fields);

    // Records the model's pose after this frame's root motion and raises the movement logic.
    void UpdatePhase1(float a_deltaTime);
    // Phase 2 as the frame runs it; public for tools and tests that step a decoupler by hand.
    void UpdatePhase2();

    // The move (world metres) and yaw delta (degrees) the movement logic should use, with some or
    // all of the animation's root motion of this pass blended in (see the source for the rules).
    std::pair<engine::Vec3, float> CalculateRootMotionBlending(const engine::Vec3& a_moveDelta, float a_rotDelta,
                                                               bool a_hasInput);
    // This step's vertical move (metres) under gravity; the falling speed carries over between
    // calls until gravity is switched off.
    float CalculateGravityMoveDelta(float a_deltaTime);

    bool RootMotionOverride() const { return m_rootMotionOverride; }
    void SetRootMotionOverride(bool a_override) { m_rootMotionOverride = a_override; }
    float MaxDecouple() const { return m_maxDecouple; }
    void SetMaxDecouple(float a_metres) { m_maxDecouple = a_metres; }
    bool EnableGravity() const { return m_enableGravity; }
    void SetEnableGravity(bool a_enable) { m_enableGravity = a_enable; }
    DeltaTimeEvent& OnUpdateMoveLogic() { return m_onUpdateMoveLogic; }
    float VerticalSpeed() const { return m_verticalSpeed; }
    // Set-up results; null before set-up or when it failed.
    OrvoAnimator* Animator() const { return m_orvoAnimator.Get(); }
    engine::Node* ModelTransform() const { return m_modelTransform.Get(); }
    OrvoGameplay::GenericControllerWrapper* ControllerWrapper() const { return m_controllerWrapper.Get(); }
    bool AnimatesInPhysicsStep() const { return m_fixedUpdate; }

    // Authored.
    float m_maxDecouple = 0.3f;  // metres
    EDecoupleMode m_decoupleMode = EDecoupleMode::Decoupled;
    bool m_rootMotionOverride = false;
    bool p_rootMotionOnNoInput = false;
    bool p_useRootMotionBlending = false;
    float p_minAngleToBlendRootMotion = 15.0f;  // degrees
    float p_rootMotionPercent = 0.75f;
    engine::Curve p_rootMotionCurve = engine::Curve::Linear01();  // over [0, 1]
    bool m_enableGravity = true;
    bool m_fixedUpdateController = false;

protected:
    void OnStart() override;
    void OnPhysicsStep() override;
    void OnUpdate() override;
    void OnAfterAnimation() override;

private:
    // The engine's root motion of the model's last pass, and its yaw in (-180, 180].
    engine::Vec3 AnimationDeltaPosition() const;
    float AnimationDeltaYaw() const;

    DeltaTimeEvent m_onUpdateMoveLogic;
    float m_verticalSpeed = 0.0f;  // metres per second
    engine::Handle<engine::Node> m_modelTransform;
    engine::Handle<engine::AnimationComponent> m_animator;
    engine::Vec3 m_modelPos;
    engine::Quat m_modelRot = engine::Quat::Identity();
    bool m_fixedUpdate = false;
    bool m_setUp = false;
    engine::Handle<OrvoGameplay::GenericControllerWrapper> m_controllerWrapper;
    engine::Handle<OrvoAnimator> m_orvoAnimator;
};

}  // namespace Orvo

template <>
struct engine::EnumNames<Orvo::OrvoAnimationDecoupler::EDecoupleMode>
{
    static constexpr std::string_view k_typeName = "EDecoupleMode";
    static constexpr std::pair<std::string_view, Orvo::OrvoAnimationDecoupler::EDecoupleMode> k_values[] = {
        {"Decoupled", Orvo::OrvoAnimationDecoupler::EDecoupleMode::Decoupled},
        {"LockRotation", Orvo::OrvoAnimationDecoupler::EDecoupleMode::LockRotation},
        {"LockPosition", Orvo::OrvoAnimationDecoupler::EDecoupleMode::LockPosition},
        {"LockAll", Orvo::OrvoAnimationDecoupler::EDecoupleMode::LockAll},
    };
};
