/*
 * Evaluates an animation graph once per pass, copies the resulting pose onto scene nodes and turns
 * the graph's root motion into world-space movement. RunPass picks the graph given to Play or,
 * failing that, a private graph wrapped around the controller, then binds joints to nodes if
 * needed, evaluates and writes back. DeliverRootMotion comes after it and uses the deltas RunPass
 * stored. Joint nodes are looked up by name in Bind and cached until the skeleton changes.
 * OnCreate and OnDestroy join and leave the AnimationSystem, which drives both calls.
 */
#include "engine/animation/AnimationComponent.h"

#include "engine/animation/AnimationAssets.h"
#include "engine/animation/AnimationSystem.h"
#include "engine/animation/Animator.h"
#include "engine/animation/BodyMask.h"
#include "engine/animation/IAnimatorController.h"
#include "engine/animation/IRootMotionHandler.h"
#include "engine/scene/AssetRegistry.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace engine
{

// Just the three authored settings are listed. The graph, controller, joint handles and pose are
// runtime state, set through calls or rebuilt by Bind.
void AnimationComponent::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_updateMode", &AnimationComponent::m_updateMode);
    a_fields.Add("m_applyRootMotion", &AnimationComponent::m_applyRootMotion);
    a_fields.Add("m_skeleton", &AnimationComponent::m_skeleton);
}

// Also registers Animator through its own RegisterTypes, so one call here covers both components
// and their asset loaders.
void AnimationComponent::RegisterTypes()
{
    ComponentRegistry::Register<AnimationComponent>("AnimationComponent");
    Animator::RegisterTypes();
    AssetRegistry::RegisterLoader<Clip>(
        [](const std::filesystem::path& a_path, std::string& a_error) -> std::shared_ptr<Clip>
        { return AnimationAssets::ReadClip(a_path, a_error); });
    AssetRegistry::RegisterLoader<BodyMask>(
        [](const std::filesystem::path& a_path, std::string& a_error) -> std::shared_ptr<BodyMask>
        { return BodyMask::ReadFile(a_path, a_error); });
    AssetRegistry::RegisterLoader<Skeleton>(
        [](const std::filesystem::path& a_path, std::string& a_error) -> std::shared_ptr<Skeleton>
        { return AnimationAssets::ReadSkeleton(a_path, a_error); });
}

AnimationComponent::~AnimationComponent()
{
    // Runs even when OnDestroy already did the same; the members were reset to empty handles by
    // then.
    ReleaseControllerGraph();
    // A component destroyed without OnDestroy (its world torn down) must not stay listed.
    if (m_world != nullptr)
    {
        AnimationSystem::Remove(*m_world, *this);
    }
}

void AnimationComponent::OnCreate()
{
    // The world is remembered because OnDestroy and the destructor need it to leave the system. A
    // null m_world means the component is not listed.
    m_world = &GetWorld();
    AnimationSystem::Add(*m_world, *this);
}

void AnimationComponent::OnDestroy()
{
    ReleaseControllerGraph();
    if (m_world != nullptr)
    {
        AnimationSystem::Remove(*m_world, *this);
        // Cleared so that the destructor does not remove the component a second time.
        m_world = nullptr;
    }
}

// Only stores the handles; nothing is evaluated until the next RunPass. A valid graph given here
// takes precedence over the controller.
void AnimationComponent::Play(AnimGraph a_graph, AnimNode a_output)
{
    m_graph = a_graph;
    m_output = a_output;
}

// With m_graph empty, the next pass falls back to the controller if one is set. Its private graph
// was kept meanwhile, so it is reused rather than created again.
void AnimationComponent::StopPlaying()
{
    m_graph = {};
    m_output = {};
}

