/*
 * Runs a layered animation state machine: parameters pick and weight clips, and each pass yields
 * events, root motion and a pose. PrepareFrame advances every layer, gathers events and motion
 * over the interval just played, refreshes curve-driven parameters, finishes fades, starts
 * transitions, then corrects the motion towards a match target. Evaluate comes after it, handing
 * out the stored motion and sampling poses at the times it left. A layer holds its playing states
 * in slots; during a fade the last slot is the destination and current marks the source.
 */
#include "engine/animation/StateMachineController.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/BlendTreeWeights.h"
#include "engine/animation/BodyMask.h"
#include "engine/animation/Clip.h"
#include "engine/animation/ClipMirror.h"
#include "engine/animation/Skeleton.h"
#include "engine/animation/detail/PoseBlend.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/scene/Node.h"

namespace engine
{

namespace
{

const char* TypeName(EAnimatorParameterType a_type)
{
    switch (a_type)
    {
        case EAnimatorParameterType::Float:
            return "a float";
        case EAnimatorParameterType::Int:
            return "an int";
        case EAnimatorParameterType::Bool:
            return "a bool";
        case EAnimatorParameterType::Trigger:
            return "a trigger";
    }
    return "unknown";
}

// Mirroring reflects the character across its own left-right (x = 0) plane.
Vec3 MirrorVector(const Vec3& a_v)
{
    return {-a_v.x, a_v.y, a_v.z};
}

// A reflection in x = 0 keeps turns about x and reverses turns about y and z, so a yaw of 30
// degrees becomes -30.
Quat MirrorRotation(const Quat& a_q)
{
    return {a_q.x, -a_q.y, -a_q.z, a_q.w};
}

Transform MirrorTransform(const Transform& a_t)
{
    return {MirrorVector(a_t.translation), MirrorRotation(a_t.rotation), a_t.scale};
}

// Only hands and feet come in pairs; the other parts lie on the mirror plane's side of the list
// and map to themselves.
EBodyPart MirrorPart(EBodyPart a_part)
{
    switch (a_part)
    {
        case EBodyPart::LeftHand:
            return EBodyPart::RightHand;
        case EBodyPart::RightHand:
            return EBodyPart::LeftHand;
        case EBodyPart::LeftFoot:
            return EBodyPart::RightFoot;
        case EBodyPart::RightFoot:
            return EBodyPart::LeftFoot;
        default:
            return a_part;
    }
}

// One step of a critically damped spring towards a_target, solved exactly for the step, so the
// result does not depend on how the time is cut into frames.
void CriticallyDampedStep(float& a_value, float& a_velocity, float a_target, float a_dampTime, float a_dt)
{
    // a_dampTime must be above zero; SetFloat checks that. From 0 at rest towards 1 with
    // a_dampTime 0.2 and a_dt 0.1: omega is 10, y0 -1, c2 -10 and decay about 0.368, so the value
    // becomes 1 - 2 * 0.368 = 0.264 and the velocity about 3.68.
    const float omega = 2.0f / a_dampTime;
    const float y0 = a_value - a_target;
    const float c2 = a_velocity + omega * y0;
    const float decay = std::exp(-omega * a_dt);
    a_value = a_target + (y0 + c2 * a_dt) * decay;
    // Uses the velocity from before the step, which is why c2 is computed up front and a_velocity
    // is overwritten last.
    a_velocity = (a_velocity - omega * c2 * a_dt) * decay;
}

}  // namespace

StateMachineController::StateMachineController(std::shared_ptr<const AnimatorControllerAsset> a_asset,
                                               std::string a_ownerName)
    : m_asset(std::move(a_asset)), m_owner(std::move(a_ownerName))
{
    const auto& params = m_asset->Parameters();
    m_values.resize(params.size());
    for (std::size_t i = 0; i < params.size(); ++i)
    {
        m_values[i].f = params[i].defaultFloat;
        m_values[i].i = params[i].defaultInt;
        m_values[i].b = params[i].defaultBool;
        if (params[i].curveDriven)
        {
            m_curveParameters.push_back(static_cast<int>(i));
        }
    }
    // The largest blend tree of the whole asset sets the stride of the weight array and the size
    // of the scratch buffers, so UpdateBlend can fill them in a pass without allocating.
    for (const LayerDef& layer : m_asset->Layers())
    {
        for (const StateDef& state : layer.states)
        {
            m_maxChildren = std::max(m_maxChildren, static_cast<int>(state.motion.children.size()));
        }
    }
    // Indexed by parameter id, not by position in m_curveParameters, hence the full parameter
    // count.
    m_curveSum.resize(params.size());
    m_curveSeen.resize(params.size());
    m_scratch.resize(static_cast<std::size_t>(m_maxChildren));
    m_scratch2D.resize(static_cast<std::size_t>(m_maxChildren));
    m_layers.resize(m_asset->Layers().size());
    m_clipWeights.resize(m_layers.size() * k_maxPlaying * static_cast<std::size_t>(m_maxChildren));
    m_events.reserve(32);
    for (std::size_t l = 0; l < m_layers.size(); ++l)
    {
        // The base layer is pinned to full weight whatever the asset says; SetLayerWeight leaves
        // it alone as well.
        m_layers[l].weight = l == 0 ? 1.0f : m_asset->Layers()[l].weight;
        // JumpTo computes blend weights at once, so the parameter values, scratch buffers and
        // weight array have to be in place by now.
        JumpTo(static_cast<int>(l), m_asset->Layers()[l].entry, 0.0f);
    }
    // Gives curve-driven parameters the values of the entry states, so that reads before the first
    // pass do not see the defaults.
    UpdateCurves();
}

StateMachineController::~StateMachineController() = default;

void StateMachineController::SetOwnerNode(Node* a_node)
{
    // Target matching reads this node's position and rotation. If the handle yields no node, a
    // pending match is dropped in the next pass.
    m_node = Handle<Node>(a_node);
}

// ---- parameters --------------------------------------------------------------------------------

int StateMachineController::FindParameter(std::string_view a_name, EAnimatorParameterType a_type,
                                          const char* a_operation) const
{
    // An unknown name and a type mismatch both warn and give -1; getters then return zero or false
    // and setters do nothing. Whether a curve drives the parameter is not looked at here: the
    // float setters reach that test in CheckWritable through the id overload.
    const int id = m_asset->FindParameter(a_name);
    if (id < 0)
    {
        Log::Warning(Str("Animator '", m_owner, "': ", a_operation, ": no parameter '", a_name, "'"));
        return -1;
    }
    const EAnimatorParameterType type = m_asset->Parameters()[static_cast<std::size_t>(id)].type;
    if (type != a_type)
    {
        Log::Warning(Str("Animator '", m_owner, "': ", a_operation, ": parameter '", a_name, "' is ", TypeName(type),
                         ", not ", TypeName(a_type)));
        return -1;
    }
    return id;
}

bool StateMachineController::CheckWritable(int a_id, EAnimatorParameterType a_type, const char* a_operation) const
{
    // The range test comes first because the id indexes the definitions right after it.
    if (a_id < 0 || a_id >= static_cast<int>(m_values.size()))
    {
        Log::Warning(Str("Animator '", m_owner, "': ", a_operation, ": no parameter id ", a_id));
        return false;
    }
    const ParameterDef& def = m_asset->Parameters()[static_cast<std::size_t>(a_id)];
    if (def.type != a_type)
    {
        Log::Warning(Str("Animator '", m_owner, "': ", a_operation, ": parameter '", def.name, "' is ",
                         TypeName(def.type), ", not ", TypeName(a_type)));
        return false;
    }
    // UpdateCurves rewrites such a parameter in each pass, so a value set from outside would not
    // last.
    if (def.curveDriven)
    {
        Log::Warning(Str("Animator '", m_owner, "': ", a_operation, ": parameter '", def.name,
                         "' is driven by a clip curve"));
        return false;
    }
    return true;
}

int StateMachineController::ParameterId(std::string_view a_name) const
{
    // Only the name is checked, since no type is known yet; the setters that take an id check the
    // type when they are called.
    const int id = m_asset->FindParameter(a_name);
    if (id < 0)
    {
        Log::Warning(Str("Animator '", m_owner, "': no parameter '", a_name, "'"));
    }
    return id;
}

void StateMachineController::SetFloat(std::string_view a_name, float a_value)
{
    const int id = FindParameter(a_name, EAnimatorParameterType::Float, "SetFloat");
    if (id >= 0)
    {
        SetFloat(id, a_value);
    }
}

void StateMachineController::SetFloat(std::string_view a_name, float a_value, float a_dampTime, float a_deltaTime)
{
    const int id = FindParameter(a_name, EAnimatorParameterType::Float, "SetFloat");
    if (id >= 0)
    {
        SetFloat(id, a_value, a_dampTime, a_deltaTime);
    }
}

void StateMachineController::SetFloat(int a_id, float a_value, float a_dampTime, float a_deltaTime)
{
    if (!CheckWritable(a_id, EAnimatorParameterType::Float, "SetFloat"))
    {
        return;
    }
    ParameterValue& v = m_values[static_cast<std::size_t>(a_id)];
    // Written as a negated comparison so that a NaN damp time also sets the value directly. A
    // target that is not finite skips the spring too, because y0 would carry it into the stored
    // velocity; clearing the velocity lets a later damped call start from rest.
    if (!(a_dampTime > 0.0f) || !std::isfinite(a_value))
    {
        v.f = a_value;
        v.velocity = 0.0f;
        return;
    }
    // A negative step counts as zero, which leaves both value and velocity where they were.
    CriticallyDampedStep(v.f, v.velocity, a_value, a_dampTime, std::max(a_deltaTime, 0.0f));
}

float StateMachineController::GetFloat(std::string_view a_name) const
{
    const int id = FindParameter(a_name, EAnimatorParameterType::Float, "GetFloat");
    return id >= 0 ? m_values[static_cast<std::size_t>(id)].f : 0.0f;
}

float StateMachineController::GetFloat(int a_id) const
{
    // An id out of range reads as 0 without a warning, and the type is not compared.
    return a_id >= 0 && a_id < static_cast<int>(m_values.size()) ? m_values[static_cast<std::size_t>(a_id)].f : 0.0f;
}

void StateMachineController::SetInteger(std::string_view a_name, std::int32_t a_value)
{
    const int id = FindParameter(a_name, EAnimatorParameterType::Int, "SetInteger");
    if (id >= 0)
    {
        m_values[static_cast<std::size_t>(id)].i = a_value;
    }
}

std::int32_t StateMachineController::GetInteger(std::string_view a_name) const
{
    const int id = FindParameter(a_name, EAnimatorParameterType::Int, "GetInteger");
    return id >= 0 ? m_values[static_cast<std::size_t>(id)].i : 0;
}

void StateMachineController::SetBool(std::string_view a_name, bool a_value)
{
    const int id = FindParameter(a_name, EAnimatorParameterType::Bool, "SetBool");
    if (id >= 0)
    {
        m_values[static_cast<std::size_t>(id)].b = a_value;
    }
}

void StateMachineController::SetBool(int a_id, bool a_value)
{
    if (CheckWritable(a_id, EAnimatorParameterType::Bool, "SetBool"))
    {
        m_values[static_cast<std::size_t>(a_id)].b = a_value;
    }
}

bool StateMachineController::GetBool(std::string_view a_name) const
{
    const int id = FindParameter(a_name, EAnimatorParameterType::Bool, "GetBool");
    return id >= 0 && m_values[static_cast<std::size_t>(id)].b;
}

bool StateMachineController::GetBool(int a_id) const
{
    return a_id >= 0 && a_id < static_cast<int>(m_values.size()) && m_values[static_cast<std::size_t>(a_id)].b;
}

void StateMachineController::SetTrigger(std::string_view a_name)
{
    const int id = FindParameter(a_name, EAnimatorParameterType::Trigger, "SetTrigger");
    if (id >= 0)
    {
        // The trigger stays set across passes until ResetTrigger clears it or StartTransition
        // takes a transition that has it among its conditions.
        m_values[static_cast<std::size_t>(id)].b = true;
    }
}

void StateMachineController::ResetTrigger(std::string_view a_name)
{
    const int id = FindParameter(a_name, EAnimatorParameterType::Trigger, "ResetTrigger");
    if (id >= 0)
    {
        m_values[static_cast<std::size_t>(id)].b = false;
    }
}

bool StateMachineController::IsTriggerSet(std::string_view a_name) const
{
    const int id = FindParameter(a_name, EAnimatorParameterType::Trigger, "IsTriggerSet");
    return id >= 0 && m_values[static_cast<std::size_t>(id)].b;
}

// ---- layers and states -------------------------------------------------------------------------

int StateMachineController::LayerIndex(std::string_view a_name) const
{
    const int layer = m_asset->FindLayer(a_name);
    if (layer < 0)
    {
        Log::Warning(Str("Animator '", m_owner, "': no layer '", a_name, "'"));
    }
    return layer;
}

float StateMachineController::LayerWeight(int a_layer) const
{
    return a_layer >= 0 && a_layer < LayerCount() ? m_layers[static_cast<std::size_t>(a_layer)].weight : 0.0f;
}

void StateMachineController::SetLayerWeight(int a_layer, float a_weight)
{
    if (a_layer < 0 || a_layer >= LayerCount())
    {
        Log::Warning(Str("Animator '", m_owner, "': SetLayerWeight: no layer ", a_layer));
        return;
    }
    // A request for layer 0 is ignored without a warning, as the base layer stays at full weight.
    if (a_layer > 0)
    {
        // Clamp01 alone is not relied on for NaN or infinity: both silence the layer with weight
        // 0.
        m_layers[static_cast<std::size_t>(a_layer)].weight = Clamp01(std::isfinite(a_weight) ? a_weight : 0.0f);
    }
}

int StateMachineController::ResolveLayerForState(std::string_view a_state, int a_layer, int& a_stateIndex,
                                                 const char* a_operation) const
{
    // -1 is a valid request meaning any layer; lower values and indices past the end are refused.
    if (a_layer >= LayerCount() || a_layer < -1)
    {
        Log::Warning(Str("Animator '", m_owner, "': ", a_operation, ": no layer ", a_layer));
        return -1;
    }
    // With 3 layers, a_layer -1 tries 0, 1 and 2 and stops at the first that has the state;
    // a_layer 2 tries only 2.
    for (int l = a_layer < 0 ? 0 : a_layer; l < (a_layer < 0 ? LayerCount() : a_layer + 1); ++l)
    {
        a_stateIndex = m_asset->FindState(l, a_state);
        if (a_stateIndex >= 0)
        {
            return l;
        }
    }
    Log::Warning(Str("Animator '", m_owner, "': ", a_operation, ": no state '", a_state, "'",
                     a_layer < 0 ? std::string() : Str(" in layer '", m_asset->Layers()[static_cast<std::size_t>(a_layer)].name, "'")));
    return -1;
}

void StateMachineController::Play(std::string_view a_state, int a_layer, float a_normalizedTime)
{
    int state = -1;
    const int layer = ResolveLayerForState(a_state, a_layer, state, "Play");
    if (layer < 0)
    {
        return;
    }
    const LayerState& ls = m_layers[static_cast<std::size_t>(layer)];
    // NaN is the request to play without restarting: if the state is already the current one or
    // the destination of a running fade, nothing changes. Otherwise it starts from 0.
    if (std::isnan(a_normalizedTime))
    {
        const bool current = ls.playing[static_cast<std::size_t>(ls.current)].state == state;
        const bool next = ls.fading && ls.playing[static_cast<std::size_t>(ls.count - 1)].state == state;
        if (current || next)
        {
            return;
        }
        a_normalizedTime = 0.0f;
    }
    // Any finite time forces a jump, even into the state already playing, and drops a fade in
    // progress.
    JumpTo(layer, state, std::isfinite(a_normalizedTime) ? a_normalizedTime : 0.0f);
}

void StateMachineController::CrossFade(std::string_view a_state, float a_normalizedDuration, int a_layer,
                                       float a_normalizedOffset)
{
    int state = -1;
    const int layer = ResolveLayerForState(a_state, a_layer, state, "CrossFade");
    if (layer >= 0)
    {
        const LayerState& ls = m_layers[static_cast<std::size_t>(layer)];
        const float length = ls.playing[static_cast<std::size_t>(ls.current)].length;
        // The duration is a fraction of the current state's length: 0.25 of a 2 second state fades
        // for 0.5 seconds. A state without length counts as one second. The null transition and
        // owner -1 mark a fade asked for by code, which CheckTransitions lets only any-state
        // transitions interrupt.
        StartFade(layer, state, a_normalizedDuration * (length > 0.0f ? length : 1.0f), a_normalizedOffset, nullptr, -1);
    }
}

void StateMachineController::CrossFadeInFixedTime(std::string_view a_state, float a_seconds, int a_layer,
                                                  float a_normalizedOffset)
{
    int state = -1;
    const int layer = ResolveLayerForState(a_state, a_layer, state, "CrossFadeInFixedTime");
    if (layer >= 0)
    {
        StartFade(layer, state, a_seconds, a_normalizedOffset, nullptr, -1);
    }
}

AnimatorStateInfo StateMachineController::GetCurrentStateInfo(int a_layer) const
{
    if (a_layer < 0 || a_layer >= LayerCount())
    {
        Log::Warning(Str("Animator '", m_owner, "': GetCurrentStateInfo: no layer ", a_layer));
        return {};
    }
    const LayerState& ls = m_layers[static_cast<std::size_t>(a_layer)];
    const Playing& p = ls.playing[static_cast<std::size_t>(ls.current)];
    const StateDef& s = StateOf(a_layer, ls.current);
    // The info points at the definition inside the asset and copies time and length, so the copied
    // numbers do not follow later passes.
    return {&s, p.time, p.length, StateSpeed(s), IsLooping(s)};
}

AnimatorStateInfo StateMachineController::GetNextStateInfo(int a_layer) const
{
    if (a_layer < 0 || a_layer >= LayerCount())
    {
        Log::Warning(Str("Animator '", m_owner, "': GetNextStateInfo: no layer ", a_layer));
        return {};
    }
    const LayerState& ls = m_layers[static_cast<std::size_t>(a_layer)];
    if (!ls.fading)
    {
        return {};
    }
    // StartFade appends the destination, so during a fade it is the last slot however many states
    // are fading out.
    const Playing& p = ls.playing[static_cast<std::size_t>(ls.count - 1)];
    const StateDef& s = StateOf(a_layer, ls.count - 1);
    return {&s, p.time, p.length, StateSpeed(s), IsLooping(s)};
}

bool StateMachineController::IsInTransition(int a_layer) const
{
    return a_layer >= 0 && a_layer < LayerCount() && m_layers[static_cast<std::size_t>(a_layer)].fading;
}

float StateMachineController::TransitionProgress(int a_layer) const
{
    if (!IsInTransition(a_layer))
    {
        return 0.0f;
    }
    const LayerState& ls = m_layers[static_cast<std::size_t>(a_layer)];
    return ls.fadeDuration > 0.0f ? Clamp01(ls.fadeElapsed / ls.fadeDuration) : 1.0f;
}

// ---- target matching ---------------------------------------------------------------------------

void StateMachineController::MatchTarget(const Vec3& a_position, const Quat& a_rotation, EBodyPart a_part,
                                         const MatchTargetWeights& a_weights, float a_start, float a_end)
{
    // The negated comparison also rejects NaN. Start and end are normalized times of the state,
    // compared unwrapped with its running time.
    if (!(a_end > a_start) || !std::isfinite(a_start) || !std::isfinite(a_end))
    {
        Log::Warning(Str("Animator '", m_owner, "': MatchTarget: the window ", a_start, "..", a_end, " is empty"));
        return;
    }
    const LayerState& base = m_layers[0];
    const int state = base.playing[static_cast<std::size_t>(base.current)].state;
    // Gameplay asks every frame: a clip without the track is reported once per state and part.
    if (m_match.warnedState != state || m_match.warnedPart != a_part)
    {
        m_match.warnedState = state;
        m_match.warnedPart = a_part;
        const MotionDef& motion = StateOf(0, base.current).motion;
        // For a blend tree only the first child's clip is examined for the warning; BodyPartAt
        // later decides for each clip on its own.
        const int clip = motion.clip >= 0 ? motion.clip : motion.children.front().clip;
        const Clip& c = *m_asset->Clips()[static_cast<std::size_t>(clip)];
        // A mirrored state shows the left hand from the clip's right-hand track, so the track to
        // look for is the opposite one.
        const EBodyPart part = StateOf(0, base.current).mirror ? MirrorPart(a_part) : a_part;
        if (a_part != EBodyPart::Root && !c.HasBodyPartTrack(part))
        {
            Log::Warning(Str("Animator '", m_owner, "': MatchTarget: clip '", c.Name(), "' has no ",
                             BodyPartName(part), " track; its root is matched instead"));
        }
    }
    m_match.active = true;
    // Ties the request to the state that is current on the base layer now. ApplyTargetMatch
    // cancels it once another state becomes current.
    m_match.state = state;
    m_match.position = a_position;
    // The matching code uses the conjugate as the inverse, which holds only for unit quaternions.
    m_match.rotation = a_rotation.Normalized();
    m_match.part = a_part;
    m_match.weights = a_weights;
    m_match.start = a_start;
    m_match.end = a_end;
}

void StateMachineController::InterruptMatchTarget()
{
    m_match.active = false;
}

// ---- state helpers -----------------------------------------------------------------------------

const StateDef& StateMachineController::StateOf(int a_layer, int a_slot) const
{
    // Goes from slot to state index to definition. The reference leads into the asset, so it stays
    // good when StartFade shifts the slots.
    const LayerState& ls = m_layers[static_cast<std::size_t>(a_layer)];
    return m_asset->Layers()[static_cast<std::size_t>(a_layer)]
        .states[static_cast<std::size_t>(ls.playing[static_cast<std::size_t>(a_slot)].state)];
}

std::span<float> StateMachineController::ClipWeights(int a_layer, int a_slot)
{
    // Slots of a layer lie side by side, each m_maxChildren wide. If a layer had 4 slots and the
    // widest tree 3 children, layer 1 slot 2 would start at (1 * 4 + 2) * 3 = 18.
    const std::size_t offset =
        (static_cast<std::size_t>(a_layer) * k_maxPlaying + static_cast<std::size_t>(a_slot)) *
        static_cast<std::size_t>(m_maxChildren);
    return std::span<float>(m_clipWeights).subspan(offset, static_cast<std::size_t>(m_maxChildren));
}

std::span<const float> StateMachineController::ClipWeights(int a_layer, int a_slot) const
{
    // The cast only reuses the offset arithmetic; the caller still receives read-only weights.
    return const_cast<StateMachineController*>(this)->ClipWeights(a_layer, a_slot);
}

float StateMachineController::StateSpeed(const StateDef& a_state) const
{
    const float multiplier =
        a_state.speedParameter >= 0 ? m_values[static_cast<std::size_t>(a_state.speedParameter)].f : 1.0f;
    const float speed = a_state.speed * multiplier;
    // A negative speed is allowed and plays backwards. A product that is not finite freezes the
    // state, because adding it would ruin the running time for good.
    return std::isfinite(speed) ? speed : 0.0f;
}

bool StateMachineController::IsLooping(const StateDef& a_state) const
{
    const auto& clips = m_asset->Clips();
    if (a_state.motion.clip >= 0)
    {
        return clips[static_cast<std::size_t>(a_state.motion.clip)]->IsLooping();
    }
    // One looping child is enough to make the whole blend tree count as looping for exit times.
    return std::any_of(a_state.motion.children.begin(), a_state.motion.children.end(),
                       [&](const BlendChildDef& a_c) { return clips[static_cast<std::size_t>(a_c.clip)]->IsLooping(); });
}

float StateMachineController::ClipTime(const StateDef& a_state, int a_clip, float a_normalized) const
{
    // Each clip multiplies the shared normalized time by its own length, which keeps clips of
    // different lengths in phase. At 2.5 with cycleOffset 0.25, a 2 second clip is at 5.5 seconds;
    // whole cycles are kept, not wrapped away here.
    return (a_normalized + a_state.cycleOffset) * m_asset->Clips()[static_cast<std::size_t>(a_clip)]->Length();
}

template <class F>
void StateMachineController::ForEachClip(int a_layer, int a_slot, F&& a_visit) const
{
    const MotionDef& motion = StateOf(a_layer, a_slot).motion;
    const std::span<const float> weights = ClipWeights(a_layer, a_slot);
    // A state has either one clip, whose weight sits in entry 0, or a blend tree whose weights
    // follow the order of its children. Zero-weight clips are visited too; visitors skip them
    // where they need to.
    const std::size_t n = motion.clip >= 0 ? 1 : motion.children.size();
    for (std::size_t c = 0; c < n; ++c)
    {
        const int clip = motion.clip >= 0 ? motion.clip : motion.children[c].clip;
        a_visit(clip, *m_asset->Clips()[static_cast<std::size_t>(clip)], weights[c]);
    }
}

void StateMachineController::UpdateBlend(int a_layer, int a_slot)
{
    Playing& p = m_layers[static_cast<std::size_t>(a_layer)].playing[static_cast<std::size_t>(a_slot)];
    const StateDef& state = StateOf(a_layer, a_slot);
    const MotionDef& motion = state.motion;
    const std::span<float> weights = ClipWeights(a_layer, a_slot);
    const auto& clips = m_asset->Clips();
    // A single clip needs no parameters: full weight and the clip's own length.
    if (motion.clip >= 0)
    {
        weights[0] = 1.0f;
        p.length = clips[static_cast<std::size_t>(motion.clip)]->Length();
        return;
    }
    const std::size_t n = motion.children.size();
    const std::span<float> w = weights.first(n);
    if (motion.treeType == EBlendTreeType::Simple1D)
    {
        // The weight function takes its thresholds as one contiguous span, so they are copied out
        // of the child definitions first.
        for (std::size_t i = 0; i < n; ++i)
        {
            m_scratch[i] = motion.children[i].threshold;
        }
        BlendWeights1D(std::span<const float>(m_scratch).first(n),
                       m_values[static_cast<std::size_t>(motion.parameterX)].f, w);
    }
    else
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            m_scratch2D[i] = motion.children[i].position;
        }
        BlendWeights2D(std::span<const Vec2>(m_scratch2D).first(n),
                       {m_values[static_cast<std::size_t>(motion.parameterX)].f,
                        m_values[static_cast<std::size_t>(motion.parameterY)].f},
                       w);
    }
    float length = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
    {
        // The state's length is the weighted mean of the children's played lengths. A 1 second
        // clip at weight 0.25 and a 2 second clip at 0.75 with timeScale 2 give 0.25 + 0.75 * 2 /
        // 2 = 1 second. The division requires a timeScale other than zero.
        length += w[i] * clips[static_cast<std::size_t>(motion.children[i].clip)]->Length() / motion.children[i].timeScale;
    }
    p.length = length;
}

