/*
 * Connects a state-machine controller asset to the AnimationComponent on the same node and acts on
 * what each pass produces. SetControllerAsset builds a runtime from the asset and shares it with
 * the component, which evaluates it; gameplay calls go to that same runtime by name. After a pass
 * the component triggers OnRootMotion, which first sends out the fired clip events and then moves
 * the node, unless another handler claims the motion. Without a runtime the calls do nothing or
 * return neutral values.
 */
#include "engine/animation/Animator.h"

#include "engine/animation/AnimationComponent.h"
#include "engine/animation/Clip.h"
#include "engine/core/Log.h"
#include "engine/physics/CapsuleController.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Node.h"

namespace engine
{

void Animator::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_controller", &Animator::m_controller);
}

void Animator::RegisterTypes()
{
    // AnimationComponent::RegisterTypes calls this, so a program that registers that type gets
    // this one too.
    ComponentRegistry::Register<Animator>("Animator");
    AnimatorControllerAsset::RegisterAssetLoader();
}

void Animator::OnCreate()
{
    AnimationComponent* animation = GetComponent<AnimationComponent>();
    // An AnimationComponent already on the node is reused with its authored settings. m_animation
    // must be set before SetControllerAsset, which passes the runtime on through it.
    m_animation = animation != nullptr ? animation : &GetNode().AddComponent<AnimationComponent>();
    if (m_controller)
    {
        SetControllerAsset(m_controller);
    }
}

void Animator::OnEnable()
{
    if (m_animation)
    {
        // Passes run only for enabled components, so this flag is what starts and stops the
        // animation.
        m_animation->SetEnabled(true);
    }
}

void Animator::OnDisable()
{
    // Not while the node is being torn down: the animation component goes with it anyway.
    if (m_animation && !IsPendingDestroy())
    {
        m_animation->SetEnabled(false);
    }
}

void Animator::OnDestroy()
{
    AnimationComponent* animation = m_animation.Get();
    // The controller is cleared only if it is still the one made here, so one that other code has
    // since put on the component stays in place.
    if (animation != nullptr && m_runtime && animation->Controller() == m_runtime.get())
    {
        animation->SetController(nullptr);
    }
    m_runtime.reset();
}

// Also the way to remove a controller: a null asset leaves no runtime, and passing that null on
// makes the component destroy its private graph.
void Animator::SetControllerAsset(std::shared_ptr<const AnimatorControllerAsset> a_asset)
{
    m_controller = std::move(a_asset);
    // A new runtime is built even for the same asset, so parameter values and current states are
    // not carried over.
    m_runtime = m_controller ? std::make_shared<StateMachineController>(m_controller, GetNode().Name()) : nullptr;
    if (m_runtime)
    {
        // Owner and skeleton are set before the component receives the runtime, so no pass
        // evaluates it half set up. The skeleton is the one the component holds at this moment.
        m_runtime->SetOwnerNode(&GetNode());
        if (m_animation)
        {
            m_runtime->SetSkeleton(m_animation->GetSkeleton());
        }
    }
    if (m_animation)
    {
        m_animation->SetController(m_runtime);
    }
}

// Guards the forwarders below. A true result means m_runtime may be dereferenced; a false one has
// already logged the operation's name.
bool Animator::Ready(const char* a_operation) const
{
    if (m_runtime)
    {
        return true;
    }
    Log::Warning(Str("Animator '", GetNode().Name(), "': ", a_operation, ": no controller"));
    return false;
}

void Animator::SetUpdateMode(EAnimatorUpdateMode a_mode)
{
    // The setting lives on the AnimationComponent, so without that component the call is dropped.
    if (m_animation)
    {
        m_animation->SetUpdateMode(a_mode);
    }
}

void Animator::SetApplyRootMotion(bool a_apply)
{
    if (m_animation)
    {
        m_animation->SetApplyRootMotion(a_apply);
    }
}

bool Animator::ApplyRootMotion() const
{
    // False without an AnimationComponent, and OnRootMotion relies on that before it calls
    // MoveByRootMotion.
    return m_animation && m_animation->ApplyRootMotion();
}

