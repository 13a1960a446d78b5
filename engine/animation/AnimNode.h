#pragma once
// A weak handle to a node of a mixing graph (AnimGraph).
//
// Handles are generational: once a node (or its graph) is destroyed, every copy of its handle is
// invalid and every operation on it is a silent no-op that returns a neutral value (invalid handle,
// 0 inputs, weight 0, time 0, speed 1, not playing, not done). Misuse of a valid node (an input
// index out of range, connecting into an occupied input, a cycle) is one error line and the
// operation is abandoned.
//
// Structure: each node has a number of input ports, each holding at most one node with a weight,
// and at most one output (a node feeds one parent). Times: every node has a local time (seconds)
// that a pass advances by its step = parent's step x speed (0 while paused); clip nodes sample their
// clip at that time. SetTime(t) moves the previous time to the old time, so a single jump carries the
// jump's root motion into the next pass, while setting the same time twice in succession makes the
// jump produce none. Main thread only.

#include <cstdint>
#include <memory>

#include "engine/animation/AnimNodeType.h"

namespace engine
{

class AnimGraph;
class BodyMask;
class Clip;
class IAnimScriptBehaviour;
class IAnimatorController;
class IPoseJob;

class AnimNode
{
public:
    AnimNode() = default;

    bool IsValid() const;
    EAnimNodeType Type() const;
    // The graph owning this node (an invalid graph for an invalid node).
    AnimGraph Graph() const;
    constexpr bool operator==(const AnimNode&) const = default;

    // Destroys this node; its inputs and its parent's port become unconnected.
    void Destroy();
    // Destroys this node and every node below it.
    void DestroyRecursive();

    int InputCount() const;
    // Growing adds empty ports; shrinking disconnects the dropped ones.
    void SetInputCount(int a_count);
    AnimNode Input(int a_input) const;
    // The node this one feeds, and which of its ports.
    AnimNode Output() const;
    int OutputPort() const;
    // Connects a_source (of the same graph, feeding nothing yet) into port a_input with a_weight.
    bool ConnectInput(int a_input, AnimNode a_source, float a_weight = 0.0f);
    // Leaves the port empty (its weight stays); the former input node lives on.
    void DisconnectInput(int a_input);
    float InputWeight(int a_input) const;
    void SetInputWeight(int a_input, float a_weight);

    // Local time in seconds (clip nodes: unwrapped; the clip wraps or clamps when sampling).
    float Time() const;
    void SetTime(float a_time);
    // The time the next pass's root motion starts from.
    float PreviousTime() const;
    float Speed() const;
    void SetSpeed(float a_speed);
    void Play();
    void Pause();
    bool IsPlaying() const;
    // Clip nodes: the clip's length unless set; other nodes: infinite unless set.
    float Duration() const;
    void SetDuration(float a_seconds);
    // Time() >= Duration().
    bool IsDone() const;

    // Clip nodes.
    const Clip* GetClip() const;
    std::shared_ptr<const Clip> SharedClip() const;
    // Mixer nodes.
    bool NormalizesWeights() const;
    // Layer-mixer nodes: per-input mask (null = every joint) and additive flag.
    void SetLayerMask(int a_input, std::shared_ptr<const BodyMask> a_mask);
    const BodyMask* LayerMask(int a_input) const;
    void SetLayerAdditive(int a_input, bool a_additive);
    bool IsLayerAdditive(int a_input) const;
    // Script nodes.
    ETraversalMode Traversal() const;
    void SetTraversal(ETraversalMode a_mode);
    IAnimScriptBehaviour* Behaviour() const;
    // Controller nodes (the controller is not owned; it must outlive the node or be cleared).
    IAnimatorController* Controller() const;
    void SetController(IAnimatorController* a_controller);
    // Pose-job nodes.
    IPoseJob* Job() const;

    // Raw identity, for containers and logs.
    std::uint32_t GraphSlot() const { return m_graph; }
    std::uint32_t NodeSlot() const { return m_node; }

private:
    friend class AnimGraph;
    friend struct AnimGraphAccess;
    AnimNode(std::uint32_t a_graph, std::uint32_t a_graphGen, std::uint32_t a_node, std::uint32_t a_nodeGen)
        : m_graph(a_graph), m_graphGen(a_graphGen), m_node(a_node), m_nodeGen(a_nodeGen)
    {
    }

    std::uint32_t m_graph = UINT32_MAX;
    std::uint32_t m_graphGen = 0;
    std::uint32_t m_node = UINT32_MAX;
    std::uint32_t m_nodeGen = 0;
};

}  // namespace engine
