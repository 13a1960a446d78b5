#pragma once
// engine/scene: the World, its nodes and components, and the frame loop.
//
// Public API in brief (details in each header):
//   World            owns nodes; Step(frameDelta) runs one frame; Time; 32 named layers;
//                    FindWithTag / FindAllWithTag / FindByName / FindByPath; FindFirst<T> /
//                    FindAll<T>; Destroy (now or after a delay, always at a frame's end);
//                    AddSystem(EFrameSlot, fn) for the modules that fill the frame's slots;
//                    LoadScene / RequestSceneLoad / InstantiateScene (JSON scene files,
//                    SceneLoader.h); Assets().
//   Node (Node.h)    name, tag, layer, active, hierarchy, local/world transform and the point /
//                    direction / vector transforms, AddComponent<T>, GetComponent<T> and the
//                    InChildren / InParent lookups, Destroy, Send* entry points for modules.
//   Component        the lifecycle hooks (OnCreate .. OnDestroy), IsEnabled / SetEnabled,
//   (Component.h)    timed sequences (StartSequence, Sequence.h), named operations and
//                    delayed calls (RegisterOperation, CallDelayed), lookup shortcuts.
//   Handle<T>        weak reference to a node or component (or a component's interface) that
//   (Handle.h)       reads as none once the object is destroyed.
//   ComponentRegistry, FieldList, RecordFields (ComponentRegistry.h, FieldList.h): component
//                    types by name and their authored fields, for scene files.
//   AssetRegistry (AssetRegistry.h): assets loaded once per path, shared.
//   FrameProbe (FrameProbe.h): a component that traces its hooks (orvo-frames).
//
// A module fills its slot once per world:
//     world.AddSystem(engine::EFrameSlot::Animation, [](engine::World& a_world) { ... });
// An animation module calls Node::SendRootMotion() after each pass of a node's animation
// component (in PhysicsAnimation for animators that animate in the physics step, otherwise in
// Animation or RootMotion); a physics module calls Node::SendTrigger* from Triggers.
//
// One frame, World::Step(frameDelta), in this order:
//   0. slot FrameStart (the frame's clock has advanced; Time::FrameCount() is the new frame's);
//   1. every physics step that falls due (a fixed-step accumulator: 0, 1 or more per frame, at
//      most MaxPhysicsStepsPerFrame(); a step is due while the physics clock plus one step does
//      not pass the frame clock),
//      each: OnPhysicsStep hooks, slot PhysicsAnimation, slot PhysicsSimulation, slot Triggers;
//      inside a step Time::DeltaTime() is the physics delta and GameTime() the step's time;
//   2. OnUpdate hooks;
//   3. due timed sequences and delayed calls (in order of due time, then of scheduling);
//   4. slot Navigation; 5. slot Animation; 6. slot RootMotion;
//   7. OnAfterAnimation hooks; 8. slot Tweens; 9. slot Draw;
//   10. end of frame: deferred destruction, including timed destructions that fell due (all
//       OnDisable of the batch, then all OnDestroy, each in creation order; then the objects are
//       freed and their handles read as none; destructions asked for by those hooks follow as
//       further batches), then a requested scene load.
// Hooks run over components in creation order (scene-file order, then run-time additions).
// A component added during a phase does not take part in that phase; its OnStart runs at the
// next start point (the start of a physics step or of the update phase). Components destroyed
// during a phase get no further hooks but their OnDisable / OnDestroy at the end of the frame.
//
// Errors are one log line (engine/core/Log.h); nothing is thrown. Main thread only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/CallbackList.h"
#include "engine/core/Time.h"
#include "engine/scene/AssetRegistry.h"
#include "engine/scene/Component.h"
#include "engine/scene/FramePhase.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scheduler.h"

namespace engine
{

class SceneLoader;

class World
{
public:
    static constexpr int k_layerCount = 32;
    using SystemId = std::uint32_t;
    using System = std::function<void(World&)>;