void StateMachineController::UpdateBlends(int a_layer)
{
    for (int slot = 0; slot < m_layers[static_cast<std::size_t>(a_layer)].count; ++slot)
    {
        UpdateBlend(a_layer, slot);
    }
}

void StateMachineController::UpdateWeights(LayerState& a_layer)
{
    if (!a_layer.fading)
    {
        a_layer.playing[0].weight = 1.0f;
        return;
    }
    const float f = a_layer.fadeDuration > 0.0f ? Clamp01(a_layer.fadeElapsed / a_layer.fadeDuration) : 1.0f;
    // The outgoing states shrink in proportion to the weights they had when the fade began.
    // Starting at 0.7 and 0.3 with f at 0.25, they get 0.525 and 0.225, and the destination's 0.25
    // brings the total to 1.
    for (int i = 0; i + 1 < a_layer.count; ++i)
    {
        Playing& p = a_layer.playing[static_cast<std::size_t>(i)];
        p.weight = p.startWeight * (1.0f - f);
    }
    a_layer.playing[static_cast<std::size_t>(a_layer.count - 1)].weight = f;
}

void StateMachineController::JumpTo(int a_layer, int a_state, float a_normalizedTime)
{
    LayerState& ls = m_layers[static_cast<std::size_t>(a_layer)];
    ls.count = 1;
    ls.current = 0;
    ls.fading = false;
    ls.transition = nullptr;
    ls.transitionOwner = -1;
    // Time and previous time start equal, so no motion or events are collected for the stretch
    // before the starting point. The length of 0 is a placeholder that UpdateBlend fills in next.
    ls.playing[0] = Playing{a_state, a_normalizedTime, a_normalizedTime, 1.0f, 1.0f, 0.0f};
    UpdateBlend(a_layer, 0);
}

