/*
 * Owns the nodes of the running scene and drives them through the frame: physics steps, updates,
 * sequences, system slots, then the end-of-frame work. New nodes and components enter through
 * AdoptNode and AdoptComponent, either singly or as a staged file in Commit. Destroy marks and
 * queues, and DestroyPending later runs the hooks and frees the memory, so pointers held by a
 * running pass stay valid until the end of the frame. Loading a scene replaces all nodes and is
 * therefore refused inside a frame; RequestSceneLoad defers it to the frame's end.
 */
#include "engine/scene/World.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/Scheduler.h"

namespace engine
{
namespace
{
// The physics clock and the frame clock are sums of float deltas; a step that ends within this
// of the frame time is due (1/100 s frames meet 1/50 s steps exactly every second frame).
constexpr double k_stepTolerance = 1e-7;

std::string LayerIndexError(int a_layer)
{
    return Str("Layer ", a_layer, " is out of range 0..31");
}
}  // namespace

World::World() : m_scheduler(std::make_unique<Scheduler>())
{
    m_layerNames[0] = "Default";
    m_layerNames[2] = "IgnoreRaycast";
}

World::~World()
{
    m_phase = EFramePhase::Teardown;
    // Destroy hooks may create nodes; those are torn down too (a few rounds at most).
    for (int round = 0; round < 8 && !m_nodes.empty(); ++round)
    {
        DestroyEverything();
    }
    // The scheduler goes last, because Destroy and DestroyPending call it for each dying
    // component.
    m_scheduler.reset();
}

void World::SetPhysicsDelta(float a_seconds)
{
    // Written as a negated comparison so that NaN is rejected as well; the same form guards the
    // frame delta and the destroy delays.
    if (!(a_seconds > 0.0f))
    {
        Log::Error(Str("Physics delta must be positive, got ", a_seconds));
        return;
    }
    m_time.SetPhysicsDelta(a_seconds);
}

void World::SetMaxPhysicsStepsPerFrame(int a_steps)
{
    if (a_steps < 1)
    {
        Log::Error(Str("At least one physics step per frame is needed, got ", a_steps));
        return;
    }
    m_maxPhysicsSteps = a_steps;
}

// Runs one whole frame. The order matters: physics catches up with the frame clock first,
// sequences see the results of OnUpdate, and destruction and scene changes wait until no hook or
// system of the frame is left to run.
void World::Step(float a_frameDelta)
{
    if (m_inStep)
    {
        Log::Error("World::Step called from inside a frame");
        return;
    }
    if (!(a_frameDelta >= 0.0f))
    {
        Log::Error(Str("Frame delta must not be negative, got ", a_frameDelta));
        return;
    }
    if (std::isinf(a_frameDelta))
    {
        // The physics steps would never catch up with the frame clock.
        Log::Error("Frame delta must be finite");
        return;
    }
    m_inStep = true;
    m_time.BeginFrame(a_frameDelta);
    RunSlot(EFrameSlot::FrameStart);

    const double physicsDelta = m_time.PhysicsDelta();
    // With physics time 0, a delta of 0.02 and frame time 0.05, the steps ending at 0.02 and 0.04
    // are due and the one ending at 0.06 is not. The remaining 0.01 carries over to the next
    // frame.
    while (m_time.PhysicsTime() + physicsDelta <= m_time.FrameTime() + k_stepTolerance)
    {
        // The limit is reached and another step is still due. The rest is dropped, so that a slow
        // frame does not cause ever more physics work in the frames after it.
        if (m_physicsStepIndex == m_maxPhysicsSteps)
        {
            SkipDuePhysicsSteps();
            break;
        }
        ++m_physicsStepIndex;
        m_time.BeginPhysicsStep();
        m_phase = EFramePhase::PhysicsStep;
        RunStarts();
        ForRunning([](Component& a_component) { a_component.OnPhysicsStep(); });
        RunSlot(EFrameSlot::PhysicsAnimation);
        RunSlot(EFrameSlot::PhysicsSimulation);
        RunSlot(EFrameSlot::Triggers);
        m_time.EndPhysicsStep();
    }
    m_physicsStepIndex = 0;

    m_phase = EFramePhase::Update;
    // Needed in addition to the call in the physics loop: a frame may have no physics step, and a
    // step may have added components that must start before their first OnUpdate.
    RunStarts();
    ForRunning([](Component& a_component) { a_component.OnUpdate(); });

    m_phase = EFramePhase::Sequences;
    m_scheduler->Run(m_time.FrameTime(), m_time.FrameCount());

    RunSlot(EFrameSlot::Navigation);
    RunSlot(EFrameSlot::Animation);
    RunSlot(EFrameSlot::RootMotion);

    m_phase = EFramePhase::AfterAnimation;
    ForRunning([](Component& a_component) { a_component.OnAfterAnimation(); });

    RunSlot(EFrameSlot::Tweens);
    RunSlot(EFrameSlot::Draw);

    m_phase = EFramePhase::EndOfFrame;
    // Destruction comes before the scene load, so a requested scene replaces what is left after
    // this frame's own destructions.
    DestroyPending();
    LoadRequestedScene();
    // Bounds the log; its readers resync once in the next frame.
    ClearNodeChanges();

    m_phase = EFramePhase::Idle;
    m_inStep = false;
}

// Returns the log entries added since this cursor's last read: with 5 entries and next at 3,
// entries 3 and 4 come back and next becomes 5. If the log was cleared in between, complete is
// false and nodes is empty, so the reader must look at all nodes itself. The span points into
// m_changedNodes and must be used up before another change is logged.
World::NodeChanges World::ReadNodeChanges(NodeChangeCursor& a_cursor)
{
    NodeChanges changes;
    changes.complete = a_cursor.generation == m_changeGeneration;
    if (changes.complete)
    {
        changes.nodes = std::span<Node* const>(m_changedNodes).subspan(a_cursor.next);
    }
    a_cursor.generation = m_changeGeneration;
    a_cursor.next = m_changedNodes.size();
    m_changeReadClock = m_changeClock;
    return changes;
}

// With the read clock at 10, a node stamped 8 is logged and stamped 11. A second change before the
// next read finds 11 above 10 and adds no entry, just the new stamp. The read clock is shared by
// all readers, so a reader can meet the same node twice in one span.
void World::NoteNodeChanged(Node& a_node)
{
    // A node changed again after some reader's last read must be logged again for that reader;
    // one changed only since the last read is in the log already.
    if (a_node.m_changeStamp <= m_changeReadClock)
    {
        m_changedNodes.push_back(&a_node);
    }
    a_node.m_changeStamp = ++m_changeClock;
}

void World::ClearNodeChanges()
{
    m_changedNodes.clear();
    ++m_changeGeneration;
    // Puts all earlier stamps at or below the read clock. Otherwise a node changed just before the
    // clear would count as logged already and its next change would be missing from the new log.
    m_changeReadClock = m_changeClock;
}

void World::SkipDuePhysicsSteps()
{
    // Whole steps only, so later frames keep the step grid they had.
    const double physicsDelta = m_time.PhysicsDelta();
    // With the frame clock at 1.0, physics at 0.85 and a delta of 0.02, physics is 0.15 behind.
    // That holds 7 whole steps, so 0.14 is skipped and about 0.01 stays for the next frame.
    const double behind = m_time.FrameTime() + k_stepTolerance - m_time.PhysicsTime();
    const double skipped = std::floor(behind / physicsDelta) * physicsDelta;
    m_time.SkipPhysicsTime(skipped);
    // Warns while the total is still zero, so a long slow stretch gives one line and not one per
    // frame.
    if (m_droppedPhysicsTime == 0.0)
    {
        Log::Warning(Str("Physics fell behind in frame ", m_time.FrameCount(), ": ", skipped,
                         " s of physics time dropped (at most ", m_maxPhysicsSteps, " steps per frame)"));
    }
    m_droppedPhysicsTime += skipped;
}

// Calls OnStart once for each pending component that is enabled. A disabled one stays in the list
// and is tried again at the next start point. Indexing is used because OnStart may append to the
// list and move its storage.
void World::RunStarts()
{
    // Only the components pending now; ones added by an OnStart wait for the next start point.
    const std::size_t count = m_pendingStarts.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        Component* component = m_pendingStarts[i];
        if (component != nullptr && !component->m_started && component->IsEnabled() &&
            !component->m_pendingDestroy)
        {
            component->m_started = true;
            component->OnStart();
        }
    }
    std::erase_if(m_pendingStarts, [](const Component* a_component)
                  { return a_component == nullptr || a_component->m_started; });
}