Vec3 Animator::DeltaPosition() const
{
    return m_animation ? m_animation->RootDeltaPosition() : Vec3::Zero();
}

Quat Animator::DeltaRotation() const
{
    return m_animation ? m_animation->RootDeltaRotation() : Quat::Identity();
}

// ---- forwarders --------------------------------------------------------------------------------

void Animator::SetFloat(std::string_view a_name, float a_value)
{
    if (Ready("SetFloat"))
    {
        m_runtime->SetFloat(a_name, a_value);
    }
}

void Animator::SetFloat(std::string_view a_name, float a_value, float a_dampTime, float a_deltaTime)
{
    if (Ready("SetFloat"))
    {
        m_runtime->SetFloat(a_name, a_value, a_dampTime, a_deltaTime);
    }
}

float Animator::GetFloat(std::string_view a_name) const
{
    // Without a controller the result is 0, the same as for a parameter that holds 0; only the
    // warning tells them apart.
    return Ready("GetFloat") ? m_runtime->GetFloat(a_name) : 0.0f;
}

void Animator::SetInteger(std::string_view a_name, std::int32_t a_value)
{
    if (Ready("SetInteger"))
    {
        m_runtime->SetInteger(a_name, a_value);
    }
}

std::int32_t Animator::GetInteger(std::string_view a_name) const
{
    return Ready("GetInteger") ? m_runtime->GetInteger(a_name) : 0;
}

void Animator::SetBool(std::string_view a_name, bool a_value)
{
    if (Ready("SetBool"))
    {
        m_runtime->SetBool(a_name, a_value);
    }
}

bool Animator::GetBool(std::string_view a_name) const
{
    return Ready("GetBool") && m_runtime->GetBool(a_name);
}

void Animator::SetTrigger(std::string_view a_name)
{
    if (Ready("SetTrigger"))
    {
        m_runtime->SetTrigger(a_name);
    }
}

void Animator::ResetTrigger(std::string_view a_name)
{
    if (Ready("ResetTrigger"))
    {
        m_runtime->ResetTrigger(a_name);
    }
}

void Animator::Play(std::string_view a_state, int a_layer, float a_normalizedTime)
{
    if (Ready("Play"))
    {
        m_runtime->Play(a_state, a_layer, a_normalizedTime);
    }
}

void Animator::CrossFade(std::string_view a_state, float a_normalizedDuration, int a_layer, float a_normalizedOffset)
{
    if (Ready("CrossFade"))
    {
        m_runtime->CrossFade(a_state, a_normalizedDuration, a_layer, a_normalizedOffset);
    }
}

void Animator::CrossFadeInFixedTime(std::string_view a_state, float a_seconds, int a_layer, float a_normalizedOffset)
{
    if (Ready("CrossFadeInFixedTime"))
    {
        m_runtime->CrossFadeInFixedTime(a_state, a_seconds, a_layer, a_normalizedOffset);
    }
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int a_layer) const
{
    return Ready("GetCurrentAnimatorStateInfo") ? m_runtime->GetCurrentStateInfo(a_layer) : AnimatorStateInfo{};
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int a_layer) const
{
    return Ready("GetNextAnimatorStateInfo") ? m_runtime->GetNextStateInfo(a_layer) : AnimatorStateInfo{};
}

bool Animator::IsInTransition(int a_layer) const
{
    return Ready("IsInTransition") && m_runtime->IsInTransition(a_layer);
}

int Animator::GetLayerIndex(std::string_view a_name) const
{
    // The fallback is -1 and not 0, because 0 is a real layer and the default of the state
    // queries.
    return Ready("GetLayerIndex") ? m_runtime->LayerIndex(a_name) : -1;
}

void Animator::SetLayerWeight(int a_layer, float a_weight)
{
    if (Ready("SetLayerWeight"))
    {
        m_runtime->SetLayerWeight(a_layer, a_weight);
    }
}

void Animator::MatchTarget(const Vec3& a_position, const Quat& a_rotation, EBodyPart a_part,
                           const MatchTargetWeights& a_weights, float a_start, float a_end)
{
    if (Ready("MatchTarget"))
    {
        m_runtime->MatchTarget(a_position, a_rotation, a_part, a_weights, a_start, a_end);
    }
}