void StateMachineController::StartFade(int a_layer, int a_state, float a_seconds, float a_offset,
                                       const TransitionDef* a_t, int a_owner)
{
    const float offset = std::isfinite(a_offset) ? a_offset : 0.0f;
    // A zero, negative or NaN duration is a cut: the layer drops everything else and no fade is
    // recorded.
    if (!(a_seconds > 0.0f))
    {
        JumpTo(a_layer, a_state, offset);
        return;
    }
    LayerState& ls = m_layers[static_cast<std::size_t>(a_layer)];
    // Freezes the present weights as the starting point of the new fade. An interrupted fade
    // therefore continues from the mix on screen instead of jumping to the weights of a finished
    // one.
    for (int i = 0; i < ls.count; ++i)
    {
        ls.playing[static_cast<std::size_t>(i)].startWeight = ls.playing[static_cast<std::size_t>(i)].weight;
    }
    if (ls.count == k_maxPlaying)
    {
        // Drop the faintest state (never the current one) and share its weight out.
        int drop = ls.current == 0 ? 1 : 0;
        for (int i = 0; i < ls.count; ++i)
        {
            if (i != ls.current && ls.playing[static_cast<std::size_t>(i)].startWeight <
                                       ls.playing[static_cast<std::size_t>(drop)].startWeight)
            {
                drop = i;
            }
        }
        // Closing the gap by shifting keeps the remaining states in order. Every per-state field
        // moves along, while the clip weights, stored by slot, are recomputed further down.
        for (int i = drop; i + 1 < ls.count; ++i)
        {
            ls.playing[static_cast<std::size_t>(i)] = ls.playing[static_cast<std::size_t>(i + 1)];
        }
        --ls.count;
        // The current index has to follow its state: with current at 2 and slot 0 dropped, the
        // same state is now in slot 1.
        if (ls.current > drop)
        {
            --ls.current;
        }
        float sum = 0.0f;
        for (int i = 0; i < ls.count; ++i)
        {
            sum += ls.playing[static_cast<std::size_t>(i)].startWeight;
        }
        // Dropping 0.2 from 0.5, 0.3 and 0.2 leaves 0.625 and 0.375. The test on sum avoids
        // dividing by zero when all remaining weights are 0.
        for (int i = 0; i < ls.count && sum > 0.0f; ++i)
        {
            ls.playing[static_cast<std::size_t>(i)].startWeight /= sum;
        }
    }
    // The destination enters at weight 0 in the last slot, the place where UpdateWeights,
    // GetNextStateInfo and CheckTransitions look for it.
    ls.playing[static_cast<std::size_t>(ls.count)] = Playing{a_state, offset, offset, 0.0f, 0.0f, 0.0f};
    ++ls.count;
    ls.fading = true;
    ls.fadeElapsed = 0.0f;
    ls.fadeDuration = a_seconds;
    // The transition pointer allows the interruption rules to be read while the fade runs; the
    // owner is the index of the state whose list holds it, or -1 for any-state transitions and
    // fades asked for by code.
    ls.transition = a_t;
    ls.transitionOwner = a_owner;
    // Runs after the slots have settled, because clip weights belong to slots and a dropped state
    // may have moved its neighbours. It also gives the new state its length.
    UpdateBlends(a_layer);
    UpdateWeights(ls);
}