template <class F>
void World::ForRunning(F&& a_hook)
{
    // Components added by a hook are appended and not reached by this pass.
    const std::size_t count = m_components.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        Component* component = m_components[i];
        // Checked at the component's own turn, so what an earlier hook of this pass changed is
        // taken into account. Destroyed components stay in m_components until DestroyPending,
        // which keeps the indices steady.
        if (component->IsRunning())
        {
            a_hook(*component);
        }
    }
}

void World::RunSlot(EFrameSlot a_slot)
{
    m_phase = PhaseOfSlot(a_slot);
    m_slots[static_cast<std::size_t>(a_slot)].Invoke(*this);
}

World::SystemId World::AddSystem(EFrameSlot a_slot, System a_system)
{
    if (!a_system)
    {
        Log::Error("World::AddSystem: empty system");
        return 0;
    }
    if (static_cast<int>(a_slot) < 0 || static_cast<int>(a_slot) >= k_frameSlotCount)
    {
        Log::Error(Str("World::AddSystem: no frame slot ", static_cast<int>(a_slot)));
        return 0;
    }
    // The list id belongs to one slot's list, so m_systems maps the World's own id to the slot and
    // that list id. RemoveSystem needs both. The id 0 reports failure.
    const auto listId = m_slots[static_cast<std::size_t>(a_slot)].Add(std::move(a_system));
    m_systems.push_back({++m_lastSystemId, a_slot, listId});
    return m_lastSystemId;
}