void Animator::InterruptMatchTarget()
{
    if (Ready("InterruptMatchTarget"))
    {
        m_runtime->InterruptMatchTarget();
    }
}

bool Animator::IsMatchingTarget() const
{
    // Skips Ready, so asking without a controller gives false and logs no warning.
    return m_runtime && m_runtime->IsMatchingTarget();
}

// ---- after the pass ----------------------------------------------------------------------------

bool Animator::AnotherHandlerTakesRootMotion() const
{
    // This component has to be skipped: HandlesRootMotion calls this function, so asking itself
    // would recurse without end. Disabled components and those about to be destroyed cannot claim
    // the motion.
    for (const auto& component : GetNode().Components())
    {
        if (component.get() == this || !component->IsEnabled() || component->IsPendingDestroy())
        {
            continue;
        }
        const auto* handler = dynamic_cast<const IRootMotionHandler*>(component.get());
        if (handler != nullptr && handler->HandlesRootMotion())
        {
            return true;
        }
    }
    return false;
}

bool Animator::HandlesRootMotion() const
{
    // The answer does not depend on the apply-root-motion flag. Returning true stops
    // AnimationComponent::DeliverRootMotion from moving the node after OnRootMotion has done so.
    return m_runtime != nullptr && !AnotherHandlerTakesRootMotion();
}

void Animator::OnRootMotion()
{
    if (!m_runtime)
    {
        return;
    }
    // Events go out whether or not root motion is applied. They come first, so the tests below see
    // any change a receiver makes to the flag or to the other handlers.
    DispatchEvents();
    if (ApplyRootMotion() && !AnotherHandlerTakesRootMotion())
    {
        MoveByRootMotion();
    }
}

void Animator::DispatchEvents()
{
    Node& node = GetNode();
    // A receiver may replace the controller; the events stay valid until this loop is done.
    const std::shared_ptr<StateMachineController> runtime = m_runtime;
    // Relies on m_runtime being set, which OnRootMotion has checked. The local copy keeps this
    // list alive even if a receiver calls SetControllerAsset.
    for (const FiredAnimationEvent& fired : runtime->FiredEvents())
    {
        const ClipEvent& e = *fired.event;
        // Stays at its default when the event carries none of the three types tested. An event
        // with the integer 3 fails the string and float tests and arrives as int 3.
        OperationArgument argument;
        if (const auto* s = std::get_if<std::string>(&e.argument))
        {
            argument = *s;
        }
        else if (const auto* f = std::get_if<float>(&e.argument))
        {
            argument = *f;
        }
        else if (const auto* i = std::get_if<std::int32_t>(&e.argument))
        {
            argument = static_cast<int>(*i);
        }
        // The result is zero when no component on the node took the operation. The warning names
        // the clip so that the event can be found.
        if (node.CallOperation(e.operation, argument) == 0)
        {
            Log::Warning(Str("Animator '", node.Name(), "': animation event '", e.operation, "' of clip '",
                             fired.clip->Name(), "' has no receiver"));
        }
    }
}

// Uses m_animation without a test, because OnRootMotion calls this only when ApplyRootMotion is
// true, which requires the component.
void Animator::MoveByRootMotion()
{
    Node& node = GetNode();
    const Vec3 delta = m_animation->RootDeltaPosition();
    const Quat rotation = m_animation->RootRotation();
    auto* capsule = GetComponent<CapsuleController>();
    if (capsule != nullptr && capsule->IsEnabled())
    {
        // The capsule decides how much of the delta is possible, so only the rotation is set
        // afterwards. Writing position plus delta here would push the node through whatever
        // stopped the capsule.
        capsule->Move(delta);
        node.SetRotation(rotation);
        return;
    }
    // With no capsule, or a disabled one, the full delta is applied without collision. The delta
    // is added to the current position, while the rotation is already the final one and must not
    // be multiplied in again.
    node.SetPositionAndRotation(node.Position() + delta, rotation);
}

}  // namespace engine
