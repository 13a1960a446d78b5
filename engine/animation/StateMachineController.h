#pragma once
// The state-machine animator's runtime: one instance of an AnimatorControllerAsset, with its own
// parameter values, per-layer playing states and cross-fades. Implements IAnimatorController, so
// a controller node (of the animation component's own graph, or of any other graph such as the
// motion matcher's layer mixer) plays it.
//
// A pass (PrepareFrame with the node's step, then Evaluate), per layer:
//  1. every playing state advances its normalised time by step x speed / length (blend trees:
//     children synchronised by normalised time, length the weighted mean of theirs);
//  2. the running cross-fade advances; root motion, events and curves of the interval are taken
//     from every state still playing (source and destination of a cross-fade alike);
//  3. a finished cross-fade leaves only its destination;
//  4. transitions are checked, at most one per layer and pass: any-state transitions first (also
//     during a cross-fade), then the current state's in order; while cross-fading only the
//     sources the running transition's interruption setting allows. A transition fires when all
//     its conditions hold and, with an exit time e, when the source's normalised time reaches e
//     (looping states with e < 1: when it passes k + e for a whole k). Firing consumes the
//     triggers among its conditions, so a trigger starts exactly one transition.
// Then the base layer's target match (MatchTarget) corrects the pass's root motion, and Evaluate
// samples the weighted clips of every layer and stacks the layers (override layers blend over
// their mask by their weight, additive layers add their difference from the bind pose).
//
// Curve-driven parameters (float parameters some clip carries a curve for) are written each
// pass: in each layer, the weighted sum over its playing clips (a clip without the curve gives
// 0); the base layer sets the value, a higher layer with a playing clip that has the curve
// blends over it by its weight (override) or adds weight x value (additive).
//
// Root motion comes from the base layer and from override layers without a mask, blended by
// layer weight, in the character's frame at the start of the pass (as the graph expects).
//
// Names: unknown parameter, state or layer names, and a parameter used as the wrong kind, are one
// warning each and change nothing. Parameter ids (ParameterId) skip the name lookup.
//
// Allocation: everything is sized when the controller is made (and when the skeleton first
// changes), so a warm pass allocates nothing. Main thread only.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimatorControllerAsset.h"
#include "engine/animation/AnimatorStateInfo.h"
#include "engine/animation/ClipEvent.h"
#include "engine/animation/HumanBone.h"
#include "engine/animation/IAnimatorController.h"
#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"
#include "engine/scene/Handle.h"

namespace engine
{

class Clip;
class Node;

// An animation event that a pass crossed, for the owner to dispatch after the pass.
struct FiredAnimationEvent
{
    const ClipEvent* event = nullptr;
    const Clip* clip = nullptr;
    int layer = 0;
    float weight = 0.0f;  // the clip's weight in the pass (state weight x blend weight)
};

struct MatchTargetWeights
{
    Vec3 position = Vec3::One();  // per world axis, 0..1
    float rotation = 0.0f;        // 0..1; rotation is matched about world up only (a character stays upright)
};

class StateMachineController final : public IAnimatorController
{
public:
    explicit StateMachineController(std::shared_ptr<const AnimatorControllerAsset> a_asset,
                                    std::string a_ownerName = "Animator");
    ~StateMachineController() override;

    const AnimatorControllerAsset& Asset() const { return *m_asset; }
    const std::shared_ptr<const AnimatorControllerAsset>& SharedAsset() const { return m_asset; }
    // The node whose world pose target matching starts from (the character); optional.
    void SetOwnerNode(Node* a_node);
    // Prepares for a_skeleton (mirror images of mirrored states' clips); Evaluate does it too when
    // the skeleton changes, so this only moves that work out of the first pass. Not owned.
    void SetSkeleton(const Skeleton* a_skeleton);

