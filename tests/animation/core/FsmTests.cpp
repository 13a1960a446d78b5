// The two-phase state machine: immediate and deferred transitions, re-entry and misuse.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/core/FSM.h"
#include "engine/core/Log.h"

namespace Orvo
{
namespace
{

// Records every hook call as "<name>.<hook>" into a shared journal.
class RecordingState : public FsmState
{
public:
    // The journal is kept by reference, so it must outlive the state and the FSM that owns the
    // state.
    RecordingState(std::string a_name, std::vector<std::string>& a_journal)
        : m_name(std::move(a_name)), m_journal(a_journal)
    {
    }
    void DoEnter() override { m_journal.push_back(m_name + ".enter"); }
    void DoExit() override { m_journal.push_back(m_name + ".exit"); }
    void Update_Phase1() override
    {
        // The id is read during the call, which lets a test see whether the FSM has already
        // switched ids at that moment.
        m_journal.push_back(m_name + ".p1 cur=" + std::to_string(p_parent->CurrentStateId()));
    }
    void Update_Phase2() override { m_journal.push_back(m_name + ".p2"); }
    FSM* Parent() const { return p_parent; }

private:
    std::string m_name;
    std::vector<std::string>& m_journal;
};

struct FsmFixture : ::testing::Test
{
    // Declared before fsm so that it is destroyed after it, since the states hold references to
    // it.
    std::vector<std::string> journal;
    FSM fsm;
    void SetUp() override
    {
        // The animator's order: idle 3, matching 1 (current), event 2, loop blend 4.
        fsm.AddState(std::make_unique<RecordingState>("idle", journal), 3, false);
        fsm.AddState(std::make_unique<RecordingState>("matching", journal), 1, true);
        fsm.AddState(std::make_unique<RecordingState>("event", journal), 2, false);
        fsm.AddState(std::make_unique<RecordingState>("loop", journal), 4, false);
    }
};

TEST_F(FsmFixture, StartsInTheCurrentStateWithoutEnter)
{
    EXPECT_EQ(fsm.CurrentStateId(), 1u);
    EXPECT_TRUE(journal.empty());
    // The cast is valid because the fixture adds only RecordingState objects. The parent has to be
    // set by AddState, as the states use it in their hooks.
    EXPECT_EQ(static_cast<RecordingState*>(fsm.GetState(4))->Parent(), &fsm);
    EXPECT_TRUE(fsm.StateExists(2));
    EXPECT_FALSE(fsm.StateExists(5));
}

TEST_F(FsmFixture, ImmediateTransitions)
{
    struct Case
    {
        std::uint32_t from;
        std::uint32_t to;
        std::vector<std::string> expected;
    };
    // The rows form a chain, 1 to 3 to 3 to 2 to 1: each starts in the state where the one before
    // ended, so they can't be reordered freely.
    const Case cases[] = {
        {1, 3, {"matching.exit", "idle.enter"}},
        {3, 3, {"idle.exit", "idle.enter"}},  // re-entry of the current state
        {3, 2, {"idle.exit", "event.enter"}},
        {2, 1, {"event.exit", "matching.enter"}},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(fsm.CurrentStateId(), c.from);
        journal.clear();
        fsm.GoToState(c.to, true);
        EXPECT_EQ(journal, c.expected) << c.from << " -> " << c.to;
        EXPECT_EQ(fsm.CurrentStateId(), c.to);
        // An immediate transition is complete when GoToState returns, so nothing is left pending.
        // The value 0 stands for no state.
        EXPECT_EQ(fsm.PendingStateId(), 0u);
    }
    // The last row ended in state 1, so both phases must reach matching and no other state.
    journal.clear();
    fsm.Update_Phase1();
    fsm.Update_Phase2();
    EXPECT_EQ(journal, (std::vector<std::string>{"matching.p1 cur=1", "matching.p2"}));
}

TEST_F(FsmFixture, DeferredTransitionSuppressesPhase2AndSwitchesInPhase1)
{
    fsm.GoToState(4, false);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(fsm.CurrentStateId(), 1u);
    // While a transition is pending, phase 2 reaches neither the old state, which is about to be
    // left, nor the new one, which has not been entered.
    fsm.Update_Phase2();
    EXPECT_TRUE(journal.empty());
    // One call does the whole switch: it exits the old state, enters the new one and runs the new
    // one's phase 1.
    fsm.Update_Phase1();
    // The new state's phase 1 still sees the old id; the id changes after it.
    EXPECT_EQ(journal, (std::vector<std::string>{"matching.exit", "loop.enter", "loop.p1 cur=1"}));
    EXPECT_EQ(fsm.CurrentStateId(), 4u);
    journal.clear();
    fsm.Update_Phase2();
    EXPECT_EQ(journal, (std::vector<std::string>{"loop.p2"}));
}

TEST(Fsm, EnterAndExitWithoutCurrentStateDoNothing)
{
    std::vector<std::string> journal;
    FSM fsm;
    // Added without being made current, so the current id stays 0 and each call below has to cope
    // with having no state to forward to.
    fsm.AddState(std::make_unique<RecordingState>("a", journal), 1, false);
    fsm.DoEnter();
    fsm.DoExit();
    fsm.Update_Phase1();
    fsm.Update_Phase2();
    fsm.ForceTransitionNow();  // nothing pending
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(fsm.CurrentStateId(), 0u);
}

TEST(Fsm, MisuseIsLoggedAndChangesNothing)
{
    std::vector<std::string> journal;
    FSM fsm;
    engine::LogCapture log;
    fsm.AddState(std::make_unique<RecordingState>("a", journal), 1, true);
    fsm.AddState(std::make_unique<RecordingState>("dup", journal), 1, true);
    // Id 0 is refused because it already means "no state". Both refused states ask to become
    // current, so the checks below also show that a refused AddState leaves the current id alone.
    fsm.AddState(std::make_unique<RecordingState>("zero", journal), 0, true);
    fsm.GoToState(9, true);
    EXPECT_EQ(fsm.GetState(9), nullptr);
    EXPECT_EQ(log.Texts(engine::LogLevel::Error),
              (std::vector<std::string>{"FSM: AddState - a state with id 1 already exists",
                                        "FSM: AddState - a state needs an object and a non-zero id (id 0)",
                                        "FSM: GoToState - no state with id 9",
                                        "FSM: GetState - no state with id 9"}));
    EXPECT_EQ(fsm.CurrentStateId(), 1u);
    EXPECT_EQ(fsm.PendingStateId(), 0u);
    // The journal names the object that is really stored under id 1: "a.enter" and not
    // "dup.enter".
    fsm.DoEnter();
    EXPECT_EQ(journal, (std::vector<std::string>{"a.enter"}));  // the first state was kept
}

// A state whose DoEnter moves straight on to another state.
class ForwardingState : public FsmState
{
public:
    explicit ForwardingState(std::vector<std::string>& a_journal) : m_journal(a_journal) {}
    void DoEnter() override
    {
        // Written before the transition, because GoToState runs this state's DoExit and the next
        // DoEnter before it returns. The other order would log "fwd.enter" last.
        m_journal.push_back("fwd.enter");
        p_parent->GoToState(1, true);
    }
    void DoExit() override { m_journal.push_back("fwd.exit"); }
    void Update_Phase1() override {}
    void Update_Phase2() override {}

private:
    std::vector<std::string>& m_journal;
};

TEST(Fsm, TransitionFromInsideDoEnterWins)
{
    std::vector<std::string> journal;
    FSM fsm;
    fsm.AddState(std::make_unique<RecordingState>("a", journal), 1, true);
    fsm.AddState(std::make_unique<ForwardingState>(journal), 2, false);
    // The inner transition to 1 finishes while the outer one to 2 is still inside DoEnter. When
    // the outer call resumes it must not write its own target back, or the current id would be 2
    // although state 1 was entered last.
    fsm.GoToState(2, true);
    EXPECT_EQ(journal, (std::vector<std::string>{"a.exit", "fwd.enter", "fwd.exit", "a.enter"}));
    EXPECT_EQ(fsm.CurrentStateId(), 1u);
    EXPECT_EQ(fsm.PendingStateId(), 0u);
}

}  // namespace
}  // namespace Orvo
