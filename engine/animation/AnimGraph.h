#pragma once
// A weak handle to a mixing graph: named, with a time mode, owning its nodes.
//
// Graphs live in a process-wide table until Destroy(); handles (AnimGraph, AnimNode) are
// generational, so a handle to a destroyed graph is detected, never dereferenced. A new graph is
// stopped: an animation component plays it only after Play().
//
// One pass (Evaluate) runs two phases from the output node:
//  1. prepare, pre-order: each node advances its time by its step (script nodes then run their
//     behaviour, before their inputs are read); every connected input is prepared, whatever its
//     weight, so that inputs keep time while faded out;
//  2. evaluate, post-order: clip nodes sample, mixers blend; inputs of zero weight are skipped.
// Pose buffers are pooled per graph, so a warmed-up pass allocates nothing. Main thread only.
//
// Blending (local space; rotations by sign-corrected nlerp; root motion with the same weights):
//  - mixer, normalised: sum(w_i * p_i) / sum(w_i) over inputs with w_i > 0; no weight at all gives
//    the bind pose and no root motion;
//  - mixer, not normalised (and script nodes in Mix mode): sum(w_i * p_i), plus (1 - sum) of the
//    bind pose (which does not move) when the weights sum to less than one;
//  - layer mixer: starts from the bind pose and applies its inputs in port order; a layer blends
//    over the joints its mask includes by its weight (at most 1), or, when additive, adds
//    weight x (its pose - the bind pose) on those joints. Root motion: each non-additive layer
//    whose mask includes the skeleton's root-motion joint (or that has no mask) blends its root
//    motion in by its weight; additive layers leave it alone;
//  - script node in PassThrough mode: input 0's pose and root motion, whatever its weight;
//  - controller node: what the controller writes; pose-job node: what the job writes.
// A clip node's root motion for a pass is the clip's motion from its previous time to its new
// time (see AnimNode.h for the set-twice rule).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/animation/AnimNode.h"
#include "engine/animation/AnimNodeType.h"
#include "engine/animation/AnimPass.h"

namespace engine
{

class Clip;
class IAnimScriptBehaviour;
class IAnimatorController;
class IPoseJob;

class AnimGraph
{
public:
    AnimGraph() = default;
    static AnimGraph Create(std::string_view a_name, EGraphTimeMode a_timeMode = EGraphTimeMode::GameTime);

    bool IsValid() const;
    // Destroys the graph and all its nodes (deferred to the end of a pass that is running).
    void Destroy();
    constexpr bool operator==(const AnimGraph&) const = default;

    // Empty for an invalid graph.
    const std::string& Name() const;
    EGraphTimeMode TimeMode() const;
    void Play();
    void Stop();
    bool IsPlaying() const;
    // Live nodes.
    int NodeCount() const;
    // Pose-job nodes need the scene pose; components skip reading it when there are none.
    bool HasPoseJobs() const;

    // Node creation; each returns an invalid node for an invalid graph.
    AnimNode CreateClipNode(std::shared_ptr<const Clip> a_clip);
    AnimNode CreateMixerNode(int a_inputCount, bool a_normalizeWeights = true);
    AnimNode CreateLayerMixerNode(int a_inputCount);
    AnimNode CreateScriptNode(int a_inputCount, std::unique_ptr<IAnimScriptBehaviour> a_behaviour,
                              ETraversalMode a_traversal = ETraversalMode::Mix);
    AnimNode CreateControllerNode(IAnimatorController* a_controller);
    // One input (the stream the job reads).
    AnimNode CreatePoseJobNode(std::unique_ptr<IPoseJob> a_job);

    // One pass of a_deltaTime seconds from a_output (a node of this graph). A zero step is allowed
    // and still applies pending time jumps.
    void Evaluate(AnimNode a_output, float a_deltaTime, AnimPass& a_pass);
    // Times and root motion only.
    RootMotionDelta Evaluate(AnimNode a_output, float a_deltaTime);

private:
    friend class AnimNode;
    friend struct AnimGraphAccess;
    AnimGraph(std::uint32_t a_slot, std::uint32_t a_gen) : m_slot(a_slot), m_gen(a_gen) {}

    std::uint32_t m_slot = UINT32_MAX;
    std::uint32_t m_gen = 0;
};

}  // namespace engine
