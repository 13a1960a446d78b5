// Timed sequences and delayed calls of named operations.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/scene/World.h"

namespace
{
using Log = std::vector<std::string>;

// Counts how many of its kind are alive, to see that a stopped sequence frees its locals.
struct Local
{
    // Tests compare this with absolute numbers, so a sequence that leaked its locals in one test
    // would also upset later ones in the same run.
    static inline int s_alive = 0;
    Local() { ++s_alive; }
    ~Local() { --s_alive; }
    // A default copy would not be counted on creation but would be on destruction, so copying is
    // ruled out to keep the two balanced.
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;
};

class Sequencer : public engine::Component
{
public:
    // Must be set before Note is called. The fixture does so, while the Operations test leaves it
    // null because its lambdas write to their own log.
    Log* m_log = nullptr;

    // Prefixes the frame number, so an expected log checks the timing as well as the order.
    void Note(const std::string& a_text)
    {
        m_log->push_back("f" + std::to_string(GetTime().FrameCount()) + " " + a_text);
    }

    // Chains a timed wait, a frame wait and a zero wait, so each resume leaves an entry with its
    // own frame number.
    engine::Sequence Steps()
    {
        Local local;
        Note("begin");
        co_await engine::WaitSeconds(0.5f);
        Note("after 0.5 s");
        co_await engine::WaitFrame();
        Note("next frame");
        co_await engine::WaitSeconds(0.0f);
        Note("after 0 s");
    }

    engine::Sequence Immediate()
    {
        Local local;
        Note("done at once");
        // Nothing here waits, so this keyword is what makes the function a coroutine.
        co_return;
    }

    engine::Sequence StopsItself()
    {
        Local local;
        co_await engine::WaitFrame();
        Note("stopping itself");
        // The sequence is still executing here, so its frame cannot be freed yet. It runs on to
        // the next wait and is not resumed after that.
        StopAllSequences();
        co_await engine::WaitFrame();
        Note("never");
    }

    // Has no way to finish by itself, so its Local is freed only if whoever stops it destroys the
    // suspended coroutine.
    engine::Sequence Forever()
    {
        Local local;
        for (;;)
        {
            co_await engine::WaitFrame();
            Note("tick");
        }
    }
};

// Members are destroyed in reverse order, so the log must come before the world: components keep a
// pointer to it. The node and sequencer references need the world to be built first.
struct Fixture
{
    Log log;
    engine::World world;
    engine::Node& node = world.CreateNode("N");
    Sequencer& sequencer = node.AddComponent<Sequencer>();