void World::RemoveSystem(SystemId a_id)
{
    for (const SystemEntry& entry : m_systems)
    {
        if (entry.id == a_id)
        {
            m_slots[static_cast<std::size_t>(entry.slot)].Remove(entry.listId);
        }
    }
    std::erase_if(m_systems, [&](const SystemEntry& a_entry) { return a_entry.id == a_id; });
}

Node& World::CreateNode(std::string a_name, Node* a_parent)
{
    auto node = std::unique_ptr<Node>(new Node(*this, std::move(a_name)));
    Node& ref = *node;
    AdoptNode(std::move(node));
    if (a_parent != nullptr)
    {
        ref.m_parent = a_parent;
        a_parent->m_children.push_back(&ref);
        // The parent's Destroy has already walked its children and would miss this one, so the new
        // node is marked here and dies with it.
        if (a_parent->m_pendingDestroy)
        {
            Destroy(ref);
        }
    }
    return ref;
}

// Nodes are appended, so m_nodes is in order of adoption, and the searches below return the
// earliest match. Nodes and components draw their serials from one counter.
void World::AdoptNode(std::unique_ptr<Node> a_node)
{
    a_node->m_inWorld = true;
    a_node->m_serial = m_nextSerial++;
    m_nodes.push_back(std::move(a_node));
}

// From here on the component takes part in the frame passes, and its OnStart is due at the next
// start point at which it is enabled.
void World::AdoptComponent(Component& a_component)
{
    a_component.m_serial = m_nextSerial++;
    m_components.push_back(&a_component);
    m_pendingStarts.push_back(&a_component);
}