    // ---- parameters (a_dampTime, a_deltaTime in seconds) ----
    int ParameterId(std::string_view a_name) const;  // -1 (with a warning) when unknown
    void SetFloat(std::string_view a_name, float a_value);
    // Critically damped approach to a_value over a_dampTime (the parameter keeps its velocity
    // between calls); a_dampTime <= 0 sets the value at once.
    void SetFloat(std::string_view a_name, float a_value, float a_dampTime, float a_deltaTime);
    void SetFloat(int a_id, float a_value, float a_dampTime = 0.0f, float a_deltaTime = 0.0f);
    float GetFloat(std::string_view a_name) const;
    float GetFloat(int a_id) const;
    void SetInteger(std::string_view a_name, std::int32_t a_value);
    std::int32_t GetInteger(std::string_view a_name) const;
    void SetBool(std::string_view a_name, bool a_value);
    void SetBool(int a_id, bool a_value);
    bool GetBool(std::string_view a_name) const;
    bool GetBool(int a_id) const;
    // A trigger stays set until a transition consumes it (or ResetTrigger).
    void SetTrigger(std::string_view a_name);
    void ResetTrigger(std::string_view a_name);
    bool IsTriggerSet(std::string_view a_name) const;

    // ---- layers and states ----
    int LayerCount() const { return static_cast<int>(m_layers.size()); }
    int LayerIndex(std::string_view a_name) const;  // -1 (with a warning) when unknown
    float LayerWeight(int a_layer) const;
    // The base layer always weighs 1.
    void SetLayerWeight(int a_layer, float a_weight);
    // Switches at once to a_state. a_layer -1: the first layer that has it. Without a time
    // (NaN), a state that is already current (or being faded into) carries on unchanged;
    // with one, it restarts there. The jump moves nothing.
    void Play(std::string_view a_state, int a_layer = -1, float a_normalizedTime = k_noTime);
    // Cross-fades into a_state over a_normalizedDuration of the current state's length (or
    // a_seconds), starting it at a_normalizedOffset.
    void CrossFade(std::string_view a_state, float a_normalizedDuration, int a_layer = -1,
                   float a_normalizedOffset = 0.0f);
    void CrossFadeInFixedTime(std::string_view a_state, float a_seconds, int a_layer = -1,
                              float a_normalizedOffset = 0.0f);
    AnimatorStateInfo GetCurrentStateInfo(int a_layer = 0) const;
    // Invalid outside a transition.
    AnimatorStateInfo GetNextStateInfo(int a_layer = 0) const;
    bool IsInTransition(int a_layer = 0) const;
    // 0..1 through the running cross-fade, 0 outside one.
    float TransitionProgress(int a_layer = 0) const;

    // ---- target matching (base layer) ----
    // Brings a_part to a_position / a_rotation (world space) when the current state's normalised
    // time reaches a_end: from a_start on, each pass moves the root by the share of the remaining
    // error that the pass covers of the remaining window, per weighted world axis, so the part
    // arrives at a_end. A request for another state, or a new request, replaces it; leaving the
    // state cancels it.
    void MatchTarget(const Vec3& a_position, const Quat& a_rotation, EBodyPart a_part,
                     const MatchTargetWeights& a_weights, float a_start, float a_end);
    void InterruptMatchTarget();
    bool IsMatchingTarget() const { return m_match.active; }

    // ---- the last pass ----
    // Root motion of the last pass, character space at its start.
    const RootMotionDelta& PassRootMotion() const { return m_rootMotion; }
    // Events the last pass crossed, in order; cleared by the next pass.
    std::span<const FiredAnimationEvent> FiredEvents() const { return m_events; }

    // IAnimatorController
    void PrepareFrame(float a_deltaTime) override;
    void Evaluate(const Skeleton* a_skeleton, std::span<Transform> a_pose, RootMotionDelta& a_rootMotion) override;

    static constexpr float k_noTime = std::numeric_limits<float>::quiet_NaN();
    // States playing at once in one layer (a cross-fade interrupted twice); the lightest is
    // dropped beyond that.
    static constexpr int k_maxPlaying = 4;

private:
    struct ParameterValue
    {
        float f = 0.0f;
        std::int32_t i = 0;
        bool b = false;
        float velocity = 0.0f;  // damping
    };
    struct Playing
    {
        int state = -1;
        float time = 0.0f;      // normalised, unwrapped
        float prevTime = 0.0f;  // at the start of the pass
        float startWeight = 1.0f;
        float weight = 1.0f;
        float length = 0.0f;  // seconds of one cycle at speed 1, from this pass's blend
    };
    struct LayerState
    {
        std::array<Playing, k_maxPlaying> playing;
        int count = 0;
        int current = 0;  // index of the current state in playing
        bool fading = false;
        float fadeElapsed = 0.0f;
        float fadeDuration = 0.0f;
        const TransitionDef* transition = nullptr;
        int transitionOwner = -1;  // state whose list it came from, -1 for any-state
        float weight = 1.0f;
    };
    struct MatchRequest
    {
        bool active = false;
        int state = -1;
        Vec3 position;
        Quat rotation;
        EBodyPart part = EBodyPart::Root;
        MatchTargetWeights weights;
        float start = 0.0f;
        float end = 1.0f;
        int warnedState = -1;  // the last state and part checked for a body-part track
        EBodyPart warnedPart = EBodyPart::Root;
    };

