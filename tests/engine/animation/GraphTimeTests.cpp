// Node times through a pass: the set-twice rule, speed and pause propagation, prepare order and
// callbacks that rewire the graph.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimTestRig.h"
#include "engine/animation/AnimGraph.h"
#include "engine/animation/IAnimScriptBehaviour.h"
#include "engine/core/Log.h"

namespace
{

using engine::AnimGraph;
using engine::AnimNode;

// One row of the jump table. The sets run in order between a first pass that ends at 0.5 s and a
// second pass of 0.1 s, so both expected values describe the state after that second pass.
struct SetTimeCase
{
    const char* name;
    std::vector<float> sets;  // SetTime calls between the two passes
    // Also equals seconds of clip time covered, because the motion clip moves one metre forward
    // per second.
    float expectedMotion;     // metres forward in the second pass
    float expectedTime;
};

class SetTwiceRule : public ::testing::TestWithParam<SetTimeCase>
{
};

// A SetTime moves the current time and leaves the time before it as the previous one. The pass
// then reports the root motion from the previous time to the advanced time, so a second SetTime to
// the same value makes the jump itself contribute nothing.
TEST_P(SetTwiceRule, JumpCarriesRootMotionUnlessSetTwice)
{
    const SetTimeCase& c = GetParam();
    AnimGraph graph = AnimGraph::Create("set-twice");
    AnimNode clip = graph.CreateClipNode(animtest::MakeMotionClip(10.0f, false));
    graph.Evaluate(clip, 0.5f);  // time 0.5, previous 0.5
    for (float t : c.sets)
    {
        clip.SetTime(t);
    }
    const engine::RootMotionDelta motion = graph.Evaluate(clip, 0.1f);
    EXPECT_NEAR(motion.deltaPosition.z, c.expectedMotion, 1e-4f);
    EXPECT_NEAR(clip.Time(), c.expectedTime, 1e-5f);
    // A finished pass closes the gap between the two times; otherwise the next pass would report
    // this motion again.
    EXPECT_FLOAT_EQ(clip.PreviousTime(), clip.Time());
    graph.Destroy();
}

// SetOnce covers 0.5 to 3.1, which is 2.6 m, while SetTwice covers only 3.0 to 3.1.
// TwoDifferentTimes keeps the first set as its previous time, so it covers 1.0 to 3.1, or 2.1 m.
// SetOnceBackwards runs from 0.5 to 0.3 and gives negative motion.
INSTANTIATE_TEST_SUITE_P(Cases, SetTwiceRule,
                         ::testing::Values(SetTimeCase{"NoSet", {}, 0.1f, 0.6f},
                                           SetTimeCase{"SetOnce", {3.0f}, 2.6f, 3.1f},
                                           SetTimeCase{"SetTwice", {3.0f, 3.0f}, 0.1f, 3.1f},
                                           SetTimeCase{"SetTwiceBackwards", {0.2f, 0.2f}, 0.1f, 0.3f},
                                           SetTimeCase{"SetOnceBackwards", {0.2f}, -0.2f, 0.3f},
                                           SetTimeCase{"TwoDifferentTimes", {1.0f, 3.0f}, 2.1f, 3.1f}),
                         [](const auto& a_info) { return std::string(a_info.param.name); });

// The rule also holds on a node that has never been evaluated: the pass reports its own 0.25 m
// step and none of the 4 m offset.
TEST(SetTwiceRule, SetBeforeTheFirstPassStartsThere)
{
    AnimGraph graph = AnimGraph::Create("start");
    AnimNode clip = graph.CreateClipNode(animtest::MakeMotionClip(10.0f, false));
    clip.SetTime(4.0f);
    clip.SetTime(4.0f);
    EXPECT_NEAR(graph.Evaluate(clip, 0.25f).deltaPosition.z, 0.25f, 1e-4f);
    graph.Destroy();
}

struct SpeedCase
{
    const char* name;
    float mixerSpeed;
    float clipSpeed;
    bool mixerPaused;
    bool clipPaused;
    // A change from the 1.0 s start, not an absolute time. The test reuses it as the expected
    // metres.
    float expectedClipTime;
};

class SpeedAndPause : public ::testing::TestWithParam<SpeedCase>
{
};

TEST_P(SpeedAndPause, StepIsParentStepTimesSpeedAndZeroBelowAPause)
{
    const SpeedCase& c = GetParam();
    AnimGraph graph = AnimGraph::Create("speed");
    AnimNode mixer = graph.CreateMixerNode(1, true);
    AnimNode clip = graph.CreateClipNode(animtest::MakeMotionClip(10.0f, true));
    ASSERT_TRUE(mixer.ConnectInput(0, clip, 1.0f));
    // Starting at 1.0 leaves room for the reverse case to step back to 0.9 without crossing the
    // clip's start. Setting it twice keeps the offset out of the root motion checked below.
    clip.SetTime(1.0f);
    clip.SetTime(1.0f);
    mixer.SetSpeed(c.mixerSpeed);
    clip.SetSpeed(c.clipSpeed);
    if (c.mixerPaused)
    {
        mixer.Pause();
    }
    if (c.clipPaused)
    {
        clip.Pause();
    }
    const engine::RootMotionDelta motion = graph.Evaluate(mixer, 0.1f);
    EXPECT_NEAR(clip.Time(), 1.0f + c.expectedClipTime, 1e-5f);
    EXPECT_NEAR(motion.deltaPosition.z, c.expectedClipTime, 1e-4f);
    graph.Destroy();
}

// The clip's step is 0.1 times both speeds: Double gives 0.1 * 2 * 2 = 0.4. A pause on either node
// makes it zero whatever the speeds are, as in NodePaused, where the mixer's speed of 2 has no
// effect.
INSTANTIATE_TEST_SUITE_P(Cases, SpeedAndPause,
                         ::testing::Values(SpeedCase{"Unit", 1.0f, 1.0f, false, false, 0.1f},
                                           SpeedCase{"SpeedsMultiply", 2.0f, 0.5f, false, false, 0.1f},
                                           SpeedCase{"Double", 2.0f, 2.0f, false, false, 0.4f},
                                           SpeedCase{"Reverse", -1.0f, 1.0f, false, false, -0.1f},
                                           SpeedCase{"ParentPaused", 1.0f, 1.0f, true, false, 0.0f},
                                           SpeedCase{"NodePaused", 2.0f, 1.0f, false, true, 0.0f}),
                         [](const auto& a_info) { return std::string(a_info.param.name); });

TEST(SpeedAndPause, PausedNodeHoldsItsPoseAndResumes)
{
    auto skeleton = animtest::MakeChain();
    // Joint 0 slides from x 0 to x 1 over the clip's one second.
    auto clipData = std::make_shared<engine::Clip>("slide", 2, 1.0f, 3, false);
    // Only the last frame is keyed, so x equals the clip time in seconds and the pose checks below
    // read as times.
    clipData->SetKey(1, 0, {{1.0f, 0.0f, 0.0f}, engine::Quat::Identity(), engine::Vec3::One()});
    AnimGraph graph = AnimGraph::Create("hold");
    AnimNode clip = graph.CreateClipNode(clipData);
    std::vector<engine::Transform> pose(3);
    engine::AnimPass pass{skeleton.get(), {}, pose, {}};
    graph.Evaluate(clip, 0.5f, pass);
    clip.Pause();
    EXPECT_FALSE(clip.IsPlaying());
    graph.Evaluate(clip, 0.25f, pass);
    EXPECT_NEAR(pose[0].translation.x, 0.5f, 1e-5f);  // held, not the bind pose
    clip.Play();
    // Time resumes from the held 0.5 and reaches 0.75. Had the paused 0.25 s been counted, x would
    // be 1.0 here.
    graph.Evaluate(clip, 0.25f, pass);
    EXPECT_NEAR(pose[0].translation.x, 0.75f, 1e-5f);
    graph.Destroy();
}

// Records, at its own prepare, the time of a probe node, to show that inputs are prepared later.
class Recorder : public engine::IAnimScriptBehaviour
{
public:
    Recorder(std::string a_name, std::vector<std::string>& a_log, AnimNode& a_probe)
        : m_name(std::move(a_name)), m_log(a_log), m_probe(a_probe)
    {
    }
    // The node's own time has already advanced when this runs, while the probe further down still
    // shows its old time.
    void OnPrepare(AnimNode a_node, const engine::AnimFrameInfo& a_info) override
    {
        m_log.push_back(engine::Str(m_name, " probe=", m_probe.Time(), " step=", a_info.deltaTime,
                                    " self=", a_node.Time()));
    }

private:
    std::string m_name;
    // Held by reference, so the log and the probe must outlive every pass that can call this
    // behaviour.
    std::vector<std::string>& m_log;
    // A reference rather than a copy, because the test builds the recorders before it assigns the
    // clip node to the probe.
    AnimNode& m_probe;
};

TEST(PrepareOrder, ScriptCallbackRunsBeforeItsInputsAdvance)
{
    std::vector<std::string> log;
    AnimNode probe;
    AnimGraph graph = AnimGraph::Create("order");
    AnimNode outer = graph.CreateScriptNode(1, std::make_unique<Recorder>("outer", log, probe),
                                            engine::ETraversalMode::PassThrough);
    AnimNode mixer = graph.CreateMixerNode(1);
    AnimNode inner = graph.CreateScriptNode(1, std::make_unique<Recorder>("inner", log, probe));
    probe = graph.CreateClipNode(animtest::MakeMotionClip(5.0f, true));
    ASSERT_TRUE(outer.ConnectInput(0, mixer, 1.0f));
    ASSERT_TRUE(mixer.ConnectInput(0, inner, 1.0f));
    ASSERT_TRUE(inner.ConnectInput(0, probe, 1.0f));
    // Doubles the step for everything below the mixer: outer sees 0.1, while inner and the probe
    // get 0.2.
    mixer.SetSpeed(2.0f);
    graph.Evaluate(outer, 0.1f);
    // The order of the lines shows parents prepared before inputs, and probe=0 in both shows that
    // the clip had not advanced yet. The match is on exact text, so it also depends on how the
    // numbers are formatted.
    const std::vector<std::string> expected = {"outer probe=0 step=0.1 self=0.1",
                                               "inner probe=0 step=0.2 self=0.2"};
    EXPECT_EQ(log, expected);
    EXPECT_NEAR(probe.Time(), 0.2f, 1e-6f);
    graph.Destroy();
}

// On its first prepare, swaps its input for a new clip node jumped to 0.5 s (set twice).
class Swapper : public engine::IAnimScriptBehaviour
{
public:
    explicit Swapper(std::shared_ptr<engine::Clip> a_next) : m_next(std::move(a_next)) {}
    void OnPrepare(AnimNode a_node, const engine::AnimFrameInfo&) override
    {
        // A valid handle means the swap is done; without this check each later prepare would
        // replace the clip again.
        if (created.IsValid())
        {
            return;
        }
        // Fetched before the disconnect, since the slot no longer leads to the old node
        // afterwards.
        AnimNode old = a_node.Input(0);
        a_node.DisconnectInput(0);
        old.Destroy();
        created = a_node.Graph().CreateClipNode(m_next);
        created.SetTime(0.5f);
        created.SetTime(0.5f);
        a_node.ConnectInput(0, created, 1.0f);
    }
    // Public so that the test can compare it with the script node's input after the pass.
    AnimNode created;

private:
    std::shared_ptr<engine::Clip> m_next;
};

TEST(PrepareOrder, CallbackThatReconnectsIsHonouredInTheSamePass)
{
    engine::LogCapture capture;
    auto skeleton = animtest::MakeChain();
    auto first = animtest::MakePoseClip(1.0f);
    auto second = animtest::MakePoseClip(3.0f);
    second->SetRootTrack({{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}}, {0.0f, 0.0f});  // 2 m/s
    second->SetLooping(false);
    AnimGraph graph = AnimGraph::Create("swap");
    auto swapper = std::make_unique<Swapper>(second);
    // Taken before the move hands ownership to the graph, so use it only while the script node
    // exists.
    Swapper* behaviour = swapper.get();
    AnimNode script = graph.CreateScriptNode(1, std::move(swapper), engine::ETraversalMode::PassThrough);
    AnimNode oldClip = graph.CreateClipNode(first);
    ASSERT_TRUE(script.ConnectInput(0, oldClip, 1.0f));

    std::vector<engine::Transform> pose(3);
    engine::AnimPass pass{skeleton.get(), {}, pose, {}};
    graph.Evaluate(script, 0.1f, pass);

    EXPECT_FALSE(oldClip.IsValid());
    ASSERT_TRUE(behaviour->created.IsValid());
    EXPECT_EQ(script.Input(0), behaviour->created);
    EXPECT_NEAR(behaviour->created.Time(), 0.6f, 1e-6f);        // advanced in the same pass
    // The step of 0.1 s at 2 m/s gives 0.2 m. Counting the jump from 0 to 0.6 s would give 1.2 m.
    EXPECT_NEAR(pass.rootMotion.deltaPosition.z, 0.2f, 1e-5f);  // only the step: set twice
    EXPECT_NEAR(pose[2].translation.x, 3.0f, 1e-6f);            // the new clip's pose
    // The script node and the new clip; the destroyed clip no longer counts.
    EXPECT_EQ(graph.NodeCount(), 2);
    EXPECT_EQ(capture.Count(), 0u);
    graph.Destroy();
}

// An input at weight zero still advances with the mixer, so it is at the right time if its weight
// is raised later.
TEST(PrepareOrder, ZeroWeightInputsStillKeepTime)
{
    AnimGraph graph = AnimGraph::Create("faded");
    AnimNode mixer = graph.CreateMixerNode(2);
    AnimNode a = graph.CreateClipNode(animtest::MakeMotionClip(5.0f, true, 1.0f));
    AnimNode b = graph.CreateClipNode(animtest::MakeMotionClip(5.0f, true, 3.0f));
    ASSERT_TRUE(mixer.ConnectInput(0, a, 1.0f));
    ASSERT_TRUE(mixer.ConnectInput(1, b, 0.0f));
    const engine::RootMotionDelta motion = graph.Evaluate(mixer, 0.2f);
    EXPECT_NEAR(b.Time(), 0.2f, 1e-6f);
    EXPECT_NEAR(motion.deltaPosition.z, 0.2f, 1e-4f);  // b contributes nothing
    graph.Destroy();
}

}  // namespace