// Marks and queues; the hooks run and the memory is freed in DestroyPending. Repeated calls do
// nothing, so a component is queued once.
void World::Destroy(Component& a_component)
{
    if (a_component.m_pendingDestroy || a_component.m_destroyed)
    {
        return;
    }
    a_component.m_pendingDestroy = true;
    // A dying component runs nothing more this frame: its sequences and delayed calls go now.
    m_scheduler->StopAllOf(a_component);
    m_scheduler->CancelAllDelayedOf(a_component);
    m_destroyComponents.push_back(&a_component);
}

void World::Destroy(Node& a_node)
{
    if (a_node.m_pendingDestroy)
    {
        return;
    }
    // Marked before going down the tree, so hitting the node again is a no-op. Children are queued
    // before their parent.
    a_node.m_pendingDestroy = true;
    for (auto& component : a_node.m_components)
    {
        Destroy(*component);
    }
    for (Node* child : a_node.m_children)
    {
        Destroy(*child);
    }
    m_destroyNodes.push_back(&a_node);
}

void World::Destroy(Node& a_node, float a_delaySeconds)
{
    if (!(a_delaySeconds > 0.0f))
    {
        Destroy(a_node);
        return;
    }
    // A handle rather than a pointer, since the node may be gone before the time is up. A delay of
    // 1.5 s given at frame time 3.0 is due at the end of the first frame that reaches 4.5.
    m_timedDestroys.push_back({Handle<Node>(&a_node), {}, m_time.FrameTime() + a_delaySeconds});
}

void World::Destroy(Component& a_component, float a_delaySeconds)
{
    if (!(a_delaySeconds > 0.0f))
    {
        Destroy(a_component);
        return;
    }
    m_timedDestroys.push_back({{}, Handle<Component>(&a_component), m_time.FrameTime() + a_delaySeconds});
}