void AnimationComponent::SetController(std::shared_ptr<IAnimatorController> a_controller)
{
    m_controller = std::move(a_controller);
    // The node holds a plain pointer: keep it in step with the owned controller.
    m_controllerNode.SetController(m_controller.get());
    // Swapping one controller for another keeps the private graph and only repoints its node.
    // Without a controller the graph has nothing to play, so it is destroyed.
    if (!m_controller)
    {
        ReleaseControllerGraph();
    }
}

void AnimationComponent::ReleaseControllerGraph()
{
    m_controllerGraph.Destroy();
    // The handles are emptied as well, so that RunPass finds no valid graph and builds a new one
    // when a controller is set again.
    m_controllerGraph = {};
    m_controllerNode = {};
}

void AnimationComponent::SetSkeleton(std::shared_ptr<const Skeleton> a_skeleton)
{
    m_skeleton = std::move(a_skeleton);
    // Binding waits for the next RunPass or JointNode call, so several changes in a row cost one
    // search.
    m_bound = false;
}

namespace
{

// Checks the direct children first, then searches each child's subtree in order; the root itself
// is not tested. This is not breadth-first: with children A and B, a match at A/C/X is found
// before B/X, although B/X is nearer.
Node* FindBelow(Node& a_root, std::string_view a_name)
{
    for (Node* child : a_root.Children())
    {
        if (child->Name() == a_name)
        {
            return child;
        }
    }
    for (Node* child : a_root.Children())
    {
        if (Node* found = FindBelow(*child, a_name))
        {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

void AnimationComponent::Bind()
{
    // Set before the early return, so a component without a skeleton counts as bound and JointNode
    // does not repeat the work on each call.
    m_bound = true;
    m_jointNodes.clear();
    const int joints = m_skeleton ? m_skeleton->JointCount() : 0;
    m_pose.assign(static_cast<std::size_t>(joints), Transform{});
    m_scenePose.assign(static_cast<std::size_t>(joints), Transform{});
    if (joints == 0)
    {
        return;
    }
    // Starting from the bind pose gives joints without a node a sensible value before the first
    // evaluation.
    m_skeleton->BindPose(m_pose);
    m_jointNodes.resize(static_cast<std::size_t>(joints));
    // A parent's handle is used to find its child, so the parent must come earlier in the
    // skeleton's order. A joint whose parent has no node yet is searched from the component's node
    // instead.
    for (int j = 0; j < joints; ++j)
    {
        const SkeletonJoint& joint = m_skeleton->JointAt(j);
        Node* found = nullptr;
        // Search below the parent joint's node first, so that two characters nested in one
        // hierarchy do not steal each other's joints.
        if (joint.parent >= 0)
        {
            if (Node* parent = m_jointNodes[static_cast<std::size_t>(joint.parent)].Get())
            {
                found = FindBelow(*parent, joint.name);
            }
        }
        if (found == nullptr)
        {
            found = FindBelow(GetNode(), joint.name);
        }
        m_jointNodes[static_cast<std::size_t>(j)] = Handle<Node>(found);
    }
}

Node* AnimationComponent::JointNode(int a_joint)
{
    // Binding on demand lets callers ask for nodes before the first pass has run.
    if (!m_bound)
    {
        Bind();
    }
    if (a_joint < 0 || a_joint >= static_cast<int>(m_jointNodes.size()))
    {
        return nullptr;
    }
    return m_jointNodes[static_cast<std::size_t>(a_joint)].Get();
}

Node* AnimationComponent::HumanBoneNode(EHumanBone a_bone)
{
    // An unmapped bone, or a missing skeleton, gives joint -1, which JointNode answers with null.
    return JointNode(HumanBoneJoint(a_bone));
}

void AnimationComponent::RunPass(float a_deltaTime)
{
    // Reset before any early return, so a skipped pass reports no movement instead of repeating
    // the previous delta.
    m_deltaPosition = Vec3::Zero();
    m_deltaRotation = Quat::Identity();
    m_velocity = Vec3::Zero();
    m_rootRotation = GetNode().Rotation();
    m_passRan = false;
    AnimGraph graph = m_graph;
    AnimNode output = m_output;
    // Tests validity, not playing: a valid but stopped graph from Play still blocks the
    // controller, and the pass ends at the check below.
    if (!graph.IsValid() && m_controller)
    {
        if (!m_controllerGraph.IsValid())
        {
            m_controllerGraph = AnimGraph::Create(GetNode().Name() + "_Controller");
            m_controllerNode = m_controllerGraph.CreateControllerNode(m_controller.get());
            m_controllerGraph.Play();
        }
        graph = m_controllerGraph;
        output = m_controllerNode;
    }
    if (!graph.IsPlaying() || graph.TimeMode() == EGraphTimeMode::Manual || !output.IsValid())
    {
        return;
    }
    // The authored field may have been replaced without SetSkeleton.
    if (!m_bound || m_pose.size() != static_cast<std::size_t>(m_skeleton ? m_skeleton->JointCount() : 0))
    {
        Bind();
    }
    const std::size_t joints = m_pose.size();
    // The nodes' current transforms are gathered only when the graph has jobs that need them. A
    // joint without a node uses its pose from the previous pass, or the bind pose after a fresh
    // Bind.
    if (joints > 0 && graph.HasPoseJobs())
    {
        for (std::size_t j = 0; j < joints; ++j)
        {
            if (const Node* node = m_jointNodes[j].Get())
            {
                m_scenePose[j] = {node->LocalPosition(), node->LocalRotation(), node->LocalScale()};
            }
            else
            {
                m_scenePose[j] = m_pose[j];
            }
        }
    }
    // Without joints the graph is still evaluated, with a null skeleton, so root motion can come
    // out of a character that has no pose.
    AnimPass pass{joints > 0 ? m_skeleton.get() : nullptr, m_scenePose, m_pose, {}};
    graph.Evaluate(output, a_deltaTime, pass);
    m_passRan = true;
    for (std::size_t j = 0; j < joints; ++j)
    {
        if (Node* node = m_jointNodes[j].Get())
        {
            node->SetLocalPosition(m_pose[j].translation);
            node->SetLocalRotation(m_pose[j].rotation);
            node->SetLocalScale(m_pose[j].scale);
        }
    }
    const Quat rotation = GetNode().Rotation();
    // The graph's delta is relative to the character, so the node's rotation carries it into world
    // space: after a half turn about the y axis, (0, 0, 1) becomes (0, 0, -1).
    m_deltaPosition = rotation * pass.rootMotion.deltaPosition;
    m_deltaRotation = pass.rootMotion.deltaRotation;
    m_rootRotation = (rotation * m_deltaRotation).Normalized();
    // A delta of 0.05 m over 0.02 s gives 2.5 m/s. The test keeps a zero step from dividing by
    // zero.
    m_velocity = a_deltaTime > 0.0f ? m_deltaPosition / a_deltaTime : Vec3::Zero();
}

void AnimationComponent::DeliverRootMotion()
{
    // Nothing moved when no graph was evaluated: the hooks are for passes only.
    if (!m_passRan)
    {
        return;
    }
    Node& node = GetNode();
    // The hooks run before the flag is tested, so components hear about the pass even when root
    // motion is not applied.
    node.SendRootMotion();
    if (!m_applyRootMotion)
    {
        return;
    }
    // A handler has had its chance to move the node in the hook above, so moving it here too would
    // apply the delta twice.
    for (const auto& component : node.Components())
    {
        const auto* handler = dynamic_cast<const IRootMotionHandler*>(component.get());
        if (handler != nullptr && component->IsEnabled() && !component->IsPendingDestroy() &&
            handler->HandlesRootMotion())
        {
            return;
        }
    }
    // The position is read after the hooks and keeps any move they made; the rotation is the
    // absolute one from RunPass and replaces theirs.
    node.SetPositionAndRotation(node.Position() + m_deltaPosition, m_rootRotation);
}

}  // namespace engine