void StateMachineController::FinishFade(LayerState& a_layer)
{
    a_layer.playing[0] = a_layer.playing[static_cast<std::size_t>(a_layer.count - 1)];
    a_layer.playing[0].weight = 1.0f;
    a_layer.playing[0].startWeight = 1.0f;
    a_layer.count = 1;
    a_layer.current = 0;
    a_layer.fading = false;
    a_layer.transition = nullptr;
    a_layer.transitionOwner = -1;
}

// ---- transitions -------------------------------------------------------------------------------

bool StateMachineController::ConditionsHold(const TransitionDef& a_t) const
{
    // All conditions have to hold, so one failure settles it. A transition with no conditions
    // passes and depends on its exit time alone.
    for (const ConditionDef& c : a_t.conditions)
    {
        const ParameterValue& v = m_values[static_cast<std::size_t>(c.parameter)];
        const EAnimatorParameterType type = m_asset->Parameters()[static_cast<std::size_t>(c.parameter)].type;
        const float number = type == EAnimatorParameterType::Int ? static_cast<float>(v.i) : v.f;
        bool holds = false;
        switch (c.mode)
        {
            case EConditionMode::If:
                holds = v.b;
                break;
            case EConditionMode::IfNot:
                holds = !v.b;
                break;
            case EConditionMode::Greater:
                holds = number > c.threshold;
                break;
            case EConditionMode::Less:
                holds = number < c.threshold;
                break;
            case EConditionMode::Equals:
                // Equality is tested on the integer value against the threshold rounded to the
                // nearest whole number, halves away from zero: 2.5 compares as 3.
                holds = v.i == static_cast<std::int32_t>(std::lround(c.threshold));
                break;
            case EConditionMode::NotEqual:
                holds = v.i != static_cast<std::int32_t>(std::lround(c.threshold));
                break;
        }
        if (!holds)
        {
            return false;
        }
    }
    return true;
}

