#pragma once
// The engine animator: a scene component that plays a mixing graph on its node's character.
//
// Each pass (per frame in the animation slot, or inside every physics step when the update mode
// is PhysicsStep) it evaluates the graph from its output node with the phase's delta time, writes
// the pose to the joint nodes (the nodes named like the skeleton's joints below this node, each
// searched below its parent joint's node first), and keeps the pass's root motion:
//   RootDeltaPosition  world space: node rotation x the pass's delta (metres)
//   RootDeltaRotation  the pass's turn
//   RootRotation       node rotation x RootDeltaRotation
//   RootVelocity       RootDeltaPosition / delta time (metres per second; 0 for a zero step)
// After a pass that evaluated a graph (in the root-motion slot, or right after the pass in a
// physics step) it calls OnRootMotion on the node's components; when none of them is an enabled
// IRootMotionHandler and apply-root-motion is set, it moves the node by the delta itself.
//
// A graph is played only while it is valid and playing (AnimGraph::Play); a graph with the Manual
// time mode is left to its owner. The component does not own a graph given to Play. When nothing
// is played and a controller is set, the component plays the controller through a graph of its
// own ("<node>_Controller", one controller node). Main thread only.

#include <memory>
#include <vector>

#include "engine/animation/AnimGraph.h"
#include "engine/animation/HumanBone.h"
#include "engine/animation/Skeleton.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{

class IAnimatorController;
class World;

enum class EAnimatorUpdateMode
{
    PerFrame = 0,
    PhysicsStep = 1,
};

template <>
struct EnumNames<EAnimatorUpdateMode>
{
    static constexpr std::string_view k_typeName = "EAnimatorUpdateMode";
    static constexpr std::pair<std::string_view, EAnimatorUpdateMode> k_values[] = {
        {"PerFrame", EAnimatorUpdateMode::PerFrame},
        {"PhysicsStep", EAnimatorUpdateMode::PhysicsStep},
    };
};

class AnimationComponent : public Component
{
public:
    // Authored settings.
    EAnimatorUpdateMode m_updateMode = EAnimatorUpdateMode::PerFrame;
    bool m_applyRootMotion = false;
    std::shared_ptr<const Skeleton> m_skeleton;

    static void DescribeFields(FieldList& a_fields);

    AnimationComponent() = default;
    ~AnimationComponent() override;

    // Plays a_graph from a_output each pass (replacing what was played). The graph must also be
    // playing (AnimGraph::Play) for passes to run.
    void Play(AnimGraph a_graph, AnimNode a_output);
    void StopPlaying();
    AnimGraph PlayingGraph() const { return m_graph; }
    AnimNode OutputNode() const { return m_output; }

    EAnimatorUpdateMode UpdateMode() const { return m_updateMode; }
    void SetUpdateMode(EAnimatorUpdateMode a_mode) { m_updateMode = a_mode; }
    bool ApplyRootMotion() const { return m_applyRootMotion; }
    void SetApplyRootMotion(bool a_apply) { m_applyRootMotion = a_apply; }

    const Skeleton* GetSkeleton() const { return m_skeleton.get(); }
    // Rebinds the joint nodes on the next pass.
    void SetSkeleton(std::shared_ptr<const Skeleton> a_skeleton);
    // The scene node of a joint, or null when the joint has no node.
    Node* JointNode(int a_joint);
    bool IsHumanoid() const { return m_skeleton != nullptr && m_skeleton->IsHumanoid(); }
    // The scene node of a humanoid bone; null when the skeleton does not map it or no node exists.
    Node* HumanBoneNode(EHumanBone a_bone);
    int HumanBoneJoint(EHumanBone a_bone) const { return m_skeleton ? m_skeleton->HumanJoint(a_bone) : -1; }

    // The state-machine animator that drives this character, if any (not owned by the graph).
    bool HasController() const { return m_controller != nullptr; }
    IAnimatorController* Controller() const { return m_controller.get(); }
    void SetController(std::shared_ptr<IAnimatorController> a_controller);

    // Root motion of the last pass (see above).
    const Vec3& RootDeltaPosition() const { return m_deltaPosition; }
    const Quat& RootDeltaRotation() const { return m_deltaRotation; }
    const Quat& RootRotation() const { return m_rootRotation; }
    const Vec3& RootVelocity() const { return m_velocity; }
    // The last pass's local pose (empty without a skeleton).
    std::span<const Transform> Pose() const { return m_pose; }

    // One pass and the root-motion delivery, as the frame loop runs them; public for tools and
    // tests that drive a component by hand.
    void RunPass(float a_deltaTime);
    void DeliverRootMotion();

    // Registers the component types ("AnimationComponent", "Animator") and the clip, skeleton,
    // body-mask and controller asset loaders.
    static void RegisterTypes();

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    void Bind();
    void ReleaseControllerGraph();
    bool IsActiveForPasses() const { return IsEnabled() && IsStarted() && !IsPendingDestroy(); }

    AnimGraph m_graph;
    AnimNode m_output;
    AnimGraph m_controllerGraph;  // owned; plays the controller when no graph is given
    AnimNode m_controllerNode;
    std::shared_ptr<IAnimatorController> m_controller;
    std::vector<Handle<Node>> m_jointNodes;
    std::vector<Transform> m_pose;
    std::vector<Transform> m_scenePose;
    bool m_bound = false;
    bool m_passRan = false;  // the last RunPass evaluated a graph
    World* m_world = nullptr;

    Vec3 m_deltaPosition = Vec3::Zero();
    Quat m_deltaRotation = Quat::Identity();
    Quat m_rootRotation = Quat::Identity();
    Vec3 m_velocity = Vec3::Zero();

    friend class AnimationSystem;
};

}  // namespace engine