    World();
    // Destroys every node (OnDisable, then OnDestroy, as at the end of a frame).
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Runs one frame of a_frameDelta seconds (see the order above). Calling it from inside a
    // frame, or with a negative, NaN or infinite delta, logs an error and does nothing.
    void Step(float a_frameDelta);
    // The fixed physics step in seconds (default 0.02). Non-positive values log an error.
    void SetPhysicsDelta(float a_seconds);
    // At most this many physics steps run in one frame (default 16: 0.32 s of game time at the
    // default step). When more fall due the physics clock skips the excess whole steps, so a long
    // hitch or a tiny step can never stall the frame; the skipped time is added to
    // DroppedPhysicsTime() and the first skip logs one warning. Values below 1 log an error.
    void SetMaxPhysicsStepsPerFrame(int a_steps);
    int MaxPhysicsStepsPerFrame() const { return m_maxPhysicsSteps; }
    // Physics time skipped so far because a frame needed more steps than allowed, in seconds.
    double DroppedPhysicsTime() const { return m_droppedPhysicsTime; }
    const Time& GetTime() const { return m_time; }
    // For tests and tools that drive the clock by hand.
    Time& MutableTime() { return m_time; }
    EFramePhase Phase() const { return m_phase; }
    // 1-based index of the current physics step within this frame; 0 outside physics steps.
    int PhysicsStepIndex() const { return m_physicsStepIndex; }

    // Systems fill the slots of the frame loop. They run in the order they were added.
    SystemId AddSystem(EFrameSlot a_slot, System a_system);
    void RemoveSystem(SystemId a_id);

    // What moved: every change of a node's local transform, parent or layer enters a log, once
    // between two reads. A module that mirrors node poses (the physics world) keeps a cursor and
    // reads the nodes changed since its own last read, so it can skip every other node without
    // reading it; a node's world pose also changes with its ancestors', so the reader looks
    // below each node it gets. The log is emptied at the end of every frame and whenever a node
    // is freed: a cursor from before that reads complete = false, and its owner must look at
    // everything once. The span stays valid until the next node change.
    struct NodeChangeCursor
    {
        std::uint64_t generation = 0;
        std::size_t next = 0;
    };
    struct NodeChanges
    {
        std::span<Node* const> nodes;
        bool complete = false;
    };
    NodeChanges ReadNodeChanges(NodeChangeCursor& a_cursor);

    // Nodes. New nodes are active roots (or last children of a_parent) at the origin.
    Node& CreateNode(std::string a_name, Node* a_parent = nullptr);
    // Destroys at the end of the frame (see Node::Destroy, Component::Destroy).
    void Destroy(Node& a_node);
    void Destroy(Component& a_component);
    // Destroys at the end of the first frame whose frame time is a_delaySeconds or more after
    // now (0: this frame). Destroying earlier by other means cancels nothing and is harmless.
    void Destroy(Node& a_node, float a_delaySeconds);
    void Destroy(Component& a_component, float a_delaySeconds);
    // Root nodes in creation order.
    std::vector<Node*> Roots() const;
    // Every node in creation order (pending ones included until they are freed).
    std::size_t NodeCount() const { return m_nodes.size(); }
    // Calls a_function(Node&) for every node in creation order; nodes it creates are not visited.
    template <class F>
    void ForEachNode(F&& a_function) const
    {
        const std::size_t count = m_nodes.size();
        for (std::size_t i = 0; i < count && i < m_nodes.size(); ++i)
        {
            a_function(*m_nodes[i]);
        }
    }

    // Searches over nodes active in the hierarchy, in creation order.
    Node* FindWithTag(std::string_view a_tag) const;
    std::vector<Node*> FindAllWithTag(std::string_view a_tag) const;
    Node* FindByName(std::string_view a_name) const;
    // A node by '/'-separated path of names from a root ("City/Crossing/Lamp").
    Node* FindByPath(std::string_view a_path) const;