    Fixture() { sequencer.m_log = &log; }
    void Frames(int a_count)
    {
        for (int i = 0; i < a_count; ++i)
        {
            // 0.25 is exact in binary, so the summed times carry no rounding and due times such as
            // 0.75 fall exactly on a frame.
            world.Step(0.25f);
        }
    }
};

TEST(Sequence, WaitsForFrameTimeAndFrames)
{
    Fixture f;
    f.Frames(1);
    const engine::SequenceId id = f.sequencer.StartSequence(f.sequencer.Steps());
    EXPECT_TRUE(f.sequencer.IsSequenceRunning(id));
    f.Frames(5);
    // Started at t = 0.25 in frame 1: 0.5 s later is frame 3; then one frame; a zero wait is a frame too.
    EXPECT_EQ(f.log, (Log{"f1 begin", "f3 after 0.5 s", "f4 next frame", "f5 after 0 s"}));
    EXPECT_FALSE(f.sequencer.IsSequenceRunning(id));
    EXPECT_EQ(Local::s_alive, 0);
}

struct StopCase
{
    const char* name;
    // A plain function pointer, which works because the lambdas in the table capture nothing and
    // get the fixture as an argument.
    void (*stop)(Fixture&, engine::SequenceId);
};

class SequenceStops : public ::testing::TestWithParam<StopCase>
{
};

// Lets the sequence tick twice, stops it in the way the row names, and then runs two more frames.
// The log must not grow, and the Local must be gone.
TEST_P(SequenceStops, StoppedSequencesNeverResumeAndFreeTheirLocals)
{
    Fixture f;
    const engine::SequenceId id = f.sequencer.StartSequence(f.sequencer.Forever());
    f.Frames(2);
    ASSERT_EQ(f.log.size(), 2u);
    GetParam().stop(f, id);
    f.Frames(2);
    EXPECT_EQ(f.log.size(), 2u);
    EXPECT_EQ(Local::s_alive, 0);
    EXPECT_FALSE(f.world.GetScheduler().IsRunning(id));  // the sequencer itself may be gone
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SequenceStops,
    ::testing::Values(
        StopCase{"ByHandle", [](Fixture& a_f, engine::SequenceId a_id) { a_f.sequencer.StopSequence(a_id); }},
        StopCase{"NodeDeactivated", [](Fixture& a_f, engine::SequenceId) { a_f.node.SetActive(false); }},
        StopCase{"ParentDeactivated",
                 [](Fixture& a_f, engine::SequenceId)
                 {
                     // The parent is created only now and the node moved under it, so deactivation
                     // reaches the running sequence through an ancestor.
                     engine::Node& parent = a_f.world.CreateNode("P");
                     a_f.node.SetParent(&parent);
                     parent.SetActive(false);
                 }},
        StopCase{"ComponentDestroyed", [](Fixture& a_f, engine::SequenceId) { a_f.sequencer.Destroy(); }},
        StopCase{"NodeDestroyed", [](Fixture& a_f, engine::SequenceId) { a_f.node.Destroy(); }}),
    [](const auto& a_info) { return std::string(a_info.param.name); });

TEST(Sequence, ThatNeverWaitsOrStopsItselfIsCleanedUp)
{
    Fixture f;
    // The sequence finishes inside StartSequence, so there is nothing left to refer to and the
    // returned id is false.
    EXPECT_FALSE(f.sequencer.StartSequence(f.sequencer.Immediate()));
    const engine::SequenceId id = f.sequencer.StartSequence(f.sequencer.StopsItself());
    EXPECT_TRUE(id);
    f.Frames(3);
    // No step had run when the first sequence started, hence frame 0.
    EXPECT_EQ(f.log, (Log{"f0 done at once", "f1 stopping itself"}));
    EXPECT_FALSE(f.sequencer.IsSequenceRunning(id));
    EXPECT_EQ(Local::s_alive, 0);
    EXPECT_EQ(f.world.GetScheduler().PendingCount(), 0u);
}

TEST(Sequence, EndsWithItsWorld)
{
    {
        Fixture f;
        f.sequencer.StartSequence(f.sequencer.Forever());
        // Confirms that the sequence really started and is suspended; otherwise the 0 after the
        // scope would prove nothing.
        EXPECT_EQ(Local::s_alive, 1);
    }
    EXPECT_EQ(Local::s_alive, 0);
}

// Disabling the component is weaker than deactivating its node, which does stop sequences.
TEST(Sequence, KeepsRunningWhileOnlyTheComponentIsDisabled)
{
    Fixture f;
    f.sequencer.StartSequence(f.sequencer.Forever());
    f.sequencer.SetEnabled(false);
    f.Frames(2);
    EXPECT_EQ(f.log.size(), 2u);
}

TEST(Sequence, CannotStartOnAnInactiveNode)
{
    Fixture f;
    f.node.SetActive(false);
    engine::LogCapture capture;
    // The coroutine object is built before StartSequence refuses it, so the check of s_alive below
    // also covers a sequence that was turned down.
    const engine::SequenceId id = f.sequencer.StartSequence(f.sequencer.Forever());
    EXPECT_FALSE(id);
    EXPECT_EQ(capture.Texts(engine::LogLevel::Warning),
              std::vector<std::string>{"Cannot start a sequence on '(anonymous namespace)::Sequencer' of "
                                       "node 'N': the node is inactive"});
    EXPECT_EQ(Local::s_alive, 0);
}

TEST(DelayedCall, RunsAfterItsDelayInDueOrderAndCanBeCancelled)
{
    Fixture f;
    f.sequencer.RegisterOperation("Reload", [&f] { f.sequencer.Note("Reload"); });
    f.sequencer.RegisterOperation("Change",
                                  [&f](int a_id) { f.sequencer.Note("Change " + std::to_string(a_id)); });
    f.sequencer.RegisterOperation("Never", [&f] { f.sequencer.Note("Never"); });
    f.Frames(1);                                 // t = 0.25
    f.sequencer.CallDelayed("Change", 0.5f, 3);  // due 0.75: frame 3
    f.sequencer.CallDelayed("Reload", 0.25f);    // due 0.5: frame 2
    f.sequencer.CallDelayed("Never", 0.25f);
    f.sequencer.CallDelayed("Reload", 0.0f);  // due now: this frame's phase is over, so frame 2
    EXPECT_TRUE(f.sequencer.IsDelayedPending("Never"));
    f.sequencer.CancelDelayed("Never");
    EXPECT_FALSE(f.sequencer.IsDelayedPending("Never"));
    f.sequencer.SetEnabled(false);  // delayed calls survive disabling
    f.Frames(3);
    // The same operation may be pending more than once, so Reload runs twice in frame 2. Change
    // was requested first but is due last.
    EXPECT_EQ(f.log, (Log{"f2 Reload", "f2 Reload", "f3 Change 3"}));
}

TEST(DelayedCall, SharesOnePassWithSequencesInOrderOfDueTime)
{
    Fixture f;
    f.sequencer.RegisterOperation("Call", [&f] { f.sequencer.Note("call"); });
    struct Local2
    {
        // The text is taken by value so that the coroutine frame owns it; a reference to the
        // caller's temporary would dangle after the first wait. The owner is a reference and must
        // outlive the sequence.
        static engine::Sequence Wait(Sequencer& a_owner, float a_seconds, std::string a_text)
        {
            co_await engine::WaitSeconds(a_seconds);
            a_owner.Note(a_text);
        }
    };
    // Started first but due last, at 0.25, so running in order of creation would give a different
    // log.
    f.sequencer.StartSequence(Local2::Wait(f.sequencer, 0.25f, "late sequence"));
    f.sequencer.CallDelayed("Call", 0.1f);
    f.sequencer.StartSequence(Local2::Wait(f.sequencer, 0.1f, "early sequence"));
    f.Frames(1);
    // All three fall due in frame 1 (t = 0.25): by due time, and the two due at 0.1 in the
    // order they were made.
    EXPECT_EQ(f.log, (Log{"f1 call", "f1 early sequence", "f1 late sequence"}));
}

TEST(DelayedCall, IsDroppedWithItsComponentAndWarnsAboutUnknownOperations)
{
    Fixture f;
    f.sequencer.RegisterOperation("Reload", [&f] { f.sequencer.Note("Reload"); });
    f.sequencer.CallDelayed("Reload", 0.5f);
    // The name is looked up when the call falls due, not here: the capture is created afterwards
    // and still receives the warning.
    f.sequencer.CallDelayed("Missing", 0.0f);
    f.sequencer.CallDelayed("Reload", 0.0f, std::string("wrong"));  // a no-argument operation ignores it
    engine::LogCapture capture;
    f.Frames(1);
    EXPECT_EQ(capture.Texts(engine::LogLevel::Warning),
              std::vector<std::string>{"Delayed call of 'Missing' on '(anonymous namespace)::Sequencer' of "
                                       "node 'N': no such operation"});
    f.sequencer.Destroy();
    f.Frames(3);
    // The single entry comes from the zero-delay call. The one due at 0.5 was still pending when
    // the component was destroyed after frame 1.
    EXPECT_EQ(f.log, (Log{"f1 Reload"}));
}

TEST(Operations, NodeCallsEveryReceiverAndChecksTheArgumentKind)
{
    // Declared before the world, so it outlives the operations that hold a reference to it.
    Log log;
    engine::World world;
    engine::Node& node = world.CreateNode("N");
    auto& a = node.AddComponent<Sequencer>();
    auto& b = node.AddComponent<Sequencer>();
    a.RegisterOperation("Fire", [&log](float a_power) { log.push_back("a " + std::to_string(a_power)); });
    b.RegisterOperation("Fire", [&log](float a_power) { log.push_back("b " + std::to_string(a_power)); });
    b.RegisterOperation("Say", [&log](const std::string& a_text) { log.push_back("b says " + a_text); });
    // Returns how many components ran the operation. Both are of the same type and each has its
    // own "Fire"; a name with no receiver gives 0 without an error.
    EXPECT_EQ(node.CallOperation("Fire", 0.5f), 2);
    EXPECT_EQ(node.CallOperation("Say", std::string("hi")), 1);
    EXPECT_EQ(node.CallOperation("Nothing"), 0);
    engine::LogCapture capture;
    // The argument type must match exactly: the int 3 is not converted to float. The operation
    // does not run, so the final log has no entry for this call.
    EXPECT_FALSE(b.CallOperation("Fire", 3));
    EXPECT_EQ(capture.Texts(engine::LogLevel::Warning),
              std::vector<std::string>{
                  "Operation 'Fire' of '(anonymous namespace)::Sequencer' of node 'N' takes float, got int"});
    EXPECT_EQ(log, (Log{"a 0.500000", "b 0.500000", "b says hi"}));
}

}  // namespace
