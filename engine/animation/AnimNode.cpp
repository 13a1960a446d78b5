/*
 * Implements node handles that look up their graph and node again on each call. Through a stale
 * handle, getters return a neutral value and setters quietly do nothing. A link is stored on both
 * sides, as a port in the parent and as output and outputPort in the child, and ConnectInput,
 * Unlink and DestroyNode change the two together. Connected nodes form trees: a node feeds at most
 * one port and cannot reach itself. The setters just store values, which Prepare and the
 * evaluation read during a pass.
 */
#include "engine/animation/AnimNode.h"

#include <vector>

#include "engine/animation/detail/GraphStorage.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"

namespace engine
{

using detail::GraphData;
using detail::k_noNode;
using detail::NodeData;

namespace
{

// Resolves a handle to its graph and node; both null when the handle is stale.
struct Resolved
{
    GraphData* graph = nullptr;
    NodeData* node = nullptr;
    explicit operator bool() const { return node != nullptr; }
};

Resolved Resolve(const AnimNode& a_handle)
{
    NodeData* n = AnimGraphAccess::Node(a_handle);
    return n != nullptr ? Resolved{AnimGraphAccess::Graph(a_handle), n} : Resolved{};
}

bool PortInRange(const GraphData& a_graph, const NodeData& a_node, int a_input, const char* a_operation)
{
    if (a_input >= 0 && a_input < static_cast<int>(a_node.inputs.size()))
    {
        return true;
    }
    Log::Error(Str("AnimGraph '", a_graph.name, "': ", a_operation, " input ", a_input, " of a ",
                   detail::NodeTypeName(a_node.type), " node with ", a_node.inputs.size(), " inputs"));
    return false;
}

// The child stays alive and can be connected elsewhere. The port keeps its weight, which
// InputWeight goes on returning. The caller must have checked a_input.
void Unlink(GraphData& a_graph, NodeData& a_node, int a_input)
{
    detail::NodeInput& port = a_node.inputs[static_cast<std::size_t>(a_input)];
    if (NodeData* child = a_graph.Live(port.node))
    {
        child->output = k_noNode;
        child->outputPort = -1;
    }
    port.node = k_noNode;
}

}  // namespace

bool AnimNode::IsValid() const
{
    return AnimGraphAccess::Node(*this) != nullptr;
}

EAnimNodeType AnimNode::Type() const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    return n != nullptr ? n->type : EAnimNodeType::None;
}

AnimGraph AnimNode::Graph() const
{
    const Resolved r = Resolve(*this);
    return r ? AnimGraphAccess::MakeGraph(*r.graph) : AnimGraph();
}

// The inputs survive as trees of their own.
void AnimNode::Destroy()
{
    const Resolved r = Resolve(*this);
    if (r)
    {
        detail::DestroyNode(*r.graph, m_node);
    }
}

void AnimNode::DestroyRecursive()
{
    const Resolved r = Resolve(*this);
    if (!r)
    {
        return;
    }
    // Collect first: destroying a node unlinks its inputs.
    std::vector<std::uint32_t> pending{m_node};
    // pending grows while it is read, so the loop goes by index; push_back would invalidate the
    // iterators of a range-for. It ends because a node has one parent and cycles are refused, so
    // no node is added twice.
    for (std::size_t i = 0; i < pending.size(); ++i)
    {
        for (const detail::NodeInput& port : r.graph->nodes[pending[i]].inputs)
        {
            if (r.graph->Live(port.node) != nullptr)
            {
                pending.push_back(port.node);
            }
        }
    }
    for (const std::uint32_t node : pending)
    {
        detail::DestroyNode(*r.graph, node);
    }
}

int AnimNode::InputCount() const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    return n != nullptr ? static_cast<int>(n->inputs.size()) : 0;
}

void AnimNode::SetInputCount(int a_count)
{
    const Resolved r = Resolve(*this);
    if (!r)
    {
        return;
    }
    if (a_count < 0)
    {
        Log::Error(Str("AnimGraph '", r.graph->name, "': input count ", a_count, " is negative"));
        return;
    }
    // Dropped ports are unlinked before they vanish, or their children would still count as
    // connected and be refused by other parents. Going from 4 inputs to 2 unlinks ports 2 and 3.
    for (int i = a_count; i < static_cast<int>(r.node->inputs.size()); ++i)
    {
        Unlink(*r.graph, *r.node, i);
    }
    r.node->inputs.resize(static_cast<std::size_t>(a_count));
    if (r.node->type == EAnimNodeType::LayerMixer)
    {
        r.node->layers.resize(static_cast<std::size_t>(a_count));
    }
}

AnimNode AnimNode::Input(int a_input) const
{
    const Resolved r = Resolve(*this);
    if (!r || a_input < 0 || a_input >= static_cast<int>(r.node->inputs.size()))
    {
        return {};
    }
    const std::uint32_t child = r.node->inputs[static_cast<std::size_t>(a_input)].node;
    return r.graph->Live(child) != nullptr ? AnimGraphAccess::MakeNode(*r.graph, child) : AnimNode();
}