// Works in batches. For each batch it runs the disable hooks, then the destroy hooks, drops the
// plain pointers to the components, frees the components and last frees the nodes. What the hooks
// destroy forms the next batch.
void World::DestroyPending()
{
    // Timed destructions that have fallen due join this end of frame.
    std::erase_if(m_timedDestroys,
                  [this](const TimedDestroy& a_entry)
                  {
                      // The target was destroyed by other means, so the entry has nothing left to
                      // do.
                      if (!a_entry.node && !a_entry.component)
                      {
                          return true;
                      }
                      if (a_entry.dueTime > m_time.FrameTime() + k_stepTolerance)
                      {
                          return false;
                      }
                      if (Node* node = a_entry.node.Get())
                      {
                          Destroy(*node);
                      }
                      if (Component* component = a_entry.component.Get())
                      {
                          Destroy(*component);
                      }
                      return true;
                  });
    // Destroy hooks may destroy more; repeat until nothing is left.
    while (!m_destroyComponents.empty() || !m_destroyNodes.empty())
    {
        // The queues are emptied before any hook runs, so a Destroy made by a hook goes into a
        // fresh queue and does not disturb the lists being walked.
        std::vector<Component*> components = std::move(m_destroyComponents);
        std::vector<Node*> nodes = std::move(m_destroyNodes);
        m_destroyComponents.clear();
        m_destroyNodes.clear();
        // Hooks run in order of creation, whatever the order of the Destroy calls was.
        std::sort(components.begin(), components.end(),
                  [](const Component* a_a, const Component* a_b) { return a_a->m_serial < a_b->m_serial; });

        // Every OnDisable of the batch before any OnDestroy, so a disable hook can still use the
        // other dying components.
        for (Component* component : components)
        {
            component->m_destroyed = true;
            if (component->IsEnabled() && component->m_state == Component::EState::Enabled)
            {
                component->m_state = Component::EState::Disabling;
                component->OnDisable();
                component->m_state = Component::EState::Disabled;
            }
        }
        for (Component* component : components)
        {
            // A component destroyed before its OnCreate, as Commit allows, gets no OnDestroy
            // either.
            if (component->m_created)
            {
                component->OnDestroy();
            }
            // Destroy has done this once, but the hooks above may have started new sequences or
            // delayed calls. The scheduler would keep a dangling owner pointer if they stayed.
            m_scheduler->StopAllOf(*component);
            m_scheduler->CancelAllDelayedOf(*component);
        }

        // Both lists are cleaned before the components are freed below, because the test reads
        // m_destroyed from the component itself.
        std::erase_if(m_components, [](const Component* a_c) { return a_c->m_destroyed; });
        std::erase_if(m_pendingStarts, [](const Component* a_c) { return a_c->m_destroyed; });
        for (Component* component : components)
        {
            auto& owned = component->m_node->m_components;
            std::erase_if(owned,
                          [&](const std::unique_ptr<Component>& a_c) { return a_c.get() == component; });
        }
        // Only this batch is freed: nodes that its hooks destroyed are the next batch's. A node
        // that its hooks gave a new component or child waits for those, in the next batch.
        for (Node* node : nodes)
        {
            node->m_freeing = true;
        }
        // Repeats until nothing changes, because holding back a node also holds back its parent.
        // If child B was given a component by a hook, B is queued again, and its parent A then has
        // a child that is not being freed and must wait too.
        for (bool changed = true; changed;)
        {
            changed = false;
            for (Node* node : nodes)
            {
                const bool busy = !node->m_components.empty() ||
                                  std::any_of(node->m_children.begin(), node->m_children.end(),
                                              [](const Node* a_child) { return !a_child->m_freeing; });
                if (node->m_freeing && busy)
                {
                    node->m_freeing = false;
                    m_destroyNodes.push_back(node);
                    changed = true;
                }
            }
        }
        for (Node* node : nodes)
        {
            // Unlinks a node just from a parent that survives this batch; a parent that is freed
            // as well takes its child list with it.
            if (node->m_freeing && node->m_parent != nullptr && !node->m_parent->m_freeing)
            {
                std::erase(node->m_parent->m_children, node);
            }
        }
        std::erase_if(m_nodes, [](const std::unique_ptr<Node>& a_node) { return a_node->m_freeing; });
    }
}

// Destroying the roots is enough, since Destroy goes down to the children. Timed destructions that
// are not due yet stay queued until their handles turn out empty.
void World::DestroyEverything()
{
    for (const auto& node : m_nodes)
    {
        if (node->m_parent == nullptr)
        {
            Destroy(*node);
        }
    }
    DestroyPending();
}

// In contrast to the searches below, this includes inactive nodes and nodes already marked for
// destruction.
std::vector<Node*> World::Roots() const
{
    std::vector<Node*> roots;
    for (const auto& node : m_nodes)
    {
        if (node->m_parent == nullptr)
        {
            roots.push_back(node.get());
        }
    }
    return roots;
}

Node* World::FindWithTag(std::string_view a_tag) const
{
    for (const auto& node : m_nodes)
    {
        if (!node->m_pendingDestroy && node->m_tag == a_tag && node->ActiveInHierarchy())
        {
            return node.get();
        }
    }
    return nullptr;
}

std::vector<Node*> World::FindAllWithTag(std::string_view a_tag) const
{
    std::vector<Node*> result;
    for (const auto& node : m_nodes)
    {
        if (!node->m_pendingDestroy && node->m_tag == a_tag && node->ActiveInHierarchy())
        {
            result.push_back(node.get());
        }
    }
    return result;
}

Node* World::FindByName(std::string_view a_name) const
{
    for (const auto& node : m_nodes)
    {
        if (!node->m_pendingDestroy && node->m_name == a_name && node->ActiveInHierarchy())
        {
            return node.get();
        }
    }
    return nullptr;
}

