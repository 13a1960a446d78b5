#pragma once
// The state-machine animator component: plays an AnimatorControllerAsset on its node's character
// through the node's AnimationComponent (added when missing), which evaluates it per frame or per
// physics step (its update mode) from a controller node. Gameplay drives it by name: parameters,
// triggers, Play/CrossFade, state tests and target matching (see StateMachineController.h for the
// rules; the calls here forward to it).
//
// After each pass (in the animation component's root-motion hook):
//  - the animation events the pass crossed call the operation of that name on every component of
//    the node that registered it (Component::RegisterOperation), in pass order, with the event's
//    argument; an event that nobody handles is one warning each time it fires;
//  - the pass's root motion (when the animation component applies root motion) moves the node's
//    enabled CapsuleController (collide-and-slide), or the node itself when it has none, and turns
//    the node. Another enabled IRootMotionHandler on the node that handles the motion takes it over
//    (it reads DeltaPosition/DeltaRotation), and the animator then leaves the node alone.
//
// Switching the animator off switches its animation component off with it: the pose, time and
// root motion stand still until it is switched on again.
//
// The controller may also be hosted by another graph (the motion matcher's layer mixer picks up
// AnimationComponent::Controller()); events and root motion are still delivered here. Main thread
// only.

#include <memory>
#include <string_view>

#include "engine/animation/AnimatorControllerAsset.h"
#include "engine/animation/IRootMotionHandler.h"
#include "engine/animation/StateMachineController.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{

class AnimationComponent;
enum class EAnimatorUpdateMode;

class Animator : public Component, public IRootMotionHandler
{
public:
    // Authored settings.
    std::shared_ptr<const AnimatorControllerAsset> m_controller;

    static void DescribeFields(FieldList& a_fields);
    // Registers "Animator" and the controller asset loader.
    static void RegisterTypes();

    // Replaces the controller (a fresh runtime: parameters at their defaults, entry states).
    void SetControllerAsset(std::shared_ptr<const AnimatorControllerAsset> a_asset);
    // Null until a controller is set.
    StateMachineController* Controller() const { return m_runtime.get(); }
    // Null once that component is destroyed.
    AnimationComponent* Animation() const { return m_animation.Get(); }

    void SetUpdateMode(EAnimatorUpdateMode a_mode);
    void SetApplyRootMotion(bool a_apply);
    bool ApplyRootMotion() const;
    // The last pass's root motion in world space (from the animation component).
    Vec3 DeltaPosition() const;
    Quat DeltaRotation() const;

    // Forwarders (no controller: one warning, nothing changes, neutral values).
    void SetFloat(std::string_view a_name, float a_value);
    void SetFloat(std::string_view a_name, float a_value, float a_dampTime, float a_deltaTime);
    float GetFloat(std::string_view a_name) const;
    void SetInteger(std::string_view a_name, std::int32_t a_value);
    std::int32_t GetInteger(std::string_view a_name) const;
    void SetBool(std::string_view a_name, bool a_value);
    bool GetBool(std::string_view a_name) const;
    void SetTrigger(std::string_view a_name);
    void ResetTrigger(std::string_view a_name);
    void Play(std::string_view a_state, int a_layer = -1,
              float a_normalizedTime = StateMachineController::k_noTime);
    void CrossFade(std::string_view a_state, float a_normalizedDuration, int a_layer = -1,
                   float a_normalizedOffset = 0.0f);
    void CrossFadeInFixedTime(std::string_view a_state, float a_seconds, int a_layer = -1,
                              float a_normalizedOffset = 0.0f);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int a_layer = 0) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int a_layer = 0) const;
    bool IsInTransition(int a_layer = 0) const;
    int GetLayerIndex(std::string_view a_name) const;
    void SetLayerWeight(int a_layer, float a_weight);
    void MatchTarget(const Vec3& a_position, const Quat& a_rotation, EBodyPart a_part,
                     const MatchTargetWeights& a_weights, float a_start, float a_end);
    void InterruptMatchTarget();
    bool IsMatchingTarget() const;

    // IRootMotionHandler: the animator takes the motion unless another handler does.
    bool HandlesRootMotion() const override;

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnRootMotion() override;
    void OnDestroy() override;

private:
    bool Ready(const char* a_operation) const;
    bool AnotherHandlerTakesRootMotion() const;
    void DispatchEvents();
    void MoveByRootMotion();

    std::shared_ptr<StateMachineController> m_runtime;
    Handle<AnimationComponent> m_animation;
};

}  // namespace engine