AnimNode AnimNode::Output() const
{
    const Resolved r = Resolve(*this);
    if (!r || r.graph->Live(r.node->output) == nullptr)
    {
        return {};
    }
    return AnimGraphAccess::MakeNode(*r.graph, r.node->output);
}

int AnimNode::OutputPort() const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    return n != nullptr ? n->outputPort : -1;
}

// All checks come before the first write, so a refused connection leaves both nodes as they were.
// The weight is stored as given; at zero or less a mixer leaves the input out, though its time
// still runs.
bool AnimNode::ConnectInput(int a_input, AnimNode a_source, float a_weight)
{
    const Resolved r = Resolve(*this);
    if (!r)
    {
        return false;
    }
    GraphData& g = *r.graph;
    if (!PortInRange(g, *r.node, a_input, "cannot connect"))
    {
        return false;
    }
    const Resolved src = Resolve(a_source);
    if (!src)
    {
        Log::Error(Str("AnimGraph '", g.name, "': cannot connect an invalid node into input ", a_input));
        return false;
    }
    if (src.graph != r.graph)
    {
        Log::Error(Str("AnimGraph '", g.name, "': cannot connect a node of graph '", src.graph->name, "'"));
        return false;
    }
    detail::NodeInput& port = r.node->inputs[static_cast<std::size_t>(a_input)];
    if (g.Live(port.node) != nullptr)
    {
        Log::Error(Str("AnimGraph '", g.name, "': input ", a_input, " of a ",
                       detail::NodeTypeName(r.node->type),
                       " node is already connected; disconnect it first"));
        return false;
    }
    // Keeps the one-parent rule that the walk below relies on. To move a node, disconnect it from
    // its old parent first.
    if (g.Live(src.node->output) != nullptr)
    {
        Log::Error(Str("AnimGraph '", g.name, "': the ", detail::NodeTypeName(src.node->type),
                       " node already feeds input ", src.node->outputPort, " of another node"));
        return false;
    }
    // A node feeds at most one parent, so walking up from the target finds any cycle.
    for (std::uint32_t up = m_node; up != k_noNode; up = g.nodes[up].output)
    {
        // The first round compares the target itself, so a node cannot be its own input. If node 5
        // feeds node 2, connecting 2 into 5 visits 5, then 2, and is refused.
        if (up == a_source.m_node)
        {
            Log::Error(
                Str("AnimGraph '", g.name, "': connecting into input ", a_input, " would make a cycle"));
            return false;
        }
        if (g.Live(g.nodes[up].output) == nullptr)
        {
            break;
        }
    }
    port.node = a_source.m_node;
    port.weight = a_weight;
    src.node->output = m_node;
    src.node->outputPort = a_input;
    return true;
}

void AnimNode::DisconnectInput(int a_input)
{
    const Resolved r = Resolve(*this);
    if (r && PortInRange(*r.graph, *r.node, a_input, "cannot disconnect"))
    {
        Unlink(*r.graph, *r.node, a_input);
    }
}

float AnimNode::InputWeight(int a_input) const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    if (n == nullptr || a_input < 0 || a_input >= static_cast<int>(n->inputs.size()))
    {
        return 0.0f;
    }
    return n->inputs[static_cast<std::size_t>(a_input)].weight;
}

// Stores the value without clamping. Evaluation decides what it means: normalising mixers divide
// by the sum, override layers cap it at 1, and script nodes in PassThrough mode ignore it.
void AnimNode::SetInputWeight(int a_input, float a_weight)
{
    const Resolved r = Resolve(*this);
    if (r && PortInRange(*r.graph, *r.node, a_input, "cannot set the weight of"))
    {
        r.node->inputs[static_cast<std::size_t>(a_input)].weight = a_weight;
    }
}

float AnimNode::Time() const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    return n != nullptr ? n->time : 0.0f;
}

// The old time becomes prevTime, so the next pass includes the motion across the jump. Setting the
// same time twice makes both equal and drops that motion. A script's OnPrepare can set its inputs'
// times for the current pass, as they are prepared after it.
void AnimNode::SetTime(float a_time)
{
    if (NodeData* n = AnimGraphAccess::Node(*this))
    {
        n->prevTime = n->time;
        n->time = a_time;
    }
}

// Equals Time() once the node has been prepared; the two differ while a jump is pending.
float AnimNode::PreviousTime() const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    return n != nullptr ? n->prevTime : 0.0f;
}

float AnimNode::Speed() const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    return n != nullptr ? n->speed : 1.0f;
}

// Also scales the nodes below, which receive this node's step. A negative speed runs time
// backwards.
void AnimNode::SetSpeed(float a_speed)
{
    if (NodeData* n = AnimGraphAccess::Node(*this))
    {
        n->speed = a_speed;
    }
}

void AnimNode::Play()
{
    if (NodeData* n = AnimGraphAccess::Node(*this))
    {
        n->playing = true;
    }
}