    // The first / every component castable to T on nodes active in the hierarchy (or on all
    // nodes with a_includeInactive), in creation order.
    template <class T>
    T* FindFirst(bool a_includeInactive = false) const
    {
        for (Component* component : m_components)
        {
            if (Eligible(*component, a_includeInactive))
            {
                if (T* found = dynamic_cast<T*>(component))
                {
                    return found;
                }
            }
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindAll(bool a_includeInactive = false) const
    {
        std::vector<T*> result;
        for (Component* component : m_components)
        {
            if (Eligible(*component, a_includeInactive))
            {
                if (T* found = dynamic_cast<T*>(component))
                {
                    result.push_back(found);
                }
            }
        }
        return result;
    }

    // Layers: 32 names kept by the World. Defaults: 0 "Default", 2 "IgnoreRaycast".
    const std::string& LayerName(int a_layer) const;
    void SetLayerName(int a_layer, std::string a_name);
    // The index of the named layer, or -1.
    int LayerFromName(std::string_view a_name) const;

    // Scene files (SceneLoader.h describes the format). LoadScene replaces every node now (not
    // allowed inside Step: use RequestSceneLoad); InstantiateScene adds the file's nodes to the
    // current scene, under a_parent when given. Both build everything first and change nothing
    // when the file has an error (one error line). Return true on success.
    bool LoadScene(const std::filesystem::path& a_file);
    // LoadScene of the build list's scene a_buildIndex (see SetBuildList); sets ActiveSceneIndex.
    bool LoadScene(int a_buildIndex);
    // a_createdRoots, when given, receives the file's root nodes; a_place, when given, is called
    // for each root once it is in the World and parented, before any creation hook runs (to
    // put a template where it is spawned).
    bool InstantiateScene(const std::filesystem::path& a_file, Node* a_parent = nullptr,
                          std::vector<Node*>* a_createdRoots = nullptr,
                          const std::function<void(Node&)>& a_place = {});
    // LoadScene from text; a_name stands for the file in messages, asset paths are relative to
    // the working directory.
    bool LoadSceneFromText(std::string_view a_json, std::string_view a_name);
    // Loads a_file at the end of the current frame (or of the next Step when outside one).
    void RequestSceneLoad(std::filesystem::path a_file);
    // The build list: scene files by index, for RequestSceneLoad(int).
    void SetBuildList(std::vector<std::filesystem::path> a_scenes) { m_buildList = std::move(a_scenes); }
    void RequestSceneLoad(int a_buildIndex);
    // Build index of the scene loaded last by index, or -1.
    int ActiveSceneIndex() const { return m_activeSceneIndex; }

    AssetRegistry& Assets() { return m_assets; }

    // Trace lines (the frame-order probes write here). Without a sink they are dropped.
    void SetTraceSink(std::function<void(const std::string&)> a_sink) { m_traceSink = std::move(a_sink); }
    bool HasTraceSink() const { return static_cast<bool>(m_traceSink); }
    void Trace(const std::string& a_line) const;

    Scheduler& GetScheduler() { return *m_scheduler; }

private:
    friend class Node;
    friend class Component;
    friend class SceneLoader;

    static bool Eligible(const Component& a_component, bool a_includeInactive)
    {
        return !a_component.m_pendingDestroy &&
               (a_includeInactive || a_component.m_node->ActiveInHierarchy());
    }

    // Registers a node / component built elsewhere (AddComponent, scene files).
    void AdoptNode(std::unique_ptr<Node> a_node);
    void AdoptComponent(Component& a_component);
    void RunStarts();
    void SkipDuePhysicsSteps();
    template <class F>
    void ForRunning(F&& a_hook);
    void RunSlot(EFrameSlot a_slot);
    void DestroyPending();
    void DestroyEverything();
    void Commit(SceneLoader& a_loader, Node* a_parent, bool a_replace,
                const std::function<void(Node&)>& a_place = {});
    void LoadRequestedScene();
    void NoteNodeChanged(Node& a_node);
    void ClearNodeChanges();

    Time m_time;
    EFramePhase m_phase = EFramePhase::Idle;
    int m_physicsStepIndex = 0;
    int m_maxPhysicsSteps = 16;
    double m_droppedPhysicsTime = 0.0;
    bool m_inStep = false;
    std::uint64_t m_nextSerial = 1;
    // The change log (ReadNodeChanges); declared before m_nodes, which node destructors clear.
    std::vector<Node*> m_changedNodes;
    std::uint64_t m_changeClock = 0;      // counts node changes; a node keeps the count of its last
    std::uint64_t m_changeReadClock = 0;  // the count at the last read: older nodes enter the log again
    std::uint64_t m_changeGeneration = 1;
    std::vector<std::unique_ptr<Node>> m_nodes;   // creation order
    std::vector<Component*> m_components;         // creation order
    std::vector<Component*> m_pendingStarts;      // not yet started, creation order
    std::vector<Node*> m_destroyNodes;            // asked for this frame
    std::vector<Component*> m_destroyComponents;  // asked for this frame
    struct TimedDestroy
    {
        Handle<Node> node;
        Handle<Component> component;
        double dueTime;
    };
    std::vector<TimedDestroy> m_timedDestroys;
    std::array<CallbackList<World&>, k_frameSlotCount> m_slots;
    struct SystemEntry
    {
        SystemId id;
        EFrameSlot slot;
        CallbackList<World&>::Id listId;
    };
    std::vector<SystemEntry> m_systems;
    SystemId m_lastSystemId = 0;
    std::array<std::string, k_layerCount> m_layerNames;
    std::vector<std::filesystem::path> m_buildList;
    std::filesystem::path m_requestedScene;
    int m_requestedIndex = -1;
    bool m_sceneRequested = false;
    int m_activeSceneIndex = -1;
    AssetRegistry m_assets;
    std::unique_ptr<Scheduler> m_scheduler;
    std::function<void(const std::string&)> m_traceSink;
};

}  // namespace engine
