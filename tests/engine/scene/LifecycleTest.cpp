// Creation, start, enable / disable, destruction and component lookups.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/World.h"
#include "tests/engine/scene/Recorder.h"

namespace
{
using scenetest::Recorder;
using Log = std::vector<std::string>;

// Follows components and nodes from creation to freeing and checks which hooks run, in what order
// and in which frame; the last test covers component lookups. Recorder components write a line per
// hook into a shared log, and many tests clear that log after setup so that only the frame of
// interest remains. Destroy merely marks an object: it drops out of lookups and further phases at
// once, but its disable and destroy hooks and its freeing wait for the end of a World::Step.
// Subclasses of Recorder act from inside a hook to test changes made during creation or teardown.
TEST(Lifecycle, AddedComponentIsCreatedAndEnabledAtOnceAndStartedBeforeItsFirstUpdate)
{
    Log log;  // outlives the world, whose teardown still logs
    engine::World world;
    world.CreateNode("N").AddComponent<Recorder>(log, "a", true);
    // Both hooks run inside AddComponent, before any frame, which is why the phase is idle.
    EXPECT_EQ(log, (Log{"idle a.OnCreate", "idle a.OnEnable"}));
    log.clear();
    world.Step(0.05f);  // two physics steps
    EXPECT_EQ(log,
              (Log{"physics-step a.OnStart", "physics-step a.OnPhysicsStep", "physics-step a.OnPhysicsStep",
                   "update a.OnUpdate", "after-animation a.OnAfterAnimation"}));
}

TEST(Lifecycle, ComponentsAddedOrDestroyedMidFrame)
{
    Log log;  // outlives the world, whose teardown still logs
    engine::World world;
    world.SetPhysicsDelta(1.0f);  // no physics steps in these frames
    engine::Node& node = world.CreateNode("N");
    auto& a = node.AddComponent<Recorder>(log, "a");
    auto& b = node.AddComponent<Recorder>(log, "b");
    a.m_onUpdate = [&](Recorder& a_self)
    {
        // Limits the change to the first frame; otherwise the second would add another component
        // and use b after it was freed.
        if (a_self.GetTime().FrameCount() == 1)
        {
            // Created and enabled right here, in the middle of a's update, so those two lines
            // follow a.OnUpdate in the log.
            node.AddComponent<Recorder>(log, "c");
            b.Destroy();
            b.Destroy();  // a second request is a no-op
        }
    };
    log.clear();

    world.Step(0.01f);
    // c takes no part in the phases of the frame it was added in; b, destroyed before its turn,
    // gets no further hooks but its disable and destroy hooks at the end of the frame.
    EXPECT_EQ(log, (Log{"a.OnStart", "b.OnStart", "a.OnUpdate", "c.OnCreate", "c.OnEnable",
                        "a.OnAfterAnimation", "b.OnDisable", "b.OnDestroy"}));
    log.clear();

    world.Step(0.01f);
    EXPECT_EQ(log,
              (Log{"c.OnStart", "a.OnUpdate", "c.OnUpdate", "a.OnAfterAnimation", "c.OnAfterAnimation"}));
    // Of the three components a and c remain; b has left the node's list.
    EXPECT_EQ(node.Components().size(), 2u);
}

TEST(Lifecycle, ComponentAddedInAPhysicsStepStartsAtTheNextStepOfTheSameFrame)
{
    Log log;  // outlives the world, whose teardown still logs
    engine::World world;
    engine::Node& node = world.CreateNode("N");
    auto& a = node.AddComponent<Recorder>(log, "a", true);
    a.m_onPhysicsStep = [&](Recorder& a_self)
    {
        // The step index counts from 1, so c is added in the first of the two steps.
        if (a_self.GetWorld().PhysicsStepIndex() == 1)
        {
            node.AddComponent<Recorder>(log, "c", true);
        }
    };
    log.clear();
    world.Step(0.04f);
    // Pending starts run at the beginning of a physics step, before its OnPhysicsStep hooks. So c,
    // added during the first step, is started in the second ahead of a's hook and then takes part
    // in that step and in the update.
    EXPECT_EQ(log, (Log{"physics-step a.OnStart", "physics-step a.OnPhysicsStep", "physics-step c.OnCreate",
                        "physics-step c.OnEnable", "physics-step c.OnStart", "physics-step a.OnPhysicsStep",
                        "physics-step c.OnPhysicsStep", "update a.OnUpdate", "update c.OnUpdate",
                        "after-animation a.OnAfterAnimation", "after-animation c.OnAfterAnimation"}));
}

TEST(Lifecycle, ComponentThatRemovesItselfOnCreationIsNeverEnabled)
{
    Log log;
    engine::World world;
    struct Quitter : Recorder
    {
        using Recorder::Recorder;
        void OnCreate() override
        {
            // Logs the creation before the request to be destroyed.
            Recorder::OnCreate();
            Destroy();
        }
    };
    world.CreateNode("N").AddComponent<Quitter>(log, "q");
    world.Step(0.01f);
    // The request is seen before enabling, so OnEnable is skipped, and with it OnDisable, which
    // pairs with it. OnDestroy still runs, since the component was created.
    EXPECT_EQ(log, (Log{"q.OnCreate", "q.OnDestroy"}));
}

TEST(Lifecycle, DisabledComponentStartsOnlyOnceItIsEnabled)
{
    Log log;  // outlives the world, whose teardown still logs
    engine::World world;
    world.SetPhysicsDelta(1.0f);
    auto& a = world.CreateNode("N").AddComponent<Recorder>(log, "a");
    // The component was already enabled when it was added, so this logs OnDisable. Being disabled
    // before the first frame, it is not started.
    a.SetEnabled(false);
    world.Step(0.01f);
    EXPECT_EQ(log, (Log{"a.OnCreate", "a.OnEnable", "a.OnDisable"}));
    EXPECT_FALSE(a.IsStarted());
    log.clear();
    a.SetEnabled(true);
    world.Step(0.01f);
    // A second frame shows that OnStart is not repeated.
    world.Step(0.01f);
    EXPECT_EQ(log, (Log{"a.OnEnable", "a.OnStart", "a.OnUpdate", "a.OnAfterAnimation", "a.OnUpdate",
                        "a.OnAfterAnimation"}));
}

TEST(Lifecycle, DeactivatingANodeDisablesItsSubtreeAndActivationRespectsInactiveChildren)
{
    Log log;  // outlives the world, whose teardown still logs
    engine::World world;
    engine::Node& root = world.CreateNode("Root");
    engine::Node& child = world.CreateNode("Child", &root);
    engine::Node& hidden = world.CreateNode("Hidden", &child);
    root.AddComponent<Recorder>(log, "root");
    child.AddComponent<Recorder>(log, "child");
    hidden.AddComponent<Recorder>(log, "hidden");
    auto& off = child.AddComponent<Recorder>(log, "off");
    // Sets up two exceptions under the root: a component that is disabled itself, and a node that
    // is inactive itself. Neither may react when the root is switched.
    off.SetEnabled(false);
    hidden.SetActive(false);
    log.clear();

    root.SetActive(false);
    // Only components that were enabled until now get the hook, parent before child.
    EXPECT_EQ(log, (Log{"root.OnDisable", "child.OnDisable"}));
    EXPECT_FALSE(child.ActiveInHierarchy());
    // The child keeps its own flag; only the combined state changes through the parent. That flag
    // is what lets it come back when the root is activated again.
    EXPECT_TRUE(child.ActiveSelf());
    log.clear();
    world.Step(0.01f);
    // Nothing below an inactive root takes part in a frame, so not even OnStart is logged.
    EXPECT_TRUE(log.empty());

    root.SetActive(true);
    EXPECT_EQ(log, (Log{"root.OnEnable", "child.OnEnable"}));
}

TEST(Lifecycle, DestroyingANodeDisablesThenDestroysItsSubtreeAtTheEndOfTheFrame)
{
    Log log;  // outlives the world, whose teardown still logs
    engine::World world;
    world.SetPhysicsDelta(1.0f);
    engine::Node& root = world.CreateNode("Root");
    engine::Node& child = world.CreateNode("Child", &root);
    engine::Node& keep = world.CreateNode("Keep");
    root.AddComponent<Recorder>(log, "root");
    child.AddComponent<Recorder>(log, "child");
    child.AddComponent<Recorder>(log, "disabled").SetEnabled(false);
    keep.AddComponent<Recorder>(log, "keep");
    world.Step(0.01f);
    log.clear();

    // The references root and child dangle once the nodes are freed, so the handles are what can
    // still be asked after the step.
    engine::Handle<engine::Node> rootHandle(&root);
    engine::Handle<engine::Node> childHandle(&child);
    root.Destroy();
    root.Destroy();
    // Still there until the end of the frame, but no longer found and no longer updated.
    EXPECT_TRUE(rootHandle);
    EXPECT_EQ(world.FindByName("Child"), nullptr);
    // The root's recorder is older and would be found first if components of dying nodes were not
    // skipped.
    EXPECT_EQ(world.FindFirst<Recorder>(), keep.GetComponent<Recorder>());
    world.Step(0.01f);
    // The disable hooks of the whole subtree run before its first destroy hook, so no component is
    // destroyed while another one there is still enabled. The component that was already disabled
    // gets only OnDestroy.
    EXPECT_EQ(log, (Log{"keep.OnUpdate", "keep.OnAfterAnimation", "root.OnDisable", "child.OnDisable",
                        "root.OnDestroy", "child.OnDestroy", "disabled.OnDestroy"}));
    EXPECT_FALSE(rootHandle);
    EXPECT_FALSE(childHandle);
    EXPECT_EQ(world.NodeCount(), 1u);
    EXPECT_EQ(world.Roots(), std::vector<engine::Node*>{&keep});
}

TEST(Lifecycle, TimedDestructionHappensAtTheEndOfTheFrameItFallsDueIn)
{
    Log log;
    engine::World world;
    world.SetPhysicsDelta(10.0f);
    engine::Node& keep = world.CreateNode("Keep");
    engine::Node& node = world.CreateNode("N");
    // Due at 0.375 s, the end of the third frame. Only the component goes; its node stays and is
    // the one counted at the end.
    keep.AddComponent<Recorder>(log, "k").Destroy(0.375f);
    node.AddComponent<Recorder>(log, "a");
    node.AddComponent<Recorder>(log, "b").Destroy(0.5f);
    node.Destroy(0.75f);
    node.Destroy(0.25f);  // the earlier request wins; the later ones find nothing left
    Log destroyed;
    for (int frame = 1; frame <= 6; ++frame)
    {
        // Emptied before each frame so that a line found below belongs to this frame.
        log.clear();
        world.Step(0.125f);  // exact in binary: frame times 0.125, 0.25, 0.375, ...
        for (const std::string& line : log)
        {
            if (line.ends_with("OnDestroy"))
            {
                destroyed.push_back("f" + std::to_string(frame) + " " + line);
            }
        }
    }
    // The node falls due at 0.25 s, in frame 2, and takes b with it although b's own request was
    // for 0.5 s. The loop runs on to 0.75 s so that the two later requests also come due, after
    // their targets are gone.
    EXPECT_EQ(destroyed, (Log{"f2 a.OnDestroy", "f2 b.OnDestroy", "f3 k.OnDestroy"}));
    EXPECT_EQ(world.NodeCount(), 1u);
}

TEST(Lifecycle, NodesAddedUnderADyingParentDieWithIt)
{
    Log log;
    engine::World world;
    engine::Node& parent = world.CreateNode("Parent");
    engine::Node& moved = world.CreateNode("Moved");
    moved.AddComponent<Recorder>(log, "moved");
    // Requested before the two nodes below join, so the subtree must be gathered again at the end
    // of the frame rather than fixed at this point.
    parent.Destroy();
    world.CreateNode("Created", &parent).AddComponent<Recorder>(log, "created");
    moved.SetParent(&parent);
    engine::Handle<engine::Node> movedHandle(&moved);
    log.clear();
    world.Step(0.01f);
    EXPECT_FALSE(movedHandle);
    EXPECT_EQ(world.NodeCount(), 0u);
    // Moved joined the parent last but is the older node, and its hooks come first.
    EXPECT_EQ(log, (Log{"moved.OnDisable", "created.OnDisable", "moved.OnDestroy", "created.OnDestroy"}));
}

TEST(Lifecycle, DestroyHooksThatAddToTheirDyingNodeDelayItsFreeingToTheNextBatch)
{
    Log log;
    engine::World world;
    struct Spawner : Recorder
    {
        using Recorder::Recorder;
        void OnDestroy() override
        {
            Recorder::OnDestroy();
            // The node is already in its end-of-frame destruction here, yet the additions are
            // created and enabled as usual. They then need disable and destroy hooks of their own
            // before the node can be freed.
            GetNode().AddComponent<Recorder>(*m_sink, "late component");
            GetWorld().CreateNode("Late child", &GetNode()).AddComponent<Recorder>(*m_sink, "late child");
        }
        Log* m_sink = nullptr;
    };
    auto& spawner = world.CreateNode("N").AddComponent<Spawner>(log, "spawner");
    // Must be set before the step, because OnDestroy dereferences it. The pointer is separate from
    // the log reference handed to the Recorder constructor.
    spawner.m_sink = &log;
    spawner.GetNode().Destroy();
    log.clear();
    world.Step(0.01f);
    // One step is enough: the end of the frame goes on until no dying object is left.
    EXPECT_EQ(world.NodeCount(), 0u);
    // The second batch again disables both late arrivals before it destroys either.
    EXPECT_EQ(log, (Log{"spawner.OnDisable", "spawner.OnDestroy", "late component.OnCreate",
                        "late component.OnEnable", "late child.OnCreate", "late child.OnEnable",
                        "late component.OnDisable", "late child.OnDisable", "late component.OnDestroy",
                        "late child.OnDestroy"}));
}

TEST(Lifecycle, DestroyHooksMayDestroyMoreInTheSameEndOfFrame)
{
    Log log;  // outlives the world, whose teardown still logs
    engine::World world;
    engine::Node& first = world.CreateNode("First");
    engine::Node& second = world.CreateNode("Second");
    struct Chain : Recorder
    {
        using Recorder::Recorder;
        // The node to destroy from OnDestroy; null ends the chain, as for the second component.
        engine::Node* next = nullptr;
        void OnDestroy() override
        {
            Recorder::OnDestroy();
            if (next != nullptr)
            {
                // Requested while the end of the frame is already at work, and still handled in
                // that same frame.
                next->Destroy();
            }
        }
    };
    // The node can be set right on the returned component because the hook that reads it runs no
    // earlier than the step.
    first.AddComponent<Chain>(log, "first").next = &second;
    second.AddComponent<Chain>(log, "second");
    log.clear();
    first.Destroy();
    world.Step(0.01f);
    EXPECT_EQ(world.NodeCount(), 0u);
    EXPECT_EQ(log.back(), "second.OnDestroy");
}

// Lookups go through interfaces.
class IProbe
{
public:
    virtual ~IProbe() = default;
    virtual int Id() const = 0;
};

class Probe : public engine::Component, public IProbe
{
public:
    explicit Probe(int a_id = 0) : m_id(a_id) {}
    int Id() const override { return m_id; }

private:
    int m_id;
};

class Other : public engine::Component
{
};

// Turns the pointers into ids, so that a failed comparison prints readable numbers in the order
// found.
std::vector<int> Ids(const std::vector<IProbe*>& a_probes)
{
    std::vector<int> ids;
    for (const IProbe* probe : a_probes)
    {
        ids.push_back(probe->Id());
    }
    return ids;
}

TEST(Lookups, FindComponentsThroughInterfacesInCreationAndDepthFirstOrder)
{
    engine::World world;
    engine::Node& root = world.CreateNode("Root");
    engine::Node& a = world.CreateNode("A", &root);
    engine::Node& a1 = world.CreateNode("A1", &a);
    engine::Node& b = world.CreateNode("B", &root);
    // The probes are added in the order 4, 3, 2, 1, 5, which differs from their order in the tree.
    // That way creation order and depth-first order give different results.
    b.AddComponent<Probe>(4);
    a1.AddComponent<Probe>(3);
    a.AddComponent<Other>();
    a.AddComponent<Probe>(2);
    root.AddComponent<Probe>(1);
    root.AddComponent<Probe>(5);

    // With two probes on one node, the one added first wins.
    EXPECT_EQ(root.GetComponent<IProbe>()->Id(), 1);
    EXPECT_EQ(Ids(root.GetComponents<IProbe>()), (std::vector<int>{1, 5}));
    // Depth first: the root's own 1 and 5, then A with 2, its child A1 with 3, and last B with 4.
    EXPECT_EQ(Ids(root.GetComponentsInChildren<IProbe>()), (std::vector<int>{1, 5, 2, 3, 4}));
    EXPECT_EQ(a.GetComponentInChildren<IProbe>()->Id(), 2);
    // The search climbs from A1 to its parent A, as A1 has no Other itself.
    EXPECT_EQ(a1.GetComponentInParent<Other>(), a.GetComponent<Other>());
    EXPECT_EQ(b.GetComponentInChildren<Other>(), nullptr);
    // World searches run in creation order.
    EXPECT_EQ(world.FindFirst<IProbe>()->Id(), 4);
    EXPECT_EQ(Ids(world.FindAll<IProbe>()), (std::vector<int>{4, 3, 2, 1, 5}));

    a.SetActive(false);
    // Inactive A hides its whole subtree, so 2 and 3 drop out although A1's own flag is still set.
    EXPECT_EQ(Ids(root.GetComponentsInChildren<IProbe>()), (std::vector<int>{1, 5, 4}));
    // Passing true includes inactive nodes again.
    EXPECT_EQ(Ids(root.GetComponentsInChildren<IProbe>(true)), (std::vector<int>{1, 5, 2, 3, 4}));
    // Climbing past inactive A and its probe 2, the search ends at the root.
    EXPECT_EQ(a1.GetComponentInParent<IProbe>()->Id(), 1);
    EXPECT_EQ(Ids(world.FindAll<IProbe>()), (std::vector<int>{4, 1, 5}));
    // On the node itself activity does not matter.
    EXPECT_EQ(a.GetComponent<IProbe>()->Id(), 2);

    // No step is run in between: a component marked for destruction is skipped by lookups at once,
    // and the next one on the node takes its place.
    root.GetComponent<Probe>()->Destroy();
    EXPECT_EQ(root.GetComponent<IProbe>()->Id(), 5);
}

}  // namespace