// The branch below stops as well, since a paused node passes a zero step down.
void AnimNode::Pause()
{
    if (NodeData* n = AnimGraphAccess::Node(*this))
    {
        n->playing = false;
    }
}

bool AnimNode::IsPlaying() const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    return n != nullptr && n->playing;
}

float AnimNode::Duration() const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    return n != nullptr ? n->duration : 0.0f;
}

// Evaluation does not read the duration, so this neither trims nor loops a clip; it moves the
// point where IsDone turns true.
void AnimNode::SetDuration(float a_seconds)
{
    if (NodeData* n = AnimGraphAccess::Node(*this))
    {
        n->duration = a_seconds;
    }
}

// Time is not stopped at the end: a 2.0 s clip at time 2.5 is done. With an infinite duration no
// finite time is.
bool AnimNode::IsDone() const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    return n != nullptr && n->time >= n->duration;
}

// The node drops its share of the clip when it is destroyed, so use SharedClip to hold the clip
// beyond that.
const Clip* AnimNode::GetClip() const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    return n != nullptr ? n->clip.get() : nullptr;
}

std::shared_ptr<const Clip> AnimNode::SharedClip() const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    return n != nullptr ? n->clip : nullptr;
}

// False for script nodes in Mix mode and for layer mixers, whatever their flag holds.
bool AnimNode::NormalizesWeights() const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    return n != nullptr && n->type == EAnimNodeType::Mixer && n->normalize;
}

namespace
{

// Common check of the layer setters: a stale handle is quiet, a wrong node type or port is logged.
// Use the pointer at once, because SetInputCount may move the entries.
detail::LayerInput* LayerPort(const Resolved& a_r, int a_input, const char* a_operation)
{
    if (!a_r)
    {
        return nullptr;
    }
    if (a_r.node->type != EAnimNodeType::LayerMixer)
    {
        Log::Error(Str("AnimGraph '", a_r.graph->name, "': ", a_operation, " input ", a_input, " of a ",
                       detail::NodeTypeName(a_r.node->type), " node: only layer mixers have layers"));
        return nullptr;
    }
    if (!PortInRange(*a_r.graph, *a_r.node, a_input, a_operation))
    {
        return nullptr;
    }
    return &a_r.node->layers[static_cast<std::size_t>(a_input)];
}

}  // namespace

// A null mask lets the layer act on all joints and, unless it is additive, on root motion.
void AnimNode::SetLayerMask(int a_input, std::shared_ptr<const BodyMask> a_mask)
{
    if (detail::LayerInput* layer = LayerPort(Resolve(*this), a_input, "cannot set the mask of"))
    {
        layer->mask = std::move(a_mask);
    }
}

const BodyMask* AnimNode::LayerMask(int a_input) const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    // layers stays empty on other node types, so the range check covers them too.
    if (n == nullptr || a_input < 0 || a_input >= static_cast<int>(n->layers.size()))
    {
        return nullptr;
    }
    return n->layers[static_cast<std::size_t>(a_input)].mask.get();
}

// Switching this also changes movement, since EvalLayers takes no root motion from additive
// layers.
void AnimNode::SetLayerAdditive(int a_input, bool a_additive)
{
    if (detail::LayerInput* layer = LayerPort(Resolve(*this), a_input, "cannot set additive on"))
    {
        layer->additive = a_additive;
    }
}

bool AnimNode::IsLayerAdditive(int a_input) const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    if (n == nullptr || a_input < 0 || a_input >= static_cast<int>(n->layers.size()))
    {
        return false;
    }
    return n->layers[static_cast<std::size_t>(a_input)].additive;
}

ETraversalMode AnimNode::Traversal() const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    return n != nullptr ? n->traversal : ETraversalMode::Mix;
}

// Stored on a node of any type, but EvalNode reads it for script nodes alone.
void AnimNode::SetTraversal(ETraversalMode a_mode)
{
    if (NodeData* n = AnimGraphAccess::Node(*this))
    {
        n->traversal = a_mode;
    }
}

// The node owns the object. If the node is destroyed during a pass, the pointer lasts until that
// pass ends; outside a pass it dies with the node.
IAnimScriptBehaviour* AnimNode::Behaviour() const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    return n != nullptr ? n->behaviour.get() : nullptr;
}

IAnimatorController* AnimNode::Controller() const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    return n != nullptr ? n->controller : nullptr;
}

// Quietly ignored on other node types. The node does not take ownership, and null makes it yield
// the bind pose.
void AnimNode::SetController(IAnimatorController* a_controller)
{
    NodeData* n = AnimGraphAccess::Node(*this);
    if (n != nullptr && n->type == EAnimNodeType::Controller)
    {
        n->controller = a_controller;
    }
}

// Owned by the node, with the same lifetime as the pointer from Behaviour().
IPoseJob* AnimNode::Job() const
{
    const NodeData* n = AnimGraphAccess::Node(*this);
    return n != nullptr ? n->job.get() : nullptr;
}

}  // namespace engine
