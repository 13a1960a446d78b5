#pragma once
// Internal: the storage behind AnimGraph and AnimNode handles. Not part of the public API.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/AnimGraph.h"
#include "engine/animation/BodyMask.h"
#include "engine/animation/Clip.h"
#include "engine/animation/IAnimScriptBehaviour.h"
#include "engine/animation/IAnimatorController.h"
#include "engine/animation/IPoseJob.h"

namespace engine::detail
{

inline constexpr std::uint32_t k_noNode = UINT32_MAX;

struct NodeInput
{
    std::uint32_t node = k_noNode;
    float weight = 0.0f;
};

struct LayerInput
{
    std::shared_ptr<const BodyMask> mask;
    bool additive = false;
};

struct NodeData
{
    std::uint32_t generation = 1;
    bool alive = false;
    EAnimNodeType type = EAnimNodeType::None;
    std::vector<NodeInput> inputs;
    std::vector<LayerInput> layers;  // layer mixers: parallel to inputs
    std::uint32_t output = k_noNode;
    int outputPort = -1;

    float time = 0.0f;
    float prevTime = 0.0f;
    float speed = 1.0f;
    float duration = 0.0f;
    bool playing = true;
    bool normalize = true;
    ETraversalMode traversal = ETraversalMode::Mix;

    // Set by the prepare phase: the interval this pass covers and the node's step.
    std::uint32_t preparedPass = 0;
    float passFrom = 0.0f;
    float passTo = 0.0f;
    float passStep = 0.0f;

    std::shared_ptr<const Clip> clip;
    std::unique_ptr<IAnimScriptBehaviour> behaviour;
    IAnimatorController* controller = nullptr;
    std::unique_ptr<IPoseJob> job;
};

struct GraphData
{
    std::string name;
    EGraphTimeMode timeMode = EGraphTimeMode::GameTime;
    bool playing = false;
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;

    // A deque keeps node references stable while callbacks create nodes mid-pass.
    std::deque<NodeData> nodes;
    std::vector<std::uint32_t> freeNodes;
    int liveNodes = 0;
    int poseJobs = 0;

    std::uint32_t passIndex = 0;
    int passDepth = 0;
    bool destroyPending = false;
    // Behaviours and jobs of nodes destroyed mid-pass; a behaviour may destroy its own node.
    std::vector<std::unique_ptr<IAnimScriptBehaviour>> deadBehaviours;
    std::vector<std::unique_ptr<IPoseJob>> deadJobs;
    // Pose buffers by evaluation depth.
    std::vector<std::vector<Transform>> pool;

    NodeData* Find(std::uint32_t a_node, std::uint32_t a_gen)
    {
        if (a_node >= nodes.size())
        {
            return nullptr;
        }
        NodeData& n = nodes[a_node];
        return n.alive && n.generation == a_gen ? &n : nullptr;
    }
    NodeData* Live(std::uint32_t a_node)
    {
        if (a_node == k_noNode || a_node >= nodes.size())
        {
            return nullptr;
        }
        NodeData& n = nodes[a_node];
        return n.alive ? &n : nullptr;
    }
};

// The process-wide table of graphs.
GraphData* FindGraph(std::uint32_t a_slot, std::uint32_t a_gen);

}  // namespace engine::detail

namespace engine
{

// Builds handles from storage indices (AnimGraph and AnimNode keep their constructors private).
struct AnimGraphAccess
{
    static AnimNode MakeNode(const detail::GraphData& a_graph, std::uint32_t a_node)
    {
        return AnimNode(a_graph.slot, a_graph.generation, a_node, a_graph.nodes[a_node].generation);
    }
    static AnimGraph MakeGraph(const detail::GraphData& a_graph)
    {
        return AnimGraph(a_graph.slot, a_graph.generation);
    }
    static detail::GraphData* Graph(const AnimNode& a_node)
    {
        return detail::FindGraph(a_node.m_graph, a_node.m_graphGen);
    }
    static detail::GraphData* Graph(const AnimGraph& a_graph)
    {
        return detail::FindGraph(a_graph.m_slot, a_graph.m_gen);
    }
    static detail::NodeData* Node(const AnimNode& a_node)
    {
        detail::GraphData* g = Graph(a_node);
        return g != nullptr ? g->Find(a_node.m_node, a_node.m_nodeGen) : nullptr;
    }
    static std::uint32_t Index(const AnimNode& a_node) { return a_node.m_node; }
};

}  // namespace engine

namespace engine::detail
{

// Shared by AnimGraph and AnimNode (AnimGraph.cpp).
std::uint32_t AllocateNode(GraphData& a_graph, EAnimNodeType a_type);
void DestroyNode(GraphData& a_graph, std::uint32_t a_node);
const char* NodeTypeName(EAnimNodeType a_type);

}  // namespace engine::detail
