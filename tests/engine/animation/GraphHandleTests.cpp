// Graph structure: stale handles, neutral values, connection errors, destruction, and a pass
// that allocates nothing once warmed up.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "AnimTestRig.h"
#include "engine/animation/AnimGraph.h"
#include "engine/core/Log.h"

namespace
{

using engine::AnimGraph;
using engine::AnimNode;

// Checks graph structure through node and graph handles, which can outlive what they refer to. A
// stale handle reads as neutral values and ignores writes without logging, whereas misuse of a
// live node logs one error line and leaves the graph as it was. Later tests follow links as nodes
// are destroyed or lose ports, then playback end and allocations per pass. Where log lines are
// counted, the LogCapture has to be created before the calls it judges.
TEST(Handles, StaleNodeHandlesAreNeutralAndSilent)
{
    engine::LogCapture capture;
    AnimGraph graph = AnimGraph::Create("stale");
    AnimNode dead = graph.CreateMixerNode(2);
    dead.Destroy();
    AnimNode reused = graph.CreateMixerNode(3);  // takes the freed slot
    // The rest of the test depends on this: if the slot were not reused, the stale handle could
    // not reach a live node by mistake.
    EXPECT_EQ(reused.NodeSlot(), dead.NodeSlot());
    // Both handles carry the same slot number, so validity has to rest on more than the slot.
    EXPECT_FALSE(dead.IsValid());
    EXPECT_TRUE(reused.IsValid());

    // The values differ from those of the new node, speed 5 against 1 and 9 inputs against 3, so a
    // write that got through would show up below.
    dead.SetSpeed(5.0f);
    dead.SetTime(2.0f);
    dead.SetInputCount(9);
    dead.Pause();
    EXPECT_EQ(dead.Type(), engine::EAnimNodeType::None);
    // The neutral speed is 1 and not 0, the same as that of a new node.
    EXPECT_FLOAT_EQ(dead.Speed(), 1.0f);
    EXPECT_FLOAT_EQ(dead.Time(), 0.0f);
    EXPECT_FLOAT_EQ(dead.PreviousTime(), 0.0f);
    EXPECT_FLOAT_EQ(dead.InputWeight(0), 0.0f);
    EXPECT_EQ(dead.InputCount(), 0);
    EXPECT_FALSE(dead.Input(0).IsValid());
    EXPECT_FALSE(dead.IsPlaying());
    EXPECT_FALSE(dead.IsDone());
    // Connecting into a stale node fails silently. An invalid source offered to a live node is
    // logged instead, as the InvalidSource case shows.
    EXPECT_FALSE(dead.ConnectInput(0, reused, 1.0f));
    EXPECT_FALSE(dead.Graph().IsValid());
    EXPECT_EQ(dead.GetClip(), nullptr);

    // The live node in the same slot is untouched.
    EXPECT_FLOAT_EQ(reused.Speed(), 1.0f);
    EXPECT_EQ(reused.InputCount(), 3);
    EXPECT_TRUE(reused.IsPlaying());
    // Counts lines of any level, so not even a warning is accepted.
    EXPECT_EQ(capture.Count(), 0u);
    graph.Destroy();
}

TEST(Handles, DestroyingTheGraphInvalidatesItsNodes)
{
    AnimGraph graph = AnimGraph::Create("Hero_MotionMatching");
    EXPECT_EQ(graph.Name(), "Hero_MotionMatching");
    AnimNode clip = graph.CreateClipNode(animtest::MakeMotionClip(1.0f, true));
    graph.Destroy();
    EXPECT_FALSE(graph.IsValid());
    EXPECT_FALSE(clip.IsValid());
    EXPECT_EQ(graph.Name(), "");
    // A destroyed graph can't make nodes: the result is an invalid handle, not a crash.
    EXPECT_FALSE(graph.CreateMixerNode(1).IsValid());
    AnimGraph next = AnimGraph::Create("next");  // may reuse the slot; old handles stay stale
    // Checked again now that a new graph exists, because a reused slot could bring old handles
    // back to life.
    EXPECT_FALSE(graph.IsValid());
    EXPECT_FALSE(clip.IsValid());
    next.Destroy();
}

// A wiring mistake, chosen by number, and the one line it must log.
struct ConnectErrorCase
{
    const char* name;
    // Selects the branch of the switch in the test: 0 to 4 have their own case and 5 lands in the
    // default.
    int scenario;
    const char* line;
};

class ConnectErrors : public ::testing::TestWithParam<ConnectErrorCase>
{
};

TEST_P(ConnectErrors, AreOneErrorLineAndChangeNothing)
{
    const ConnectErrorCase& c = GetParam();
    AnimGraph graph = AnimGraph::Create("wiring");
    AnimGraph other = AnimGraph::Create("other");
    AnimNode mixer = graph.CreateMixerNode(2);
    AnimNode first = graph.CreateMixerNode(1);
    AnimNode second = graph.CreateMixerNode(1);
    // The weight 0.25 differs from the 1.0 used in the failing calls, so an overwritten weight
    // would be noticed.
    ASSERT_TRUE(mixer.ConnectInput(0, first, 0.25f));
    // Starts after the valid wiring, so only the failing call is counted.
    engine::LogCapture capture;
    // Starts as true so that the check below passes only if the call really returned false.
    bool connected = true;
    switch (c.scenario)
    {
        case 0:
            // Port 0 already holds first, and connecting does not replace it.
            connected = mixer.ConnectInput(0, second, 1.0f);
            break;
        case 1:
            // The mixer has ports 0 and 1, so 2 is the first index out of range.
            connected = mixer.ConnectInput(2, second, 1.0f);
            break;
        case 2:
            // The target port is free, but first already feeds the mixer and a node can feed one
            // input only.
            connected = second.ConnectInput(0, first, 1.0f);
            break;
        case 3:
            // The mixer already takes its input from first, so this would close a loop.
            connected = first.ConnectInput(0, mixer, 1.0f);
            break;
        case 4:
            connected = mixer.ConnectInput(1, other.CreateMixerNode(0), 1.0f);
            break;
        default:
            connected = mixer.ConnectInput(1, AnimNode(), 1.0f);
            break;
    }
    EXPECT_FALSE(connected);
    EXPECT_EQ(capture.Texts(engine::LogLevel::Error), std::vector<std::string>{c.line});
    EXPECT_EQ(capture.Count(), 1u);
    // The earlier connection, its weight and the empty port 1 must all survive the failed call.
    EXPECT_EQ(mixer.Input(0), first);
    EXPECT_FLOAT_EQ(mixer.InputWeight(0), 0.25f);
    EXPECT_FALSE(mixer.Input(1).IsValid());
    graph.Destroy();
    other.Destroy();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectErrors,
    ::testing::Values(
        ConnectErrorCase{
            "OccupiedInput", 0,
            "AnimGraph 'wiring': input 0 of a mixer node is already connected; disconnect it first"},
        ConnectErrorCase{"InputOutOfRange", 1,
                         "AnimGraph 'wiring': cannot connect input 2 of a mixer node with 2 inputs"},
        ConnectErrorCase{"SourceAlreadyFeeds", 2,
                         "AnimGraph 'wiring': the mixer node already feeds input 0 of another node"},
        ConnectErrorCase{"Cycle", 3, "AnimGraph 'wiring': connecting into input 0 would make a cycle"},
        ConnectErrorCase{"OtherGraph", 4, "AnimGraph 'wiring': cannot connect a node of graph 'other'"},
        ConnectErrorCase{"InvalidSource", 5,
                         "AnimGraph 'wiring': cannot connect an invalid node into input 1"}),
    [](const auto& a_info) { return std::string(a_info.param.name); });

TEST(Structure, MisusedPortsAreOneErrorLineEach)
{
    AnimGraph graph = AnimGraph::Create("ports");
    AnimNode mixer = graph.CreateMixerNode(2);
    AnimNode layers = graph.CreateLayerMixerNode(1);
    engine::LogCapture capture;
    // One past the last port, the smallest index that is too high. The calls below try a negative
    // port, a layer setting on a plain mixer, a mask on a missing layer and a negative count.
    mixer.SetInputWeight(2, 1.0f);
    mixer.DisconnectInput(-1);
    mixer.SetLayerAdditive(0, true);
    layers.SetLayerMask(1, nullptr);
    mixer.SetInputCount(-1);
    // Listed in the order of the calls above, as the comparison depends on order.
    const std::vector<std::string> expected = {
        "AnimGraph 'ports': cannot set the weight of input 2 of a mixer node with 2 inputs",
        "AnimGraph 'ports': cannot disconnect input -1 of a mixer node with 2 inputs",
        "AnimGraph 'ports': cannot set additive on input 0 of a mixer node: only layer mixers have layers",
        "AnimGraph 'ports': cannot set the mask of input 1 of a layer mixer node with 1 inputs",
        "AnimGraph 'ports': input count -1 is negative",
    };
    EXPECT_EQ(capture.Texts(engine::LogLevel::Error), expected);
    EXPECT_EQ(capture.Count(), expected.size());
    // The rejected count of -1 must not have changed the node.
    EXPECT_EQ(mixer.InputCount(), 2);
    EXPECT_FLOAT_EQ(mixer.InputWeight(2), 0.0f);
    graph.Destroy();
}

TEST(Structure, DestroyLeavesInputsAliveAndDestroyRecursiveTakesTheSubtree)
{
    AnimGraph graph = AnimGraph::Create("tree");
    AnimNode top = graph.CreateMixerNode(1);
    AnimNode mid = graph.CreateMixerNode(2);
    AnimNode leafA = graph.CreateClipNode(animtest::MakeMotionClip(1.0f, true));
    AnimNode leafB = graph.CreateClipNode(animtest::MakeMotionClip(1.0f, true));
    top.ConnectInput(0, mid, 1.0f);
    mid.ConnectInput(0, leafA, 1.0f);
    mid.ConnectInput(1, leafB, 1.0f);
    EXPECT_EQ(leafB.Output(), mid);
    EXPECT_EQ(leafB.OutputPort(), 1);

    // Destroying a node in the middle unlinks it on both sides: its parent's port becomes empty
    // and its inputs lose their output but stay alive. Of four nodes, three remain.
    mid.Destroy();
    EXPECT_FALSE(top.Input(0).IsValid());
    EXPECT_TRUE(leafA.IsValid());
    EXPECT_FALSE(leafA.Output().IsValid());
    EXPECT_EQ(graph.NodeCount(), 3);

    AnimNode mixer = graph.CreateMixerNode(2);
    // The leaves can be connected again only because destroying mid released their outputs.
    mixer.ConnectInput(0, leafA, 1.0f);
    mixer.ConnectInput(1, leafB, 1.0f);
    top.ConnectInput(0, mixer, 1.0f);
    // Takes the mixer and both leaves along with top, so the node count falls from four to zero.
    top.DestroyRecursive();
    EXPECT_EQ(graph.NodeCount(), 0);
    EXPECT_FALSE(leafB.IsValid());
    graph.Destroy();
}

TEST(Structure, ShrinkingTheInputCountDisconnectsTheDroppedInputs)
{
    AnimGraph graph = AnimGraph::Create("shrink");
    AnimNode layers = graph.CreateLayerMixerNode(3);
    AnimNode clip = graph.CreateClipNode(animtest::MakeMotionClip(1.0f, true));
    layers.ConnectInput(2, clip, 1.0f);
    // Set on the port about to be dropped, to see whether the flag comes back when the count grows
    // again.
    layers.SetLayerAdditive(2, true);
    layers.SetInputCount(2);
    EXPECT_EQ(layers.InputCount(), 2);
    EXPECT_FALSE(clip.Output().IsValid());
    // The port that returns must be a new one, without the old connection or the additive flag.
    layers.SetInputCount(3);
    EXPECT_FALSE(layers.Input(2).IsValid());
    EXPECT_FALSE(layers.IsLayerAdditive(2));
    // Works only if shrinking also cleared the clip's side of the link. Otherwise the clip would
    // still count as feeding another node.
    EXPECT_TRUE(layers.ConnectInput(2, clip, 1.0f));
    graph.Destroy();
}

TEST(Structure, DurationAndDone)
{
    AnimGraph graph = AnimGraph::Create("done");
    AnimNode clip = graph.CreateClipNode(animtest::MakeMotionClip(1.5f, false));
    AnimNode mixer = graph.CreateMixerNode(1);
    EXPECT_FLOAT_EQ(clip.Duration(), 1.5f);
    EXPECT_FALSE(mixer.IsDone());
    clip.SetTime(1.4f);
    EXPECT_FALSE(clip.IsDone());
    // Advances the clip from 1.4 s to 1.6 s, past its 1.5 s. It does not loop, so it is done.
    graph.Evaluate(clip, 0.2f);
    EXPECT_TRUE(clip.IsDone());
    // Done is judged against the current duration, so a longer one makes the finished clip
    // unfinished again.
    clip.SetDuration(5.0f);
    EXPECT_FALSE(clip.IsDone());
    graph.Destroy();
}

TEST(Evaluation, WarmedUpPassAllocatesNothing)
{
    // Without a working counter the difference below would be zero whatever the graph did, so the
    // test is skipped and does not pass for no reason.
    if (!animtest::AllocationCounting())
    {
        GTEST_SKIP() << "this sanitizer build owns operator new";
    }
    auto skeleton = animtest::MakeChain();
    AnimGraph graph = AnimGraph::Create("alloc");
    AnimNode layers = graph.CreateLayerMixerNode(2);
    AnimNode mixer = graph.CreateMixerNode(4, true);
    for (int i = 0; i < 4; ++i)
    {
        mixer.ConnectInput(i, graph.CreateClipNode(animtest::MakePoseClip(static_cast<float>(i))), 0.25f);
    }
    layers.ConnectInput(0, mixer, 1.0f);
    layers.ConnectInput(1, graph.CreateClipNode(animtest::MakePoseClip(5.0f)), 0.5f);
    std::vector<engine::Transform> pose(3);
    engine::AnimPass pass{skeleton.get(), {}, pose, {}};
    // The warm-up pass, in which the graph may still allocate. The count is read after it, so
    // those allocations are left out.
    graph.Evaluate(layers, 0.016f, pass);
    const long before = animtest::AllocationCount();
    for (int i = 0; i < 10; ++i)
    {
        // Same graph, pass and time step as in the warm-up. Anything else that allocates inside
        // this loop would be counted too, so keep it bare.
        graph.Evaluate(layers, 0.016f, pass);
    }
    EXPECT_EQ(animtest::AllocationCount() - before, 0);
    graph.Destroy();
}

}  // namespace
