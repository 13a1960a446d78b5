/*
 * Keeps animation graphs in a slot table and runs their passes. A handle carries a slot and a
 * generation, which FindGraph checks before giving out a graph. Evaluate first walks down from the
 * output node with Prepare, which moves node times and records the span this pass covers, then
 * calls EvalNode, which uses those spans to build pose and root motion. Comparing preparedPass
 * with passIndex tells fresh spans from old ones. While passDepth is above zero, destroyed
 * behaviours, jobs and the graph itself are kept until Evaluate has unwound.
 */
#include "engine/animation/AnimGraph.h"

#include <algorithm>

#include "engine/animation/Skeleton.h"
#include "engine/animation/detail/GraphStorage.h"
#include "engine/animation/detail/PoseBlend.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"

namespace engine
{

using detail::GraphData;
using detail::k_noNode;
using detail::NodeData;
using detail::NodeInput;

namespace detail
{
namespace
{

// graphs and generations are indexed by slot and grow together in Create. A slot in freeSlots has
// a null graph but keeps its generation, so counting goes on when the slot is used again.
struct Registry
{
    std::vector<std::unique_ptr<GraphData>> graphs;
    std::vector<std::uint32_t> generations;
    std::vector<std::uint32_t> freeSlots;
};

Registry& Graphs()
{
    static Registry s_registry;
    return s_registry;
}

// a_graph is destroyed in here, so the slot is copied out first and the caller must not touch the
// graph afterwards.
void Release(GraphData& a_graph)
{
    Registry& r = Graphs();
    const std::uint32_t slot = a_graph.slot;
    // Bumping the generation first makes every handle stale before the storage goes.
    ++r.generations[slot];
    r.graphs[slot].reset();
    r.freeSlots.push_back(slot);
}

}  // namespace

// A graph waiting for deferred destruction counts as gone, so its handles stop working as soon as
// Destroy is called, although the running pass still uses the storage. The range check comes first
// because a default handle has slot UINT32_MAX.
GraphData* FindGraph(std::uint32_t a_slot, std::uint32_t a_gen)
{
    Registry& r = Graphs();
    if (a_slot >= r.graphs.size() || r.generations[a_slot] != a_gen)
    {
        return nullptr;
    }
    GraphData* g = r.graphs[a_slot].get();
    return g != nullptr && !g->destroyPending ? g : nullptr;
}

const char* NodeTypeName(EAnimNodeType a_type)
{
    switch (a_type)
    {
        case EAnimNodeType::Clip:
            return "clip";
        case EAnimNodeType::Mixer:
            return "mixer";
        case EAnimNodeType::LayerMixer:
            return "layer mixer";
        case EAnimNodeType::Script:
            return "script";
        case EAnimNodeType::Controller:
            return "controller";
        case EAnimNodeType::PoseJob:
            return "pose job";
        case EAnimNodeType::None:
            break;
    }
    return "invalid";
}

// Reuses the most recently freed index or appends a node. The duration starts at infinity, so a
// node without a clip is not done until SetDuration gives it an end.
std::uint32_t AllocateNode(GraphData& a_graph, EAnimNodeType a_type)
{
    std::uint32_t index = 0;
    if (!a_graph.freeNodes.empty())
    {
        index = a_graph.freeNodes.back();
        a_graph.freeNodes.pop_back();
    }
    else
    {
        index = static_cast<std::uint32_t>(a_graph.nodes.size());
        a_graph.nodes.emplace_back();
    }
    NodeData& n = a_graph.nodes[index];
    // The reset below would wipe the generation too. Carrying it over keeps old handles stale: if
    // DestroyNode raised it from 4 to 5, a handle holding 4 must not match the new node.
    const std::uint32_t generation = n.generation;
    n = NodeData{};
    n.generation = generation;
    n.alive = true;
    n.type = a_type;
    n.duration = k_infinity;
    ++a_graph.liveNodes;
    if (a_type == EAnimNodeType::PoseJob)
    {
        ++a_graph.poseJobs;
    }
    return index;
}

// Cuts the node out of its tree and frees its index. Its inputs stay alive as nodes without an
// output; AnimNode::DestroyRecursive removes them as well.
void DestroyNode(GraphData& a_graph, std::uint32_t a_node)
{
    NodeData* n = a_graph.Live(a_node);
    if (n == nullptr)
    {
        return;
    }
    if (NodeData* parent = a_graph.Live(n->output))
    {
        if (n->outputPort >= 0 && n->outputPort < static_cast<int>(parent->inputs.size()))
        {
            parent->inputs[static_cast<std::size_t>(n->outputPort)].node = k_noNode;
        }
    }
    for (const NodeInput& port : n->inputs)
    {
        if (NodeData* child = a_graph.Live(port.node))
        {
            child->output = k_noNode;
            child->outputPort = -1;
        }
    }
    // The behaviour may be the one whose OnPrepare is running right now, so ownership moves to the
    // graph instead of ending here. The same goes for jobs.
    if (n->behaviour)
    {
        a_graph.deadBehaviours.push_back(std::move(n->behaviour));
    }
    if (n->job)
    {
        a_graph.deadJobs.push_back(std::move(n->job));
    }
    if (n->type == EAnimNodeType::PoseJob)
    {
        --a_graph.poseJobs;
    }
    n->clip.reset();
    n->inputs.clear();
    n->layers.clear();
    n->controller = nullptr;
    n->alive = false;
    ++n->generation;
    a_graph.freeNodes.push_back(a_node);
    --a_graph.liveNodes;
    // Outside a pass no callback made by Evaluate is on the stack, so the lists are emptied at
    // once. During a pass, Evaluate empties them at its end.
    if (a_graph.passDepth == 0)
    {
        a_graph.deadBehaviours.clear();
        a_graph.deadJobs.clear();
    }
}

}  // namespace detail

// The generation rises here as well as in Release: the first graph in a slot gets 1, its release
// makes that 2, and the next graph there gets 3.
AnimGraph AnimGraph::Create(std::string_view a_name, EGraphTimeMode a_timeMode)
{
    detail::Registry& r = detail::Graphs();
    std::uint32_t slot = 0;
    if (!r.freeSlots.empty())
    {
        slot = r.freeSlots.back();
        r.freeSlots.pop_back();
    }
    else
    {
        slot = static_cast<std::uint32_t>(r.graphs.size());
        r.graphs.emplace_back();
        r.generations.push_back(0);
    }
    auto g = std::make_unique<GraphData>();
    g->name = std::string(a_name);
    g->timeMode = a_timeMode;
    g->slot = slot;
    g->generation = ++r.generations[slot];
    r.graphs[slot] = std::move(g);
    return AnimGraph(slot, r.generations[slot]);
}

bool AnimGraph::IsValid() const
{
    return AnimGraphAccess::Graph(*this) != nullptr;
}

void AnimGraph::Destroy()
{
    GraphData* g = AnimGraphAccess::Graph(*this);
    if (g == nullptr)
    {
        return;
    }
    if (g->passDepth > 0)
    {
        // A behaviour may destroy the graph it runs in; free it once the pass has unwound.
        g->destroyPending = true;
        return;
    }
    detail::Release(*g);
}

// The result is a reference into the graph and ends with it, so copy the name to keep it longer.
const std::string& AnimGraph::Name() const
{
    static const std::string s_empty;
    const GraphData* g = AnimGraphAccess::Graph(*this);
    return g != nullptr ? g->name : s_empty;
}

EGraphTimeMode AnimGraph::TimeMode() const
{
    const GraphData* g = AnimGraphAccess::Graph(*this);
    return g != nullptr ? g->timeMode : EGraphTimeMode::GameTime;
}

// Stores the flag and nothing more. Evaluate does not look at it, so a stopped graph still
// advances when it is evaluated directly.
void AnimGraph::Play()
{
    if (GraphData* g = AnimGraphAccess::Graph(*this))
    {
        g->playing = true;
    }
}

void AnimGraph::Stop()
{
    if (GraphData* g = AnimGraphAccess::Graph(*this))
    {
        g->playing = false;
    }
}

bool AnimGraph::IsPlaying() const
{
    const GraphData* g = AnimGraphAccess::Graph(*this);
    return g != nullptr && g->playing;
}

int AnimGraph::NodeCount() const
{
    const GraphData* g = AnimGraphAccess::Graph(*this);
    return g != nullptr ? g->liveNodes : 0;
}

bool AnimGraph::HasPoseJobs() const
{
    const GraphData* g = AnimGraphAccess::Graph(*this);
    return g != nullptr && g->poseJobs > 0;
}

AnimNode AnimGraph::CreateClipNode(std::shared_ptr<const Clip> a_clip)
{
    GraphData* g = AnimGraphAccess::Graph(*this);
    if (g == nullptr)
    {
        return {};
    }
    if (!a_clip)
    {
        Log::Error(Str("AnimGraph '", g->name, "': a clip node needs a clip"));
        return {};
    }
    const std::uint32_t index = detail::AllocateNode(*g, EAnimNodeType::Clip);
    NodeData& n = g->nodes[index];
    n.duration = a_clip->Length();
    n.clip = std::move(a_clip);
    return AnimGraphAccess::MakeNode(*g, index);
}

AnimNode AnimGraph::CreateMixerNode(int a_inputCount, bool a_normalizeWeights)
{
    GraphData* g = AnimGraphAccess::Graph(*this);
    if (g == nullptr)
    {
        return {};
    }
    const std::uint32_t index = detail::AllocateNode(*g, EAnimNodeType::Mixer);
    NodeData& n = g->nodes[index];
    n.inputs.resize(static_cast<std::size_t>(std::max(0, a_inputCount)));
    n.normalize = a_normalizeWeights;
    return AnimGraphAccess::MakeNode(*g, index);
}

AnimNode AnimGraph::CreateLayerMixerNode(int a_inputCount)
{
    GraphData* g = AnimGraphAccess::Graph(*this);
    if (g == nullptr)
    {
        return {};
    }
    const std::uint32_t index = detail::AllocateNode(*g, EAnimNodeType::LayerMixer);
    NodeData& n = g->nodes[index];
    n.inputs.resize(static_cast<std::size_t>(std::max(0, a_inputCount)));
    // EvalLayers reads layers[i] for port i, so both arrays must have the same length;
    // AnimNode::SetInputCount resizes them together.
    n.layers.resize(n.inputs.size());
    return AnimGraphAccess::MakeNode(*g, index);
}

// A null behaviour is accepted: Prepare then skips the callback, and the node still mixes or
// passes on its inputs as a_traversal says.
AnimNode AnimGraph::CreateScriptNode(int a_inputCount, std::unique_ptr<IAnimScriptBehaviour> a_behaviour,
                                     ETraversalMode a_traversal)
{
    GraphData* g = AnimGraphAccess::Graph(*this);
    if (g == nullptr)
    {
        return {};
    }
    const std::uint32_t index = detail::AllocateNode(*g, EAnimNodeType::Script);
    NodeData& n = g->nodes[index];
    n.inputs.resize(static_cast<std::size_t>(std::max(0, a_inputCount)));
    n.behaviour = std::move(a_behaviour);
    n.traversal = a_traversal;
    return AnimGraphAccess::MakeNode(*g, index);
}

// The node does not own the controller. The caller keeps it alive while a pass can reach the node,
// or clears it with SetController(nullptr); a null controller yields the bind pose without root
// motion.
AnimNode AnimGraph::CreateControllerNode(IAnimatorController* a_controller)
{
    GraphData* g = AnimGraphAccess::Graph(*this);
    if (g == nullptr)
    {
        return {};
    }
    const std::uint32_t index = detail::AllocateNode(*g, EAnimNodeType::Controller);
    g->nodes[index].controller = a_controller;
    return AnimGraphAccess::MakeNode(*g, index);
}

AnimNode AnimGraph::CreatePoseJobNode(std::unique_ptr<IPoseJob> a_job)
{
    GraphData* g = AnimGraphAccess::Graph(*this);
    if (g == nullptr)
    {
        return {};
    }
    if (!a_job)
    {
        Log::Error(Str("AnimGraph '", g->name, "': a pose-job node needs a job"));
        return {};
    }
    const std::uint32_t index = detail::AllocateNode(*g, EAnimNodeType::PoseJob);
    NodeData& n = g->nodes[index];
    n.inputs.resize(1);
    n.job = std::move(a_job);
    return AnimGraphAccess::MakeNode(*g, index);
}

namespace
{

// ---- prepare phase -------------------------------------------------------------------------

void Prepare(GraphData& a_graph, std::uint32_t a_node, float a_parentStep, float a_weight, float a_passDelta)
{
    NodeData* n = a_graph.Live(a_node);
    // Stops a second step when a callback moves an already prepared node to a place the walk has
    // yet to reach.
    if (n == nullptr || n->preparedPass == a_graph.passIndex)
    {
        return;
    }
    n->preparedPass = a_graph.passIndex;
    // The step is scaled at each level: 0.1 s through a node of speed 2 gives its inputs 0.2 s. A
    // paused node hands down zero, so the branch below it stands still too, yet a pending SetTime
    // jump is still applied.
    const float step = n->playing ? a_parentStep * n->speed : 0.0f;
    // The set-twice rule lives here: the pass covers prevTime -> time + step, so a time set twice
    // in succession (prevTime == time) contributes only the step.
    n->passStep = step;
    // With both times at 1.0 and a step of 0.2 the pass covers 1.0 to 1.2. After one SetTime(3.0)
    // it covers 1.0 to 3.2, jump included; after a second SetTime(3.0) it covers 3.0 to 3.2.
    n->passFrom = n->prevTime;
    n->passTo = n->time + step;
    n->time = n->passTo;
    // Making both times equal uses up a pending jump, so the next pass covers just its own step.
    n->prevTime = n->passTo;

    if (n->type == EAnimNodeType::Script && n->behaviour)
    {
        // Taken before the callback, so the lookup afterwards can tell this node from a new one
        // that was given the same index.
        const std::uint32_t generation = n->generation;
        // The behaviour may destroy this node; its object survives until the pass ends.
        IAnimScriptBehaviour* behaviour = n->behaviour.get();
        behaviour->OnPrepare(AnimGraphAccess::MakeNode(a_graph, a_node),
                             AnimFrameInfo{a_passDelta, step, a_weight});
        n = a_graph.Find(a_node, generation);
        if (n == nullptr)
        {
            return;
        }
    }
    else if (n->type == EAnimNodeType::Controller && n->controller != nullptr)
    {
        n->controller->PrepareFrame(step);
    }
    // Read the ports afresh each iteration: callbacks below may rewire this node.
    for (std::size_t i = 0; i < n->inputs.size(); ++i)
    {
        const NodeInput port = n->inputs[i];
        if (port.node != k_noNode)
        {
            // The weight handed down is the product of raw port weights: a normalising mixer with
            // weights 2 and 2 passes on 2, not 0.5.
            Prepare(a_graph, port.node, step, a_weight * port.weight, a_passDelta);
        }
    }
}

// ---- evaluate phase ------------------------------------------------------------------------

struct EvalContext
{
    GraphData& graph;
    const Skeleton* skeleton;
    std::span<const Transform> bind;
    std::span<const Transform> scene;
    // Zero in a pass without a pose. The spans are then empty and skeleton is null, while root
    // motion is still worked out.
    std::size_t joints;
    int rootJoint;
};

// Gives the scratch pose for one level of the walk. The caller's own pose serves as level 0, so
// requests start at 1. Nodes on one level share a buffer, so its content lasts until the next
// sibling is evaluated, and it is not cleared between uses. Spans handed out for upper levels must
// stay valid while deeper calls grow the pool.
std::span<Transform> Buffer(EvalContext& a_ctx, int a_depth)
{
    auto& pool = a_ctx.graph.pool;
    const auto d = static_cast<std::size_t>(a_depth);
    if (pool.size() <= d)
    {
        pool.resize(d + 1);
    }
    if (pool[d].size() < a_ctx.joints)
    {
        pool[d].resize(a_ctx.joints);
    }
    return std::span<Transform>(pool[d]).first(a_ctx.joints);
}

void EvalNode(EvalContext& a_ctx, std::uint32_t a_node, int a_depth, std::span<Transform> a_out,
              RootMotionDelta& a_motion);

// Sums poses and root motions by weight. When normalising, weights 2 and 6 become 0.25 and 0.75.
// Otherwise 0.3 and 0.5 stay as they are and the bind pose fills the missing 0.2, while a sum
// above one is used unscaled.
void EvalMix(EvalContext& a_ctx, const NodeData& a_n, int a_depth, std::span<Transform> a_out,
             RootMotionDelta& a_motion, bool a_normalize)
{
    // Must count the same ports as the blending loop below, or the scaled weights would not add up
    // to one.
    float sum = 0.0f;
    for (const NodeInput& port : a_n.inputs)
    {
        if (port.weight > 0.0f && a_ctx.graph.Live(port.node) != nullptr)
        {
            sum += port.weight;
        }
    }
    if (a_normalize && !(sum > 0.0f))
    {
        detail::Copy(a_out, a_ctx.bind);
        a_motion = {};
        return;
    }
    const float scale = a_normalize ? 1.0f / sum : 1.0f;
    bool first = true;
    Vec3 position = Vec3::Zero();
    // Starts at zero, not identity, because it is a running sum and identity would bring in weight
    // of its own.
    Quat rotation{0.0f, 0.0f, 0.0f, 0.0f};
    // One buffer serves the inputs in turn, since each result is folded into a_out before the next
    // input overwrites it.
    const std::span<Transform> child = Buffer(a_ctx, a_depth + 1);
    for (std::size_t i = 0; i < a_n.inputs.size(); ++i)
    {
        const NodeInput port = a_n.inputs[i];
        const float w = port.weight * scale;
        if (!(w > 0.0f) || a_ctx.graph.Live(port.node) == nullptr)
        {
            continue;  // a faded-out input costs nothing
        }
        RootMotionDelta motion;
        const NodeData& input = a_ctx.graph.nodes[port.node];
        const Clip* clip = input.type == EAnimNodeType::Clip ? input.clip.get() : nullptr;
        // A clip with another joint count must not write into a_out. It goes through EvalNode,
        // which uses the bind pose instead but still reports root motion. In a pass without a
        // pose, joints is 0 and clips that have joints take that way too.
        if (clip != nullptr && static_cast<std::size_t>(clip->JointCount()) == a_ctx.joints)
        {
            // Clip inputs sample straight into the sum (normalised once at the end).
            clip->AccumulatePose(input.time, w, a_out, first);
            // The span is left over from an earlier pass if a callback wired this input in after
            // the walk had gone by. Such an input shows its pose but adds no motion yet.
            if (input.preparedPass == a_ctx.graph.passIndex)
            {
                motion = clip->RootMotion(input.passFrom, input.passTo);
            }
        }
        else
        {
            EvalNode(a_ctx, port.node, a_depth + 1, child, motion);
            if (first)
            {
                detail::Scaled(a_out, child, w);
            }
            else
            {
                detail::Accumulate(a_out, child, w);
            }
        }
        first = false;
        position += motion.deltaPosition * w;
        detail::AddScaled(rotation, motion.deltaRotation, w);
    }
    if (!a_normalize && sum < 1.0f)
    {
        // Weights short of one are made up from the reference pose, which does not move.
        const float rest = 1.0f - sum;
        // first is still true when no input had weight. The bind pose must then start the sum, as
        // a_out may hold old content.
        if (first)
        {
            detail::Scaled(a_out, a_ctx.bind, rest);
        }
        else
        {
            detail::Accumulate(a_out, a_ctx.bind, rest);
        }
        first = false;
        // The resting share pulls the turn towards identity. Position needs no such term: an input
        // of weight 0.6 that moves 1.0 already adds just 0.6.
        detail::AddScaled(rotation, Quat::Identity(), rest);
    }
    detail::NormalizeRotations(a_out);
    a_motion = {position, detail::NormalizedOrIdentity(rotation)};
}

// Later ports work on what earlier ones left in a_out, so port order matters. With no active layer
// the result is the bind pose without root motion.
void EvalLayers(EvalContext& a_ctx, const NodeData& a_n, int a_depth, std::span<Transform> a_out,
                RootMotionDelta& a_motion)
{
    detail::Copy(a_out, a_ctx.bind);
    a_motion = {};
    const std::span<Transform> child = Buffer(a_ctx, a_depth + 1);
    for (std::size_t i = 0; i < a_n.inputs.size(); ++i)
    {
        const NodeInput port = a_n.inputs[i];
        if (!(port.weight > 0.0f) || a_ctx.graph.Live(port.node) == nullptr)
        {
            continue;
        }
        const detail::LayerInput& layer = a_n.layers[i];
        const BodyMask* mask = layer.mask.get();
        RootMotionDelta motion;
        if (layer.additive)
        {
            EvalNode(a_ctx, port.node, a_depth + 1, child, motion);
            detail::Additive(a_out, child, a_ctx.bind, port.weight, mask);
            continue;  // additive layers leave root motion alone
        }
        const float w = std::min(port.weight, 1.0f);
        // The child may overwrite all of a_out only at full weight and without a mask; otherwise
        // the pose beneath is still needed for the blend.
        if (w >= 1.0f && mask == nullptr)
        {
            EvalNode(a_ctx, port.node, a_depth, a_out, motion);  // full override: write in place
        }
        else
        {
            EvalNode(a_ctx, port.node, a_depth + 1, child, motion);
            detail::Override(a_out, child, w, mask);
        }
        // A layer masked off the root joint, such as a wave of one arm, must not steer the
        // movement of the whole body.
        if (mask == nullptr || a_ctx.rootJoint < 0 || mask->Includes(a_ctx.rootJoint))
        {
            a_motion = detail::BlendMotion(a_motion, motion, w);
        }
    }
}

// Writes one node's pose to a_out and its motion to a_motion. a_depth is the level a_out belongs
// to, so a node that needs a second pose takes a_depth + 1. A dead or missing node counts as the
// bind pose at rest, which lets callers pass k_noNode.
void EvalNode(EvalContext& a_ctx, std::uint32_t a_node, int a_depth, std::span<Transform> a_out,
              RootMotionDelta& a_motion)
{
    a_motion = {};
    const NodeData* n = a_ctx.graph.Live(a_node);
    if (n == nullptr)
    {
        detail::Copy(a_out, a_ctx.bind);
        return;
    }
    const bool prepared = n->preparedPass == a_ctx.graph.passIndex;
    switch (n->type)
    {
        case EAnimNodeType::Clip:
        {
            const Clip* clip = n->clip.get();
            if (!a_out.empty())
            {
                if (clip != nullptr && static_cast<std::size_t>(clip->JointCount()) == a_ctx.joints)
                {
                    // Uses the current time, not passTo: a SetTime made after this node was
                    // prepared shows in the pose now, while its root motion waits for the next
                    // pass.
                    clip->SamplePose(n->time, a_out);
                }
                else
                {
                    detail::Copy(a_out, a_ctx.bind);
                }
            }
            if (clip != nullptr && prepared)
            {
                a_motion = clip->RootMotion(n->passFrom, n->passTo);
            }
            return;
        }
        case EAnimNodeType::Mixer:
            EvalMix(a_ctx, *n, a_depth, a_out, a_motion, n->normalize);
            return;
        case EAnimNodeType::LayerMixer:
            EvalLayers(a_ctx, *n, a_depth, a_out, a_motion);
            return;
        case EAnimNodeType::Script:
            if (n->traversal == ETraversalMode::PassThrough)
            {
                EvalNode(a_ctx, n->inputs.empty() ? k_noNode : n->inputs[0].node, a_depth, a_out, a_motion);
            }
            else
            {
                EvalMix(a_ctx, *n, a_depth, a_out, a_motion, false);
            }
            return;
        case EAnimNodeType::Controller:
            // Joints the controller leaves alone stay in the bind pose. It is also called in a
            // pass without a pose, with a null skeleton and an empty span.
            detail::Copy(a_out, a_ctx.bind);
            if (n->controller != nullptr)
            {
                n->controller->Evaluate(a_ctx.skeleton, a_out, a_motion);
            }
            return;
        case EAnimNodeType::PoseJob:
        {
            // A separate input buffer lets the job write one joint without changing what it reads
            // for the next. The copy into a_out lets untouched joints pass through.
            const std::span<Transform> input = Buffer(a_ctx, a_depth + 1);
            RootMotionDelta inputMotion;
            EvalNode(a_ctx, n->inputs.empty() ? k_noNode : n->inputs[0].node, a_depth + 1, input,
                     inputMotion);
            detail::Copy(a_out, input);
            if (n->job)
            {
                PoseStream stream(a_ctx.skeleton, n->passStep, input, a_out, a_ctx.scene, inputMotion);
                n->job->ProcessAnimation(stream);
                n->job->ProcessRootMotion(stream);
                a_motion = stream.OutputRootMotion();
            }
            else
            {
                a_motion = inputMotion;
            }
            return;
        }
        case EAnimNodeType::None:
            break;
    }
    detail::Copy(a_out, a_ctx.bind);
}

}  // namespace

// Root motion is cleared before the checks, so a refused call reports no movement; it leaves the
// pose buffer as it was. An invalid output node is not refused: nothing is prepared and the bind
// pose is written.
void AnimGraph::Evaluate(AnimNode a_output, float a_deltaTime, AnimPass& a_pass)
{
    a_pass.rootMotion = {};
    GraphData* g = AnimGraphAccess::Graph(*this);
    if (g == nullptr)
    {
        return;
    }
    // A nested pass would change the pass index and overwrite the scratch poses that the outer one
    // is using.
    if (g->passDepth > 0)
    {
        Log::Error(Str("AnimGraph '", g->name, "': cannot evaluate the graph inside its own pass"));
        return;
    }
    std::size_t joints =
        a_pass.skeleton != nullptr ? static_cast<std::size_t>(a_pass.skeleton->JointCount()) : 0;
    if (a_pass.pose.size() < joints)
    {
        Log::Error(Str("AnimGraph '", g->name, "': the pose buffer holds ", a_pass.pose.size(),
                       " joints, the skeleton has ", joints));
        // The pass goes on without a pose, so node times and root motion still advance.
        joints = 0;
    }
    const bool ownNode = a_output.IsValid() && AnimGraphAccess::Graph(a_output) == g;
    if (a_output.IsValid() && !ownNode)
    {
        Log::Error(Str("AnimGraph '", g->name, "': the output node belongs to another graph"));
        return;
    }
    if (++g->passIndex == 0)
    {
        g->passIndex = 1;  // 0 marks "never prepared"
    }
    g->passDepth = 1;
    const std::uint32_t output = ownNode ? AnimGraphAccess::Index(a_output) : k_noNode;
    if (ownNode)
    {
        Prepare(*g, output, a_deltaTime, 1.0f, a_deltaTime);
    }
    const std::span<const Transform> bind =
        joints > 0 ? a_pass.skeleton->BindPose().first(joints) : std::span<const Transform>();
    const std::span<const Transform> scene = a_pass.scenePose.size() == joints ? a_pass.scenePose : bind;
    const int rootJoint = a_pass.skeleton != nullptr ? a_pass.skeleton->RootMotionJoint() : -1;
    EvalContext ctx{*g, joints > 0 ? a_pass.skeleton : nullptr, bind, scene, joints, rootJoint};
    EvalNode(ctx, output, 0, a_pass.pose.first(joints), a_pass.rootMotion);
    // The order matters: dead objects go once the callbacks have returned, and the graph goes
    // last, because g dangles after Release. The flag is read through g, as handles no longer find
    // a graph that waits for destruction.
    g->passDepth = 0;
    g->deadBehaviours.clear();
    g->deadJobs.clear();
    if (g->destroyPending)
    {
        detail::Release(*g);
    }
}

RootMotionDelta AnimGraph::Evaluate(AnimNode a_output, float a_deltaTime)
{
    AnimPass pass;
    Evaluate(a_output, a_deltaTime, pass);
    return pass.rootMotion;
}

}  // namespace engine