// For "Hero/Hips/Foot" the root must be named "Hero", and "Hips/Foot" is passed to its Find. If
// that fails, the next root of the same name is tried. The root is accepted even when it is
// inactive, unlike in FindByName.
Node* World::FindByPath(std::string_view a_path) const
{
    const std::size_t slash = a_path.find('/');
    const std::string_view first = a_path.substr(0, slash);
    for (const auto& node : m_nodes)
    {
        if (node->m_parent == nullptr && !node->m_pendingDestroy && node->m_name == first)
        {
            if (slash == std::string_view::npos)
            {
                return node.get();
            }
            if (Node* found = node->Find(a_path.substr(slash + 1)))
            {
                return found;
            }
        }
    }
    return nullptr;
}

const std::string& World::LayerName(int a_layer) const
{
    // Static, because the function returns a reference that must outlive the call.
    static const std::string s_none;
    if (a_layer < 0 || a_layer >= k_layerCount)
    {
        Log::Error(LayerIndexError(a_layer));
        return s_none;
    }
    return m_layerNames[static_cast<std::size_t>(a_layer)];
}

void World::SetLayerName(int a_layer, std::string a_name)
{
    if (a_layer < 0 || a_layer >= k_layerCount)
    {
        Log::Error(LayerIndexError(a_layer));
        return;
    }
    m_layerNames[static_cast<std::size_t>(a_layer)] = std::move(a_name);
}

int World::LayerFromName(std::string_view a_name) const
{
    // Unnamed layers hold an empty string, so an empty name would otherwise match the first of
    // them. With duplicate names the lowest index wins.
    if (a_name.empty())
    {
        return -1;
    }
    for (int i = 0; i < k_layerCount; ++i)
    {
        if (m_layerNames[static_cast<std::size_t>(i)] == a_name)
        {
            return i;
        }
    }
    return -1;
}

bool World::LoadScene(const std::filesystem::path& a_file)
{
    if (m_inStep)
    {
        Log::Error(Str("Cannot load scene '", a_file.string(), "' inside a frame: use RequestSceneLoad"));
        return false;
    }
    // The file is staged completely before Commit touches the World, so a failed load leaves the
    // current scene as it was.
    SceneLoader loader(*this);
    if (!loader.Build(a_file))
    {
        return false;
    }
    Commit(loader, nullptr, true);
    return true;
}

bool World::LoadScene(int a_buildIndex)
{
    if (a_buildIndex < 0 || static_cast<std::size_t>(a_buildIndex) >= m_buildList.size())
    {
        Log::Error(Str("Scene build index ", a_buildIndex, " is not in the build list (", m_buildList.size(),
                       " scenes)"));
        return false;
    }
    if (!LoadScene(m_buildList[static_cast<std::size_t>(a_buildIndex)]))
    {
        return false;
    }
    // Set after the load has succeeded; a failed one keeps the old index.
    m_activeSceneIndex = a_buildIndex;
    return true;
}

bool World::LoadSceneFromText(std::string_view a_json, std::string_view a_name)
{
    if (m_inStep)
    {
        Log::Error(Str("Cannot load scene '", a_name, "' inside a frame: use RequestSceneLoad"));
        return false;
    }
    SceneLoader loader(*this);
    if (!loader.BuildFromText(a_json, a_name, std::filesystem::current_path()))
    {
        return false;
    }
    Commit(loader, nullptr, true);
    return true;
}

// Adds a file's nodes to the running scene and, as it replaces nothing, may be called inside a
// frame. On failure a_createdRoots is left untouched.
bool World::InstantiateScene(const std::filesystem::path& a_file, Node* a_parent,
                             std::vector<Node*>* a_createdRoots, const std::function<void(Node&)>& a_place)
{
    SceneLoader loader(*this);
    if (!loader.Build(a_file))
    {
        return false;
    }
    // The roots are collected before Commit, which gives them a parent and empties the staging
    // area. The pointers stay good because Commit moves ownership and not the nodes.
    if (a_createdRoots != nullptr)
    {
        a_createdRoots->clear();
        for (const auto& node : loader.StagedNodes())
        {
            if (node->Parent() == nullptr)
            {
                a_createdRoots->push_back(node.get());
            }
        }
    }
    Commit(loader, a_parent, false, a_place);
    return true;
}