bool StateMachineController::ExitTimeReached(const TransitionDef& a_t, const StateDef& a_source,
                                             const Playing& a_p) const
{
    if (!a_t.hasExitTime)
    {
        return true;
    }
    // Here the exit time is measured on the total running time, so 1.5 means one and a half cycles
    // after the start. Once reached it stays reached, and the transition can wait for its
    // conditions.
    if (a_t.exitTime >= 1.0f || !IsLooping(a_source))
    {
        return a_p.time >= a_t.exitTime;
    }
    // A loop leaves at the exit fraction of whichever cycle the pass crosses it in.
    const float k = std::floor(a_p.prevTime - a_t.exitTime) + 1.0f;
    // With exit time 0.75 and a pass from 1.70 to 1.80, k is 1 and 1.75 lies inside, so the exit
    // is reached. A pass starting exactly at 1.75 gets k = 2 and must wait for 2.75, so one
    // crossing does not count twice. Conditions that turn true between crossings wait for the next
    // one, and paused or backward passes do not qualify.
    return k + a_t.exitTime <= a_p.time && a_p.time > a_p.prevTime;
}

const TransitionDef* StateMachineController::FirstReady(std::span<const TransitionDef> a_list, int a_layer,
                                                        int a_sourceSlot, bool a_anyState, std::size_t a_limit) const
{
    const LayerState& ls = m_layers[static_cast<std::size_t>(a_layer)];
    const Playing& source = ls.playing[static_cast<std::size_t>(a_sourceSlot)];
    const StateDef& sourceState = StateOf(a_layer, a_sourceSlot);
    // The state an any-state transition would re-enter.
    const int target = ls.playing[static_cast<std::size_t>(ls.fading ? ls.count - 1 : ls.current)].state;
    // a_limit cuts the list short for ordered interruption; other callers pass the full size.
    const std::size_t n = std::min(a_limit, a_list.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        const TransitionDef& t = a_list[i];
        if (&t == ls.transition)
        {
            continue;  // the running transition does not interrupt itself
        }
        if (a_anyState && !t.canTransitionToSelf && t.destination == target)
        {
            continue;
        }
        // List order is priority: the first transition whose exit time and conditions both pass is
        // taken.
        if (ExitTimeReached(t, sourceState, source) && ConditionsHold(t))
        {
            return &t;
        }
    }
    return nullptr;
}

void StateMachineController::StartTransition(int a_layer, const TransitionDef& a_t, int a_owner, int a_sourceSlot)
{
    // Taking the transition uses up its triggers. Layers are checked in ascending order, so a
    // higher layer that waits for the same trigger no longer sees it in this pass.
    for (const ConditionDef& c : a_t.conditions)
    {
        if (m_asset->Parameters()[static_cast<std::size_t>(c.parameter)].type == EAnimatorParameterType::Trigger)
        {
            m_values[static_cast<std::size_t>(c.parameter)].b = false;
        }
    }
    LayerState& ls = m_layers[static_cast<std::size_t>(a_layer)];
    // Read before StartFade, which may shift or replace the slots. A relative duration of 0.5 on a
    // 3 second source gives 1.5 seconds.
    const float length = ls.playing[static_cast<std::size_t>(a_sourceSlot)].length;
    const float seconds = a_t.fixedDuration ? a_t.duration : a_t.duration * (length > 0.0f ? length : 1.0f);
    // Has to be set before StartFade, which never drops the current state. When the destination's
    // list interrupts a fade, this makes that destination the new source.
    ls.current = a_sourceSlot;
    StartFade(a_layer, a_t.destination, seconds, a_t.offset, &a_t, a_owner);
}