    int FindParameter(std::string_view a_name, EAnimatorParameterType a_type, const char* a_operation) const;
    bool CheckWritable(int a_id, EAnimatorParameterType a_type, const char* a_operation) const;
    int ResolveLayerForState(std::string_view a_state, int a_layer, int& a_stateIndex, const char* a_operation) const;

    const StateDef& StateOf(int a_layer, int a_slot) const;
    void UpdateBlend(int a_layer, int a_slot);
    void UpdateBlends(int a_layer);
    float StateSpeed(const StateDef& a_state) const;
    bool IsLooping(const StateDef& a_state) const;
    // Blend weights of the motion's clips (one for a single clip) of playing slot a_slot.
    std::span<float> ClipWeights(int a_layer, int a_slot);
    std::span<const float> ClipWeights(int a_layer, int a_slot) const;
    float ClipTime(const StateDef& a_state, int a_clip, float a_normalized) const;
    // Calls a_visit(clip index, clip, blend weight) for each clip of slot a_slot's motion.
    template <class F>
    void ForEachClip(int a_layer, int a_slot, F&& a_visit) const;

    void AdvanceLayer(int a_layer, float a_dt);
    RootMotionDelta CollectLayer(int a_layer);
    void FinishFade(LayerState& a_layer);
    void CheckTransitions(int a_layer);
    bool ConditionsHold(const TransitionDef& a_t) const;
    bool ExitTimeReached(const TransitionDef& a_t, const StateDef& a_source, const Playing& a_p) const;
    // The first transition of a_list (up to a_limit entries) that may fire now; a_anyState lists
    // check their exit time against the current state.
    const TransitionDef* FirstReady(std::span<const TransitionDef> a_list, int a_layer, int a_sourceSlot,
                                    bool a_anyState, std::size_t a_limit) const;
    void StartTransition(int a_layer, const TransitionDef& a_t, int a_owner, int a_sourceIndex);
    void StartFade(int a_layer, int a_state, float a_seconds, float a_offset, const TransitionDef* a_t, int a_owner);
    void JumpTo(int a_layer, int a_state, float a_normalizedTime);
    void UpdateWeights(LayerState& a_layer);
    void UpdateCurves();
    void ApplyTargetMatch(RootMotionDelta& a_motion);
    RootMotionDelta MotionBetween(int a_layer, int a_slot, float a_from, float a_to) const;
    Transform BodyPartAt(int a_layer, int a_slot, EBodyPart a_part, float a_normalized) const;
    void SampleLayer(int a_layer, std::span<Transform> a_out, std::span<const Transform> a_bind);
    void BindSkeleton(const Skeleton* a_skeleton);

    std::shared_ptr<const AnimatorControllerAsset> m_asset;
    std::string m_owner;
    Handle<Node> m_node;
    std::vector<ParameterValue> m_values;
    std::vector<LayerState> m_layers;
    std::vector<float> m_clipWeights;  // k_maxPlaying slots per layer, max children each
    int m_maxChildren = 1;
    std::vector<float> m_scratch;       // blend-tree thresholds or positions, max children
    std::vector<Vec2> m_scratch2D;
    std::vector<int> m_curveParameters;  // the curve-driven ones
    std::vector<float> m_curveSum;       // per parameter, scratch
    std::vector<std::uint8_t> m_curveSeen;
    std::vector<FiredAnimationEvent> m_events;
    RootMotionDelta m_rootMotion;
    MatchRequest m_match;

    const Skeleton* m_skeleton = nullptr;
    std::vector<Transform> m_layerPose;
    std::vector<std::uint8_t> m_clipFits;              // per clip: joint count matches the skeleton
    std::vector<std::shared_ptr<Clip>> m_mirrored;     // per clip: its mirror image, when a state mirrors it
};

}  // namespace engine