// A later request in the same frame overwrites an earlier one. The index -1 means the active scene
// index is not changed by this load.
void World::RequestSceneLoad(std::filesystem::path a_file)
{
    m_requestedScene = std::move(a_file);
    m_requestedIndex = -1;
    m_sceneRequested = true;
}

void World::RequestSceneLoad(int a_buildIndex)
{
    if (a_buildIndex < 0 || static_cast<std::size_t>(a_buildIndex) >= m_buildList.size())
    {
        Log::Error(Str("Scene build index ", a_buildIndex, " is not in the build list (", m_buildList.size(),
                       " scenes)"));
        return;
    }
    m_requestedScene = m_buildList[static_cast<std::size_t>(a_buildIndex)];
    m_requestedIndex = a_buildIndex;
    m_sceneRequested = true;
}

void World::LoadRequestedScene()
{
    if (!m_sceneRequested)
    {
        return;
    }
    // Cleared before the load, so a broken file is tried once and not again at the end of each
    // frame.
    m_sceneRequested = false;
    SceneLoader loader(*this);
    // A broken file leaves the current scene running.
    if (!loader.Build(m_requestedScene))
    {
        return;
    }
    Commit(loader, nullptr, true);
    if (m_requestedIndex >= 0)
    {
        m_activeSceneIndex = m_requestedIndex;
    }
}

// Moves a staged file into the World. Nodes are linked, placed and adopted first, and hooks run
// after the whole tree is in place. With a_replace the old scene is torn down before that; layer
// names from the file overwrite single entries and leave the others.
void World::Commit(SceneLoader& a_loader, Node* a_parent, bool a_replace, const std::function<void(Node&)>& a_place)
{
    if (a_replace)
    {
        DestroyEverything();
    }
    for (const auto& [layer, name] : a_loader.LayerNames())
    {
        m_layerNames[static_cast<std::size_t>(layer)] = name;
    }
    std::vector<Component*> created;
    for (auto& node : a_loader.StagedNodes())
    {
        Node& ref = *node;
        if (ref.m_parent == nullptr && a_parent != nullptr)
        {
            ref.m_parent = a_parent;
            a_parent->m_children.push_back(&ref);
        }
        // Staged roots have either no parent or, after the lines above, a_parent. Staged children
        // point to a staged node, so they are not placed.
        const bool root = ref.m_parent == nullptr || ref.m_parent == a_parent;
        AdoptNode(std::move(node));
        if (root && a_place)
        {
            a_place(ref);
        }
        for (auto& component : ref.m_components)
        {
            AdoptComponent(*component);
            created.push_back(component.get());
        }
    }
    a_loader.StagedNodes().clear();
    // Every component of the file exists before the first OnCreate, and every OnCreate has run
    // before the first OnEnable, so creation can look up collaborators and enabling can use them.
    for (Component* component : created)
    {
        // An earlier OnCreate may have destroyed this component; it is then still allocated but
        // gets no OnCreate.
        if (!component->m_pendingDestroy)
        {
            component->m_created = true;
            component->OnCreate();
        }
    }
    for (Component* component : created)
    {
        component->Refresh();
    }
    // The same case as in CreateNode: the dying parent's Destroy did not see the children attached
    // here.
    if (a_parent != nullptr && a_parent->m_pendingDestroy)
    {
        for (Node* child : a_parent->m_children)
        {
            Destroy(*child);  // no-op for the children that were already dying
        }
    }
}

void World::Trace(const std::string& a_line) const
{
    if (m_traceSink)
    {
        m_traceSink(a_line);
    }
}

}  // namespace engine