void StateMachineController::CheckTransitions(int a_layer)
{
    const LayerDef& def = m_asset->Layers()[static_cast<std::size_t>(a_layer)];
    LayerState& ls = m_layers[static_cast<std::size_t>(a_layer)];
    // Any-state transitions go first and may interrupt any fade, whatever its interruption
    // setting. Their exit time is measured on the current slot. Each path below starts at most one
    // transition, so a layer changes state no more than once in this call.
    if (const TransitionDef* t = FirstReady(def.anyState, a_layer, ls.current, true, def.anyState.size()))
    {
        StartTransition(a_layer, *t, -1, ls.current);
        return;
    }
    if (!ls.fading)
    {
        const StateDef& state = StateOf(a_layer, ls.current);
        if (const TransitionDef* t = FirstReady(state.transitions, a_layer, ls.current, false, state.transitions.size()))
        {
            StartTransition(a_layer, *t, ls.playing[static_cast<std::size_t>(ls.current)].state, ls.current);
        }
        return;
    }
    if (ls.transition == nullptr)
    {
        return;  // a cross-fade asked for by code runs to its end
    }
    const int destination = ls.count - 1;
    const auto fromSource = [&]() -> bool
    {
        const int slot = ls.current;
        const auto& list = StateOf(a_layer, slot).transitions;
        std::size_t limit = list.size();
        // Ordered interruption admits only transitions listed before the running one: if that is
        // at index 2, entries 0 and 1 are tried. The owner test also makes the pointer subtraction
        // valid, since it ensures that the running transition belongs to this very list.
        if (ls.transition->orderedInterruption && ls.transitionOwner == ls.playing[static_cast<std::size_t>(slot)].state)
        {
            limit = static_cast<std::size_t>(ls.transition - list.data());
        }
        if (const TransitionDef* t = FirstReady(list, a_layer, slot, false, limit))
        {
            StartTransition(a_layer, *t, ls.playing[static_cast<std::size_t>(slot)].state, slot);
            return true;
        }
        return false;
    };
    const auto fromDestination = [&]() -> bool
    {
        const auto& list = StateOf(a_layer, destination).transitions;
        if (const TransitionDef* t = FirstReady(list, a_layer, destination, false, list.size()))
        {
            StartTransition(a_layer, *t, ls.playing[static_cast<std::size_t>(destination)].state, destination);
            return true;
        }
        return false;
    };
    switch (ls.transition->interruption)
    {
        case EInterruptionSource::None:
            break;
        case EInterruptionSource::Source:
            fromSource();
            break;
        case EInterruptionSource::Destination:
            fromDestination();
            break;
        case EInterruptionSource::SourceThenDestination:
            // The second source is tried only if the first started nothing; after a start, the
            // slots and the running transition are no longer those the lambdas were set up for.
            if (!fromSource())
            {
                fromDestination();
            }
            break;
        case EInterruptionSource::DestinationThenSource:
            if (!fromDestination())
            {
                fromSource();
            }
            break;
    }
}

// ---- the pass ----------------------------------------------------------------------------------

void StateMachineController::AdvanceLayer(int a_layer, float a_dt)
{
    LayerState& ls = m_layers[static_cast<std::size_t>(a_layer)];
    for (int slot = 0; slot < ls.count; ++slot)
    {
        // Parameters may have changed since the last pass, and with them the blended length that
        // the step below divides by.
        UpdateBlend(a_layer, slot);
        Playing& p = ls.playing[static_cast<std::size_t>(slot)];
        // A state of no length advances as if it lasted a second, so its exit times still come.
        const float length = p.length > 0.0f ? p.length : 1.0f;
        // The span from prevTime to time is what this pass played. Events, root motion, exit times
        // and target matching all work on it, so it must be updated exactly once a pass.
        p.prevTime = p.time;
        // Time is counted in cycles: 0.02 seconds at speed 1.5 on a 0.6 second state adds 0.05.
        p.time += a_dt * StateSpeed(StateOf(a_layer, slot)) / length;
    }
    if (ls.fading)
    {
        // The fade runs on the pass's own step, not on the speed of either state, so a frozen
        // state can still be faded out.
        ls.fadeElapsed += a_dt;
    }
    UpdateWeights(ls);
}

RootMotionDelta StateMachineController::CollectLayer(int a_layer)
{
    const LayerState& ls = m_layers[static_cast<std::size_t>(a_layer)];
    Vec3 position = Vec3::Zero();
    // All zeros, not identity: this is an accumulator for weighted rotations, and an identity
    // start would pull the result towards no turn.
    Quat rotation{0.0f, 0.0f, 0.0f, 0.0f};
    for (int slot = 0; slot < ls.count; ++slot)
    {
        const Playing& p = ls.playing[static_cast<std::size_t>(slot)];
        const StateDef& state = StateOf(a_layer, slot);
        ForEachClip(a_layer, slot,
                    [&](int a_index, const Clip& a_clip, float a_blend)
                    {
                        // A child the blend tree gives no weight is not playing, so it contributes
                        // neither events nor motion.
                        if (!(a_blend > 0.0f))
                        {
                            return;
                        }
                        const float from = ClipTime(state, a_index, p.prevTime);
                        const float to = ClipTime(state, a_index, p.time);
                        const float w = p.weight * a_blend;
                        // Events fire for every state still playing, whatever its weight: a
                        // cross-fade's source and destination both keep their events.
                        const auto fire = [&](const ClipEvent& a_event)
                        { m_events.push_back({&a_event, &a_clip, a_layer, w}); };
                        // Backward play gives a falling interval; swapping the ends hands
                        // ForEachEvent an ascending one, so events also fire in reverse.
                        if (to >= from)
                        {
                            a_clip.ForEachEvent(from, to, fire);
                        }
                        else
                        {
                            a_clip.ForEachEvent(to, from, fire);
                        }
                        // Tested after the events, because a state at weight 0, such as a source
                        // whose fade has just run out, still reports them but adds no motion.
                        if (!(w > 0.0f))
                        {
                            return;
                        }
                        RootMotionDelta motion = a_clip.RootMotion(from, to);
                        if (state.mirror)
                        {
                            motion = {MirrorVector(motion.deltaPosition), MirrorRotation(motion.deltaRotation)};
                        }
                        position += motion.deltaPosition * w;
                        detail::AddScaled(rotation, motion.deltaRotation, w);
                    });
    }
    // If nothing had weight, the translation is zero and the rotation falls back to identity,
    // which is no motion.
    return {position, detail::NormalizedOrIdentity(rotation)};
}

void StateMachineController::UpdateCurves()
{
    if (m_curveParameters.empty())
    {
        return;
    }
    const auto& bindings = m_asset->CurveBindings();
    for (int l = 0; l < LayerCount(); ++l)
    {
        const LayerState& ls = m_layers[static_cast<std::size_t>(l)];
        // Sums are kept per layer, so they restart before each layer is gathered.
        for (const int param : m_curveParameters)
        {
            m_curveSum[static_cast<std::size_t>(param)] = 0.0f;
            m_curveSeen[static_cast<std::size_t>(param)] = 0;
        }
        for (int slot = 0; slot < ls.count; ++slot)
        {
            const Playing& p = ls.playing[static_cast<std::size_t>(slot)];
            const StateDef& state = StateOf(l, slot);
            ForEachClip(l, slot,
                        [&](int a_index, const Clip& a_clip, float a_blend)
                        {
                            const float w = p.weight * a_blend;
                            const float time = ClipTime(state, a_index, p.time);
                            for (const ClipCurveBinding& b : bindings[static_cast<std::size_t>(a_index)])
                            {
                                // Marked even at zero weight: the layer then has a say on this
                                // parameter with a sum of 0, whereas a parameter no clip of the
                                // layer binds keeps the value from the layers below.
                                m_curveSeen[static_cast<std::size_t>(b.parameter)] = 1;
                                if (w > 0.0f)
                                {
                                    m_curveSum[static_cast<std::size_t>(b.parameter)] +=
                                        w * a_clip.SampleCurve(b.curve, time);
                                }
                            }
                        });
        }
        const LayerDef& def = m_asset->Layers()[static_cast<std::size_t>(l)];
        for (const int param : m_curveParameters)
        {
            float& value = m_values[static_cast<std::size_t>(param)].f;
            const float sum = m_curveSum[static_cast<std::size_t>(param)];
            // The base layer sets the value outright, so a curve-driven parameter with no curve
            // playing there becomes 0 rather than keeping its default or last value.
            if (l == 0)
            {
                value = sum;
            }
            else if (m_curveSeen[static_cast<std::size_t>(param)] != 0)
            {
                // From 0.4 with a layer sum of 1.0 at weight 0.5, an additive layer gives 0.9 and
                // an override layer 0.7.
                value = def.blending == ELayerBlending::Additive ? value + ls.weight * sum
                                                                 : LerpUnclamped(value, sum, ls.weight);
            }
        }
    }
}

RootMotionDelta StateMachineController::MotionBetween(int a_layer, int a_slot, float a_from, float a_to) const
{
    // Same blending as CollectLayer, but for one slot, without events and without the slot's fade
    // weight. ApplyTargetMatch uses it to look ahead at motion that has not been played.
    const StateDef& state = StateOf(a_layer, a_slot);
    Vec3 position = Vec3::Zero();
    Quat rotation{0.0f, 0.0f, 0.0f, 0.0f};
    ForEachClip(a_layer, a_slot,
                [&](int a_index, const Clip& a_clip, float a_blend)
                {
                    if (!(a_blend > 0.0f))
                    {
                        return;
                    }
                    RootMotionDelta m =
                        a_clip.RootMotion(ClipTime(state, a_index, a_from), ClipTime(state, a_index, a_to));
                    if (state.mirror)
                    {
                        m = {MirrorVector(m.deltaPosition), MirrorRotation(m.deltaRotation)};
                    }
                    position += m.deltaPosition * a_blend;
                    detail::AddScaled(rotation, m.deltaRotation, a_blend);
                });
    return {position, detail::NormalizedOrIdentity(rotation)};
}

Transform StateMachineController::BodyPartAt(int a_layer, int a_slot, EBodyPart a_part, float a_normalized) const
{
    const StateDef& state = StateOf(a_layer, a_slot);
    // For a mirrored state the opposite part's track is sampled and the result reflected below, so
    // a request for the left hand ends up on the character's left.
    const EBodyPart part = state.mirror ? MirrorPart(a_part) : a_part;
    Vec3 position = Vec3::Zero();
    Quat rotation{0.0f, 0.0f, 0.0f, 0.0f};
    ForEachClip(a_layer, a_slot,
                [&](int a_index, const Clip& a_clip, float a_blend)
                {
                    if (!(a_blend > 0.0f))
                    {
                        return;
                    }
                    // Root, or a clip without the track, yields the identity transform, so for
                    // that clip the root itself is what gets matched.
                    Transform t = part != EBodyPart::Root && a_clip.HasBodyPartTrack(part)
                                      ? a_clip.SampleBodyPart(part, ClipTime(state, a_index, a_normalized))
                                      : Transform{};
                    if (state.mirror)
                    {
                        t = MirrorTransform(t);
                    }
                    position += t.translation * a_blend;
                    detail::AddScaled(rotation, t.rotation, a_blend);
                });
    return {position, detail::NormalizedOrIdentity(rotation), Vec3::One()};
}

void StateMachineController::ApplyTargetMatch(RootMotionDelta& a_motion)
{
    if (!m_match.active)
    {
        return;
    }
    const LayerState& base = m_layers[0];
    const Playing& p = base.playing[static_cast<std::size_t>(base.current)];
    Node* node = m_node.Get();
    // The request also ends when its state is no longer current. During a fade out of that state
    // it remains current, so matching carries on until the fade finishes.
    if (p.state != m_match.state || node == nullptr)
    {
        m_match.active = false;
        return;
    }
    const float start = m_match.start;
    const float end = m_match.end;
    // Before the window the request stays pending and the motion is left as it is.
    if (p.time < start)
    {
        return;
    }
    if (p.prevTime >= end)
    {
        m_match.active = false;
        return;
    }
    // The pass covers this share of what is left of the window, so it removes that share of the
    // error; the last pass of the window removes all of it.
    const float from = std::max(p.prevTime, start);
    // For a window of 0.2 to 0.6, a pass from 0.3 to 0.4 takes 0.1 / 0.3, a third of the error;
    // the next, to 0.5, takes half of what is left, and the last takes everything. This spreads
    // the correction evenly.
    const float share = end > from ? Clamp01((p.time - from) / (end - from)) : 1.0f;
    const Vec3 p0 = node->Position();
    const Quat r0 = node->Rotation();
    // Where this pass's uncorrected motion would put the node in the world, taking its present
    // position and rotation as the start.
    Vec3 p1 = p0 + r0 * a_motion.deltaPosition;
    Quat r1 = (r0 * a_motion.deltaRotation).Normalized();
    // The clip motion still to come before the window closes. Together with the part's pose at the
    // end, it predicts where the part will land without further correction.
    const RootMotionDelta rest = MotionBetween(0, base.current, p.time, end);
    const Transform part = BodyPartAt(0, base.current, m_match.part, end);
    if (m_match.weights.rotation > 0.0f)
    {
        const Quat predicted = r1 * rest.deltaRotation * part.rotation;
        const Quat error = m_match.rotation * predicted.Conjugate();
        // Only the turn about the y axis is corrected, so matching does not tilt the character.
        // Wrapping takes the shorter way round: an error of 270 degrees becomes -90.
        const float yawError = WrapAngle180(2.0f * std::atan2(error.y, error.w) * k_rad2Deg);
        r1 = (Quat::FromYaw(yawError * Clamp01(m_match.weights.rotation) * share) * r1).Normalized();
    }
    // Computed with the corrected r1, because turning the root also swings the remaining motion
    // and the part's offset. Measuring the position error first would leave that swing
    // uncorrected.
    const Vec3 predicted = p1 + r1 * (rest.deltaPosition + rest.deltaRotation * part.translation);
    p1 += Scale(m_match.position - predicted, m_match.weights.position) * share;
    const Quat inv = r0.Conjugate();
    // Converts the world result back to the root's own frame at the start of the pass, the frame
    // RootMotionDelta is defined in.
    a_motion = {inv * (p1 - p0), (inv * r1).Normalized()};
    if (p.time >= end)
    {
        m_match.active = false;
    }
}

void StateMachineController::PrepareFrame(float a_deltaTime)
{
    // A step that is not finite counts as a pause, which keeps NaN out of the running times and
    // fades.
    const float dt = std::isfinite(a_deltaTime) ? a_deltaTime : 0.0f;
    // Events of one pass stay available until the next one begins.
    m_events.clear();
    for (int l = 0; l < LayerCount(); ++l)
    {
        AdvanceLayer(l, dt);
    }
    // Collected before fades are finished below, so states fading out still deliver the events of
    // their last interval.
    RootMotionDelta motion = CollectLayer(0);
    for (int l = 1; l < LayerCount(); ++l)
    {
        const RootMotionDelta layerMotion = CollectLayer(l);
        const LayerDef& def = m_asset->Layers()[static_cast<std::size_t>(l)];
        const float w = m_layers[static_cast<std::size_t>(l)].weight;
        // Only unmasked override layers with some weight change the root motion. Additive and
        // masked layers leave it alone, though CollectLayer has already reported their events.
        if (def.blending == ELayerBlending::Override && def.mask < 0 && w > 0.0f)
        {
            motion = detail::BlendMotion(motion, layerMotion, w);
        }
    }
    // Placed before the transition checks so that conditions on curve-driven parameters see this
    // pass's values.
    UpdateCurves();
    for (int l = 0; l < LayerCount(); ++l)
    {
        LayerState& ls = m_layers[static_cast<std::size_t>(l)];
        // Done before checking transitions, so the state just arrived at counts as current and may
        // leave in the same pass.
        if (ls.fading && ls.fadeElapsed >= ls.fadeDuration)
        {
            FinishFade(ls);
        }
        CheckTransitions(l);
    }
    // Comes after the transitions, so that a change of the base layer's current state cancels the
    // match instead of steering the new state.
    ApplyTargetMatch(motion);
    m_rootMotion = motion;
}

// ---- the pose ----------------------------------------------------------------------------------

void StateMachineController::BindSkeleton(const Skeleton* a_skeleton)
{
    m_skeleton = a_skeleton;
    const std::size_t joints = a_skeleton != nullptr ? static_cast<std::size_t>(a_skeleton->JointCount()) : 0;
    m_layerPose.resize(joints);
    const auto& clips = m_asset->Clips();
    // Everything tied to the previous skeleton is discarded, mirrored clips included, because they
    // are made for one rig.
    m_clipFits.assign(clips.size(), 0);
    m_mirrored.assign(clips.size(), nullptr);
    for (std::size_t c = 0; c < clips.size(); ++c)
    {
        // A clip fits when its joint count equals the skeleton's; names are not compared.
        m_clipFits[c] = clips[c]->JointCount() == static_cast<int>(joints) ? 1 : 0;
        if (m_clipFits[c] == 0 && joints > 0)
        {
            Log::Warning(Str("Animator '", m_owner, "': clip '", m_asset->ClipNames()[c], "' has ",
                             clips[c]->JointCount(), " joints, the skeleton ", joints, "; it plays the bind pose"));
        }
    }
    if (joints == 0)
    {
        return;
    }
    // Mirrored states sample mirror images made once for this rig.
    for (const LayerDef& layer : m_asset->Layers())
    {
        for (const StateDef& state : layer.states)
        {
            if (!state.mirror)
            {
                continue;
            }
            const auto mirror = [&](int a_clip)
            {
                const auto c = static_cast<std::size_t>(a_clip);
                // A clip shared by several mirrored states is converted once, and one that does
                // not fit is skipped because SampleLayer uses the bind pose for it.
                if (m_mirrored[c] || m_clipFits[c] == 0)
                {
                    return;
                }
                std::string why;
                m_mirrored[c] = ClipMirror::Mirror(*a_skeleton, *clips[c], clips[c]->Name() + "_mirrored", why);
                if (!m_mirrored[c])
                {
                    Log::Warning(Str("Animator '", m_owner, "': clip '", m_asset->ClipNames()[c],
                                     "' cannot be mirrored (", why, "); it plays unmirrored"));
                }
            };
            if (state.motion.clip >= 0)
            {
                mirror(state.motion.clip);
            }
            for (const BlendChildDef& child : state.motion.children)
            {
                mirror(child.clip);
            }
        }
    }
}

void StateMachineController::SampleLayer(int a_layer, std::span<Transform> a_out, std::span<const Transform> a_bind)
{
    const LayerState& ls = m_layers[static_cast<std::size_t>(a_layer)];
    // The first contributor overwrites a_out and later ones add to it, so the buffer's old
    // contents need no clearing.
    bool first = true;
    for (int slot = 0; slot < ls.count; ++slot)
    {
        const Playing& p = ls.playing[static_cast<std::size_t>(slot)];
        const StateDef& state = StateOf(a_layer, slot);
        ForEachClip(a_layer, slot,
                    [&](int a_index, const Clip& a_clip, float a_blend)
                    {
                        const float w = p.weight * a_blend;
                        if (!(w > 0.0f))
                        {
                            return;
                        }
                        const auto index = static_cast<std::size_t>(a_index);
                        // If no mirror image could be made, the original clip is played.
                        const Clip& source = state.mirror && m_mirrored[index] ? *m_mirrored[index] : a_clip;
                        // A clip that does not fit contributes the bind pose at its own weight.
                        // Leaving it out would lower the total weight and shrink the blended
                        // translations and scales.
                        if (m_clipFits[index] != 0)
                        {
                            source.AccumulatePose(ClipTime(state, a_index, p.time), w, a_out, first);
                        }
                        else if (first)
                        {
                            detail::Scaled(a_out, a_bind, w);
                        }
                        else
                        {
                            detail::Accumulate(a_out, a_bind, w);
                        }
                        first = false;
                    });
    }
    // No clip had any weight, so a_out has not been written yet.
    if (first)
    {
        detail::Copy(a_out, a_bind);
        return;
    }
    // A weighted sum of quaternions is generally shorter than unit length and has to be normalized
    // before it serves as a rotation.
    detail::NormalizeRotations(a_out);
}

void StateMachineController::SetSkeleton(const Skeleton* a_skeleton)
{
    // The empty list means nothing is bound yet, which the pointer alone cannot tell when the
    // skeleton is null. Calling this ahead of time moves the mirroring work out of the first
    // Evaluate.
    if (a_skeleton != m_skeleton || m_clipFits.empty())
    {
        BindSkeleton(a_skeleton);
    }
}

void StateMachineController::Evaluate(const Skeleton* a_skeleton, std::span<Transform> a_pose,
                                      RootMotionDelta& a_rootMotion)
{
    // Set before the skeleton checks, so a pass without a skeleton still receives root motion.
    a_rootMotion = m_rootMotion;
    if (a_skeleton != m_skeleton || m_clipFits.empty())
    {
        BindSkeleton(a_skeleton);
    }
    // On a size mismatch the pose is left as the caller filled it.
    if (a_skeleton == nullptr || a_pose.empty() || a_pose.size() != static_cast<std::size_t>(a_skeleton->JointCount()))
    {
        return;
    }
    const std::span<const Transform> bind = a_skeleton->BindPose();
    // The base layer is sampled straight into the output; the layers above then apply in ascending
    // order, each on the result of those below.
    SampleLayer(0, a_pose, bind);
    for (int l = 1; l < LayerCount(); ++l)
    {
        const float w = m_layers[static_cast<std::size_t>(l)].weight;
        if (!(w > 0.0f))
        {
            continue;
        }
        // One buffer serves all upper layers in turn, since each is merged into a_pose before the
        // next is sampled.
        SampleLayer(l, m_layerPose, bind);
        const LayerDef& def = m_asset->Layers()[static_cast<std::size_t>(l)];
        const BodyMask* mask = def.mask >= 0 ? m_asset->Masks()[static_cast<std::size_t>(def.mask)].get() : nullptr;
        if (def.blending == ELayerBlending::Additive)
        {
            detail::Additive(a_pose, m_layerPose, bind, w, mask);
        }
        else
        {
            detail::Override(a_pose, m_layerPose, w, mask);
        }
    }
}

}  // namespace engine
