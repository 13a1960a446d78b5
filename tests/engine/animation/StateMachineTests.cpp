// The state-machine runtime without a scene: transitions, interruption, triggers, Play, damping,
// blend trees, curve-driven parameters, layers, mirroring, names and allocation.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "AllocationCounter.h"
#include "AnimTestRig.h"
#include "ControllerTestRig.h"
#include "engine/animation/BlendTreeWeights.h"
#include "engine/animation/Skeleton.h"
#include "engine/core/Log.h"

namespace
{

using engine::StateMachineController;

// States A (1 s loop), B (1 s loop), C (2 s, plays once), D (1 s loop) in one layer, with
// a_transitions spliced in as the JSON of A's transition list.
std::string ThreeStates(const std::string& a_fromA, const std::string& a_fromB = "[]",
                        const std::string& a_anyState = "[]")
{
    // The arguments are pasted in unquoted, so each must be a complete JSON array with its
    // brackets. C's way out is fixed here: it returns to A once 0.8 of its 2 s has played (1.6 s)
    // and Flag is false, so a test that wants to stay in C must hold Flag true. D has no
    // transitions of its own and works as an end state.
    return R"({
      "clips": {"loop": "loop", "once": "once"},
      "parameters": [
        {"name": "Go", "type": "trigger"}, {"name": "Flag", "type": "bool"},
        {"name": "Speed", "type": "float"}, {"name": "Count", "type": "int"},
        {"name": "ToC", "type": "bool"}, {"name": "ToD", "type": "bool"}
      ],
      "layers": [{"name": "Base", "entry": "A", "states": [
        {"name": "A", "clip": "loop", "transitions": )" +
           a_fromA + R"(},
        {"name": "B", "clip": "loop", "transitions": )" +
           a_fromB + R"(},
        {"name": "C", "clip": "once", "transitions": [{"to": "A", "exitTime": 0.8, "conditions": [{"parameter": "Flag", "mode": "ifNot"}]}]},
        {"name": "D", "clip": "loop"}
      ], "anyState": )" +
           a_anyState + "}]}";
}

// The map keys must match the values in the "clips" object of the JSON. With a 1 s loop,
// normalised time equals seconds played, so eight steps of 0.125 s make one cycle; in the 2 s clip
// the same step moves 0.0625. A step of 0.125 has an exact binary form, which lets cases land
// precisely on thresholds such as 0.5.
animtest::ControllerRig Rig()
{
    animtest::ControllerRig rig;
    rig.clips["loop"] = animtest::TimedClip("loop", 1.0f, true);
    rig.clips["once"] = animtest::TimedClip("once", 2.0f, false);
    return rig;
}

std::string CurrentName(const StateMachineController& a_c)
{
    return std::string(a_c.GetCurrentStateInfo().Name());
}

// The tables rely on an empty name here when no transition is running, so one string comparison
// checks both the destination and whether a transition is in progress.
std::string NextName(const StateMachineController& a_c)
{
    return std::string(a_c.GetNextStateInfo().Name());
}

// ---- transitions by conditions and exit time ---------------------------------------------------

struct TransitionCase
{
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as gtest requires.
    const char* name;
    const char* fromA;  // A's transitions
    // Runs on the fresh controller before the counted frames. It may step the controller itself
    // when a parameter has to change part-way through.
    std::function<void(StateMachineController&)> act;
    // Zero is valid when act has already done the stepping.
    int frames;          // of 0.125 s after act
    const char* current;
    const char* next;    // "" outside a transition
};

class Transitions : public ::testing::TestWithParam<TransitionCase>
{
};

// Both names are checked because a running transition still reports its source as current: A with
// next B means fading, while B with an empty next means the fade is over or had no duration.
TEST_P(Transitions, FireWhenTheirConditionsAndExitTimeHold)
{
    const TransitionCase& c = GetParam();
    const animtest::ControllerRig rig = Rig();
    StateMachineController sm(rig.Load(ThreeStates(c.fromA)));
    c.act(sm);
    animtest::Step(sm, c.frames, 0.125f);
    EXPECT_EQ(CurrentName(sm), c.current);
    EXPECT_EQ(NextName(sm), c.next);
}

// The pass that starts a transition does not advance it. With a 0.5 s duration the first frame
// starts the fade and the next four play it, so after 4 frames it stands at 0.375 s and after 5 it
// is complete. The normalised case needs 1 + 2 frames for 0.25 s. A transition with no duration
// lands in its destination within the starting pass. Exit times count as reached on equality: 4 x
// 0.125 = 0.5 fires, 3 x 0.125 = 0.375 does not.
const TransitionCase k_transitions[] = {
    {"BoolTrue", R"([{"to": "B", "conditions": [{"parameter": "Flag", "mode": "if"}]}])",
     [](StateMachineController& a_c) { a_c.SetBool("Flag", true); }, 1, "B", ""},
    {"BoolFalse", R"([{"to": "B", "conditions": [{"parameter": "Flag", "mode": "if"}]}])",
     [](StateMachineController&) {}, 4, "A", ""},
    {"FloatGreater", R"([{"to": "B", "conditions": [{"parameter": "Speed", "mode": "greater", "threshold": 0.5}]}])",
     [](StateMachineController& a_c) { a_c.SetFloat("Speed", 0.6f); }, 1, "B", ""},
    {"FloatAtThresholdIsNotGreater",
     R"([{"to": "B", "conditions": [{"parameter": "Speed", "mode": "greater", "threshold": 0.5}]}])",
     [](StateMachineController& a_c) { a_c.SetFloat("Speed", 0.5f); }, 2, "A", ""},
    {"FloatLess", R"([{"to": "B", "conditions": [{"parameter": "Speed", "mode": "less", "threshold": -1}]}])",
     [](StateMachineController& a_c) { a_c.SetFloat("Speed", -2.0f); }, 1, "B", ""},
    {"IntEquals", R"([{"to": "B", "conditions": [{"parameter": "Count", "mode": "equals", "threshold": 2}]}])",
     [](StateMachineController& a_c) { a_c.SetInteger("Count", 2); }, 1, "B", ""},
    {"IntNotEqual", R"([{"to": "B", "conditions": [{"parameter": "Count", "mode": "notEqual", "threshold": 0}]}])",
     [](StateMachineController&) {}, 2, "A", ""},
    {"AllConditionsNeeded",
     R"([{"to": "B", "conditions": [{"parameter": "Flag", "mode": "if"}, {"parameter": "Count", "mode": "greater", "threshold": 0}]}])",
     [](StateMachineController& a_c) { a_c.SetBool("Flag", true); }, 2, "A", ""},
    {"FirstListedWins",
     R"([{"to": "C", "conditions": [{"parameter": "Flag", "mode": "if"}]}, {"to": "B", "conditions": [{"parameter": "Flag", "mode": "if"}]}])",
     [](StateMachineController& a_c) { a_c.SetBool("Flag", true); }, 1, "C", ""},
    // Exit time 0.5 on a loop: not before the state's time passes 0.5 ...
    {"ExitTimeNotYet", R"([{"to": "B", "exitTime": 0.5}])", [](StateMachineController&) {}, 3, "A", ""},
    {"ExitTimeReached", R"([{"to": "B", "exitTime": 0.5}])", [](StateMachineController&) {}, 4, "B", ""},
    // ... and with a condition that comes true after it, at the same fraction of the next cycle.
    {"ExitTimeWaitsForTheNextCycle", R"([{"to": "B", "exitTime": 0.5, "conditions": [{"parameter": "Flag", "mode": "if"}]}])",
     [](StateMachineController& a_c)
     {
         // Stepping inside act lets the 0.5 crossing go by while Flag is still false. Were the
         // exit time a plain "at or after" test on a loop, the transition would fire on the first
         // pass after Flag is set.
         animtest::Step(a_c, 6, 0.125f);  // 0.75
         a_c.SetBool("Flag", true);
         animtest::Step(a_c, 5, 0.125f);  // 1.375: before 1.5
     },
     0, "A", ""},
    {"ExitTimeNextCycleFires",
     R"([{"to": "B", "exitTime": 0.5, "conditions": [{"parameter": "Flag", "mode": "if"}]}])",
     [](StateMachineController& a_c)
     {
         // Same start as the case above, but with six more frames instead of five: 0.75 + 0.75 =
         // 1.5, exactly the second cycle's crossing.
         animtest::Step(a_c, 6, 0.125f);
         a_c.SetBool("Flag", true);
     },
     6, "B", ""},
    {"ExitTimeAboveOneOnALoop", R"([{"to": "B", "exitTime": 1.5}])", [](StateMachineController&) {}, 11, "A", ""},
    {"ExitTimeAboveOneReached", R"([{"to": "B", "exitTime": 1.5}])", [](StateMachineController&) {}, 12, "B", ""},
    {"DurationKeepsBothPlaying", R"([{"to": "B", "duration": 0.5, "conditions": [{"parameter": "Flag", "mode": "if"}]}])",
     [](StateMachineController& a_c) { a_c.SetBool("Flag", true); }, 4, "A", "B"},
    {"DurationEnds", R"([{"to": "B", "duration": 0.5, "conditions": [{"parameter": "Flag", "mode": "if"}]}])",
     [](StateMachineController& a_c) { a_c.SetBool("Flag", true); }, 5, "B", ""},
    // Normalised duration: a quarter of A's 1 s.
    {"NormalisedDuration",
     R"([{"to": "B", "duration": 0.25, "fixedDuration": false, "conditions": [{"parameter": "Flag", "mode": "if"}]}])",
     [](StateMachineController& a_c) { a_c.SetBool("Flag", true); }, 3, "B", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, Transitions, ::testing::ValuesIn(k_transitions),
                         [](const ::testing::TestParamInfo<TransitionCase>& a_info) { return a_info.param.name; });

TEST(StateMachine, NonLoopingExitTimeHoldsOnceReachedAndOffsetStartsTheDestination)
{
    const animtest::ControllerRig rig = Rig();
    // C (2 s, once) leaves from 0.8 on when Flag is false: past 0.8 that is at once.
    StateMachineController sm(rig.Load(ThreeStates(R"([{"to": "C", "conditions": [{"parameter": "Flag", "mode": "if"}]}])")));
    // Flag plays two parts here: it sends A to C, and it blocks C's own transition back to A,
    // whose condition is "ifNot".
    sm.SetBool("Flag", true);
    animtest::Step(sm, 1, 0.125f);
    ASSERT_EQ(CurrentName(sm), "C");
    // C entered at 0 on the previous pass, so 16 x 0.125 = 2 s brings it to exactly 1.0.
    animtest::Step(sm, 16, 0.125f);  // C at 1.0, past its exit time, waits for Flag
    EXPECT_EQ(CurrentName(sm), "C");
    EXPECT_NEAR(sm.GetCurrentStateInfo().normalizedTime, 1.0f, 1e-6f);
    sm.SetBool("Flag", false);
    // One pass is enough because a clip that plays once has no next cycle to wait for: its exit
    // time stays satisfied after 0.8. On a loop the same condition would have to wait for the next
    // crossing.
    animtest::Step(sm, 1, 0.125f);
    EXPECT_EQ(CurrentName(sm), "A");

    const auto offsetAsset = rig.Load(ThreeStates(
        R"([{"to": "B", "offset": 0.25, "duration": 0.5, "conditions": [{"parameter": "Flag", "mode": "if"}]}])"));
    StateMachineController offset(offsetAsset);
    offset.SetBool("Flag", true);
    // This pass only starts the fade, so B still sits at its offset of 0.25 and has not moved on.
    animtest::Step(offset, 1, 0.125f);
    EXPECT_NEAR(offset.GetNextStateInfo().normalizedTime, 0.25f, 1e-6f);
    // Two passes add 0.25 s: B goes from 0.25 to 0.5 of its 1 s, and the fade reaches 0.25 / 0.5 =
    // 0.5.
    animtest::Step(offset, 2, 0.125f);
    EXPECT_NEAR(offset.GetNextStateInfo().normalizedTime, 0.5f, 1e-6f);
    EXPECT_NEAR(offset.TransitionProgress(), 0.5f, 1e-6f);
}

// ---- any-state and interruption ----------------------------------------------------------------

struct InterruptCase
{
    const char* name;
    // Spliced in after the conditions of the A -> B object, so a non-empty value must begin with a
    // comma. The empty string leaves the transition with its default interruption setting.
    const char* settings;  // extra fields of the running A -> B transition
    const char* raise;     // bool set half-way through it
    const char* current;
    const char* next;
};

class Interruptions : public ::testing::TestWithParam<InterruptCase>
{
};

TEST_P(Interruptions, FollowTheRunningTransitionsSetting)
{
    const InterruptCase& c = GetParam();
    // The list order is part of the test: A -> D stands before the running A -> B and A -> C after
    // it, which is what the ordered cases depend on. B also leads to C on the same ToC flag, so
    // raising ToC offers a way out from both the source and the destination.
    const std::string fromA = std::string(R"([{"to": "D", "duration": 0.5, "conditions": [{"parameter": "ToD", "mode": "if"}]},
        {"to": "B", "duration": 1.0, "conditions": [{"parameter": "Go", "mode": "if"}])") +
                              c.settings + R"(},
        {"to": "C", "duration": 0.5, "conditions": [{"parameter": "ToC", "mode": "if"}]}])";
    const std::string fromB = R"([{"to": "C", "duration": 0.5, "conditions": [{"parameter": "ToC", "mode": "if"}]}])";
    const animtest::ControllerRig rig = Rig();
    StateMachineController sm(rig.Load(ThreeStates(fromA, fromB)));
    sm.SetTrigger("Go");
    // The first pass starts A -> B and takes the Go trigger; the other three bring it to 0.375 of
    // its 1 s, so it is still running when the flag is raised.
    animtest::Step(sm, 4, 0.125f);
    ASSERT_EQ(NextName(sm), "B");
    sm.SetBool(c.raise, true);
    // The interrupting transitions last 0.5 s, so after one pass the new one has only begun and
    // both of its ends can be read.
    animtest::Step(sm, 1, 0.125f);
    EXPECT_EQ(CurrentName(sm), c.current);
    EXPECT_EQ(NextName(sm), c.next);
}

// Current tells who interrupted. When the source's list wins, A stays current and only the
// destination changes; when the destination's list wins, B becomes the current state and fades on
// to C. In the last case ordering rules out A -> C, listed after A -> B, so the search goes on to
// B's list and finds B -> C.
const InterruptCase k_interruptions[] = {
    {"NoneIgnoresTheSource", "", "ToD", "A", "B"},
    {"NoneIgnoresTheDestination", "", "ToC", "A", "B"},
    {"SourceListedBeforeInterrupts", R"(, "interruption": "source")", "ToD", "A", "D"},
    // Ordered: A -> C is listed after the running A -> B, so it may not interrupt it ...
    {"SourceListedAfterWaits", R"(, "interruption": "source")", "ToC", "A", "B"},
    // ... unless the order is switched off.
    {"SourceUnordered", R"(, "interruption": "source", "orderedInterruption": false)", "ToC", "A", "C"},
    {"DestinationInterrupts", R"(, "interruption": "destination")", "ToC", "B", "C"},
    {"DestinationIgnoresTheSource", R"(, "interruption": "destination")", "ToD", "A", "B"},
    {"SourceThenDestination", R"(, "interruption": "sourceThenDestination")", "ToC", "B", "C"},
};

INSTANTIATE_TEST_SUITE_P(Table, Interruptions, ::testing::ValuesIn(k_interruptions),
                         [](const ::testing::TestParamInfo<InterruptCase>& a_info) { return a_info.param.name; });

TEST(StateMachine, AnyStateTransitionsFireFromEveryStateButNotIntoThemselves)
{
    const animtest::ControllerRig rig = Rig();
    // One loaded asset serves several controllers; parameters and playback position belong to each
    // controller, so the flags set in one loop turn do not reach the next.
    const auto asset = rig.Load(ThreeStates(R"([{"to": "B", "conditions": [{"parameter": "Flag", "mode": "if"}]}])", "[]",
                                            R"([{"to": "D", "conditions": [{"parameter": "ToD", "mode": "if"}]}])"));
    for (const char* start : {"A", "B", "C"})
    {
        StateMachineController sm(asset);
        sm.Play(start);
        sm.SetBool("ToD", true);
        // Flag is false and C is at time 0, so neither A's own transition nor C's exit competes
        // with the any-state one here.
        animtest::Step(sm, 1, 0.125f);
        EXPECT_EQ(CurrentName(sm), "D") << "from " << start;
        // ToD stays true: D is not re-entered on every pass.
        animtest::Step(sm, 3, 0.125f);
        // 3 x 0.125 = 0.375 s since D began. Re-entering D would put its time back to 0, so this
        // value shows that it ran on undisturbed.
        EXPECT_NEAR(sm.GetCurrentStateInfo().normalizedTime, 0.375f, 1e-6f) << "from " << start;
    }
    // Any-state transitions win over the state's own, and also interrupt a running transition.
    StateMachineController sm(asset);
    // Both conditions hold on the same pass, so the search order alone decides: taking A's own
    // list first would give B.
    sm.SetBool("Flag", true);
    sm.SetBool("ToD", true);
    animtest::Step(sm, 1, 0.125f);
    EXPECT_EQ(CurrentName(sm), "D");
}

// ---- triggers ----------------------------------------------------------------------------------

TEST(StateMachine, ATriggerStartsExactlyOneTransition)
{
    const animtest::ControllerRig rig = Rig();
    // A -> B and B -> C both on Go: one SetTrigger reaches B only.
    const auto asset = rig.Load(ThreeStates(R"([{"to": "B", "conditions": [{"parameter": "Go", "mode": "if"}]}])",
                                            R"([{"to": "C", "conditions": [{"parameter": "Go", "mode": "if"}]}])"));
    StateMachineController sm(asset);
    sm.SetTrigger("Go");
    EXPECT_TRUE(sm.IsTriggerSet("Go"));
    // Five passes rather than one: a trigger left set after A -> B would let B -> C fire on a
    // later pass.
    animtest::Step(sm, 5, 0.125f);
    EXPECT_EQ(CurrentName(sm), "B");
    EXPECT_FALSE(sm.IsTriggerSet("Go"));
    // Set twice before a pass: still one transition.
    sm.Play("A");
    sm.SetTrigger("Go");
    sm.SetTrigger("Go");
    animtest::Step(sm, 5, 0.125f);
    EXPECT_EQ(CurrentName(sm), "B");
    // ResetTrigger withdraws it.
    sm.Play("A");
    sm.SetTrigger("Go");
    sm.ResetTrigger("Go");
    animtest::Step(sm, 2, 0.125f);
    EXPECT_EQ(CurrentName(sm), "A");

    // The trigger waits for the exit time of the only transition that uses it.
    StateMachineController waiting(rig.Load(ThreeStates(R"([{"to": "B", "exitTime": 0.75, "conditions": [{"parameter": "Go", "mode": "if"}]}])")));
    // A trigger is used up when its transition starts, not when its condition is looked at. Five
    // passes reach 0.625 and leave it set; the sixth reaches 0.75, starts the transition and
    // clears it.
    waiting.SetTrigger("Go");
    animtest::Step(waiting, 5, 0.125f);
    EXPECT_EQ(CurrentName(waiting), "A");
    EXPECT_TRUE(waiting.IsTriggerSet("Go"));
    animtest::Step(waiting, 1, 0.125f);
    EXPECT_EQ(CurrentName(waiting), "B");
    EXPECT_FALSE(waiting.IsTriggerSet("Go"));
}

TEST(StateMachine, TwoLayersWaitingForOneTriggerInOnePassTakeItOnce)
{
    animtest::ControllerRig rig = Rig();
    // Neither layer names an entry state, so each starts in the first one listed, Idle. The two
    // state machines are identical, which leaves layer order as the only difference between them.
    const auto asset = rig.Load(R"({
      "clips": {"loop": "loop"},
      "parameters": [{"name": "Fire", "type": "trigger"}],
      "layers": [
        {"name": "Base", "states": [{"name": "Idle", "clip": "loop", "transitions": [{"to": "Shoot", "conditions": [{"parameter": "Fire", "mode": "if"}]}]},
                                    {"name": "Shoot", "clip": "loop"}]},
        {"name": "Upper", "states": [{"name": "Idle", "clip": "loop", "transitions": [{"to": "Shoot", "conditions": [{"parameter": "Fire", "mode": "if"}]}]},
                                     {"name": "Shoot", "clip": "loop"}]}
      ]})");
    StateMachineController sm(asset);
    sm.SetTrigger("Fire");
    animtest::Step(sm, 1, 0.1f);
    EXPECT_TRUE(sm.GetCurrentStateInfo(0).IsName("Shoot"));
    EXPECT_TRUE(sm.GetCurrentStateInfo(1).IsName("Idle"));
    // More passes show that the trigger is gone for the upper layer as well, not merely delayed by
    // a pass. Layers that must react together therefore need a trigger each.
    animtest::Step(sm, 3, 0.1f);
    EXPECT_TRUE(sm.GetCurrentStateInfo(1).IsName("Idle"));
}

// ---- Play and CrossFade ------------------------------------------------------------------------

TEST(StateMachine, PlayOnTheCurrentStateChangesNothing)
{
    const animtest::ControllerRig rig = Rig();
    StateMachineController sm(rig.Load(ThreeStates("[]")));
    animtest::Step(sm, 4, 0.125f);
    sm.Play("A");
    EXPECT_NEAR(sm.GetCurrentStateInfo().normalizedTime, 0.5f, 1e-6f);
    // A request every pass (as the guards make) lets the state run on.
    for (int i = 0; i < 4; ++i)
    {
        sm.Play("A");
        sm.PrepareFrame(0.125f);
    }
    // Normalised time is not wrapped on a loop: 0.5 + 4 x 0.125 gives 1.0, and its whole part is
    // the loop count.
    EXPECT_NEAR(sm.GetCurrentStateInfo().normalizedTime, 1.0f, 1e-6f);
    EXPECT_EQ(sm.GetCurrentStateInfo().LoopCount(), 1);
    // Another state starts at once from 0; an explicit time restarts even the current state.
    sm.Play("B");
    EXPECT_TRUE(sm.GetCurrentStateInfo().IsName("B"));
    EXPECT_FLOAT_EQ(sm.GetCurrentStateInfo().normalizedTime, 0.0f);
    sm.PrepareFrame(0.125f);
    // Layer 0 and a start time of 0.25. Giving the time is what turns a request for the current
    // state into a restart.
    sm.Play("B", 0, 0.25f);
    EXPECT_FLOAT_EQ(sm.GetCurrentStateInfo().normalizedTime, 0.25f);
    // The state being faded into counts as current.
    sm.CrossFadeInFixedTime("D", 0.5f);
    // A cross-fade requested between passes is advanced by the very next one, giving 0.125 / 0.5 =
    // 0.25. This differs from a transition started by its conditions, whose first pass leaves it
    // at 0.
    sm.PrepareFrame(0.125f);
    sm.Play("D");
    EXPECT_TRUE(sm.IsInTransition());
    EXPECT_TRUE(sm.GetNextStateInfo().IsName("D"));
    EXPECT_NEAR(sm.TransitionProgress(), 0.25f, 1e-6f);
}

// The speed parameter multiplies the state's own speed, while the cycle offset moves the sampled
// position and so the moment at which clip events are met.
TEST(StateMachine, SpeedParameterAndCycleOffsetShiftWhenEventsCome)
{
    animtest::ControllerRig rig;
    auto clip = animtest::TimedClip("walk", 1.0f, true);
    clip->AddEvent({0.5f, "Step", {}});
    rig.clips["walk"] = clip;
    StateMachineController sm(rig.Load(R"({"clips": {"walk": "walk"},
      "parameters": [{"name": "Mult", "type": "float", "default": 0.5}],
      "layers": [{"name": "Base", "states": [{"name": "Walk", "clip": "walk", "speed": 2, "speedParameter": "Mult", "cycleOffset": 0.25}]}]})"));
    // Speed 2 x 0.5: one cycle a second; sampled a quarter ahead, the 0.5 s event comes at 0.25 s.
    std::vector<float> fired;
    // Counting from 1 makes i x 0.125 the time at the end of pass i. The sampled position is that
    // time plus 0.25, so the event at 0.5 comes on pass 2 and again on pass 10; the third would be
    // at 2.25 s, after the 2 s played.
    for (int i = 1; i <= 16; ++i)
    {
        sm.PrepareFrame(0.125f);
        // The list covers the latest pass only. If it kept older events, passes after the second
        // would be recorded too.
        if (!sm.FiredEvents().empty())
        {
            fired.push_back(0.125f * static_cast<float>(i));
        }
    }
    // Exact float comparison works because the expected times are multiples of 1/8.
    EXPECT_EQ(fired, (std::vector<float>{0.25f, 1.25f}));
    EXPECT_FLOAT_EQ(sm.GetCurrentStateInfo().speed, 1.0f);
}

// ---- damping -----------------------------------------------------------------------------------

TEST(StateMachine, DampedFloatFollowsTheCriticallyDampedCurveWhateverTheFrames)
{
    const animtest::ControllerRig rig = Rig();
    const auto asset = rig.Load(ThreeStates("[]"));
    const float dampTime = 0.3f;
    // With this omega the curve has covered about 59 % of the way after one damp time: omega x t
    // is 2, and 1 - 3 x exp(-2) is about 0.594.
    const float omega = 2.0f / dampTime;
    // x(t) from rest at 0 towards 1.
    const auto closedForm = [omega](double a_t) { return 1.0 - (1.0 + omega * a_t) * std::exp(-omega * a_t); };
    struct Frames
    {
        const char* name;
        std::vector<float> dts;
    };
    const Frames cases[] = {
        {"60 Hz", std::vector<float>(60, 1.0f / 60.0f)},
        {"uneven", {0.05f, 0.001f, 0.1f, 0.0333f, 0.2f, 0.016f, 0.3f}},
    };
    for (const Frames& frames : cases)
    {
        // A new controller for each frame pattern, so value and velocity start from rest as the
        // closed form assumes.
        StateMachineController sm(asset);
        double t = 0.0;
        double worst = 0.0;
        for (const float dt : frames.dts)
        {
            // The damped call advances the parameter by dt itself; no PrepareFrame is involved.
            // Calling it twice in a frame would therefore move the value twice.
            sm.SetFloat("Speed", 1.0f, dampTime, dt);
            t += dt;
            // The largest error over the run is kept, since the last value alone says little:
            // after 1 s any reasonable damping is close to 1. The uneven list would expose a
            // method whose result depends on the step size.
            worst = std::max(worst, std::abs(sm.GetFloat("Speed") - closedForm(t)));
        }
        EXPECT_LT(worst, 1e-5) << frames.name;
    }
    // No damp time sets the value at once.
    StateMachineController sm(asset);
    sm.SetFloat("Speed", 0.7f, 0.0f, 0.016f);
    EXPECT_FLOAT_EQ(sm.GetFloat("Speed"), 0.7f);
}

// ---- blend trees -------------------------------------------------------------------------------

TEST(BlendTree, WeightsAtTheCornersAndCentre)
{
    // 1D: the child at each threshold alone, halves between, the end children outside.
    const float thresholds[] = {0.0f, 1.0f, 3.0f};
    // Reused for each row, so the function has to write all three weights, zeros included; a value
    // left from the row before would fail the comparison.
    float w[3];
    // The gaps between thresholds differ, so x = 2 checks that the weight is relative to its own
    // gap: (2 - 1) / (3 - 1) = 0.5. A NaN parameter must still give weights that sum to 1, and
    // falls to the first child.
    const struct
    {
        float x;
        float expected[3];
    } oneD[] = {{-1.0f, {1, 0, 0}}, {0.0f, {1, 0, 0}}, {0.5f, {0.5f, 0.5f, 0}}, {1.0f, {0, 1, 0}},
                {2.0f, {0, 0.5f, 0.5f}}, {3.0f, {0, 0, 1}}, {9.0f, {0, 0, 1}}, {NAN, {1, 0, 0}}};
    for (const auto& c : oneD)
    {
        engine::BlendWeights1D(thresholds, c.x, w);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(w[i], c.expected[i], 1e-6f) << "x " << c.x << " child " << i;
        }
    }
    // 2D: four corners and a centre child.
    const engine::Vec2 positions[] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0, 0}};
    float w2[5];
    for (int corner = 0; corner < 5; ++corner)
    {
        engine::BlendWeights2D(positions, positions[corner], w2);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_NEAR(w2[i], i == corner ? 1.0f : 0.0f, 1e-6f) << "at child " << corner << ", child " << i;
        }
    }
    // Half way from the centre to a corner: those two share it, symmetric points agree.
    engine::BlendWeights2D(positions, {0.5f, 0.5f}, w2);
    // Child 3 is the corner (1, 1) and child 4 the centre. As their sum is 1, nothing is left over
    // for the other three corners.
    EXPECT_NEAR(w2[3] + w2[4], 1.0f, 1e-6f);
    EXPECT_NEAR(w2[3], w2[4], 1e-6f);
    float sum = 0.0f;
    // A point off the lines of symmetry, where no exact weights are expected, only what a blend
    // must satisfy: none negative and a sum of 1, so the pose is not scaled.
    engine::BlendWeights2D(positions, {0.3f, -0.7f}, w2);
    for (const float v : w2)
    {
        EXPECT_GE(v, 0.0f);
        sum += v;
    }
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
}

TEST(BlendTree, StateBlendsPoseRootMotionAndLengthByItsParameter)
{
    animtest::ControllerRig rig;
    auto slow = animtest::MakePoseClip(1.0f);
    slow->SetRootTrack({{0, 0, 0}, {0, 0, 1.0f}}, {0, 0});  // 1 m/s over 1 s
    // Two keys at 2 per second span one interval, hence 0.5 s.
    auto fast = std::make_shared<engine::Clip>("fast", 2, 2.0f, 3, true);  // 0.5 s
    for (int f = 0; f < 2; ++f)
    {
        for (int j = 0; j < 3; ++j)
        {
            // Both keys are alike, so the pose does not depend on the time sampled and the check
            // on it below measures the blend weights alone.
            fast->SetKey(f, j, {{3.0f, 1.0f, 0.0f}, engine::Quat::Identity(), engine::Vec3::One()});
        }
    }
    fast->SetRootTrack({{0, 0, 0}, {0, 0, 1.5f}}, {0, 0});  // 3 m/s
    rig.clips["slow"] = slow;
    rig.clips["fast"] = fast;
    StateMachineController sm(rig.Load(R"({"clips": {"slow": "slow", "fast": "fast"},
      "parameters": [{"name": "Speed", "type": "float"}],
      "layers": [{"name": "Base", "states": [{"name": "Move", "blendTree": {"type": "1d", "parameter": "Speed",
        "children": [{"clip": "slow", "threshold": 1}, {"clip": "fast", "threshold": 3}]}}]}]})"));
    auto skeleton = animtest::MakeChain();
    std::vector<engine::Transform> pose(3);
    engine::RootMotionDelta motion;
    // Half way between the thresholds 1 and 3, so both clips weigh 0.5. The blended length is 0.5
    // x 1 + 0.5 x 0.5 = 0.75 s, and both clips advance by the same share of their own cycles,
    // which keeps them in step.
    sm.SetFloat("Speed", 2.0f);
    sm.PrepareFrame(0.075f);  // length 0.75 s: a tenth of the cycle
    sm.Evaluate(skeleton.get(), pose, motion);
    EXPECT_NEAR(sm.GetCurrentStateInfo().length, 0.75f, 1e-6f);
    EXPECT_NEAR(sm.GetCurrentStateInfo().normalizedTime, 0.1f, 1e-6f);
    // The slow clip contributes x = 1 and the fast one 3, half each.
    EXPECT_NEAR(pose[2].translation.x, 2.0f, 1e-5f);
    // Each clip moves a tenth of its cycle: 0.1 m and 0.15 m, half each.
    EXPECT_NEAR(motion.deltaPosition.z, 0.125f, 1e-5f);
}

// ---- curve-driven parameters -------------------------------------------------------------------

TEST(StateMachine, CurveDrivenParametersFollowThePlayingClipsByWeight)
{
    animtest::ControllerRig rig = Rig();
    auto curved = animtest::TimedClip("curved", 1.0f, true);
    const int curve = curved->AddCurve("ParkourState");
    // A writable view into the clip: the assignments below change the curve that the clip holds.
    auto values = curved->CurveValues(curve);
    for (std::size_t f = 0; f < values.size(); ++f)
    {
        values[f] = 2.0f;  // constant 2
    }
    rig.clips["curved"] = curved;
    // The default of 5 differs from anything the clips give, so reading 0 below shows that the
    // curve has replaced the default. The parameter is tied to the curve by having the same name.
    StateMachineController sm(rig.Load(R"({"clips": {"loop": "loop", "curved": "curved"},
      "parameters": [{"name": "ParkourState", "type": "float", "default": 5}, {"name": "Go", "type": "trigger"}],
      "layers": [{"name": "Base", "states": [
        {"name": "Walk", "clip": "loop", "transitions": [{"to": "Jump", "duration": 1.0, "conditions": [{"parameter": "Go", "mode": "if"}]}]},
        {"name": "Jump", "clip": "curved"}]}]})"));
    // A clip without the curve gives 0, from the first pass.
    EXPECT_FLOAT_EQ(sm.GetFloat("ParkourState"), 0.0f);
    sm.SetTrigger("Go");
    // This pass starts the fade at weight 0. The second brings it to 0.25, where Walk counts as 0
    // and Jump as 2: 0.75 x 0 + 0.25 x 2 = 0.5.
    animtest::Step(sm, 1, 0.25f);
    animtest::Step(sm, 1, 0.25f);  // a quarter through the cross-fade
    EXPECT_NEAR(sm.GetFloat("ParkourState"), 0.5f, 1e-5f);
    // Three more passes complete the 1 s fade, leaving Jump alone with the full value.
    animtest::Step(sm, 3, 0.25f);
    EXPECT_NEAR(sm.GetFloat("ParkourState"), 2.0f, 1e-5f);
    // Gameplay cannot write it.
    engine::LogCapture log;
    // The write is refused with a warning instead of being accepted and overwritten by the next
    // pass, so the value stays 2 straight away.
    sm.SetFloat("ParkourState", 9.0f);
    EXPECT_EQ(log.Texts(engine::LogLevel::Warning),
              std::vector<std::string>{"Animator 'Animator': SetFloat: parameter 'ParkourState' is driven by a clip curve"});
    EXPECT_NEAR(sm.GetFloat("ParkourState"), 2.0f, 1e-5f);
}

// ---- layers and mirroring ----------------------------------------------------------------------

TEST(StateMachine, LayersStackOverTheirMasksAndMirroringSwapsSides)
{
    // A root with two hands at mirrored places.
    auto skeleton = std::make_shared<engine::Skeleton>();
    // The order of these calls fixes the joint indices 0, 1 and 2 that the clip keys, the mask and
    // the pose checks below use; each parent index refers to a joint already added.
    skeleton->AddJoint("Hips", -1, {{0.0f, 1.0f, 0.0f}, engine::Quat::Identity(), engine::Vec3::One()});
    skeleton->AddJoint("LeftHand", 0, {{0.2f, 0.5f, 0.0f}, engine::Quat::Identity(), engine::Vec3::One()});
    skeleton->AddJoint("RightHand", 0, {{-0.2f, 0.5f, 0.0f}, engine::Quat::Identity(), engine::Vec3::One()});
    skeleton->SetRootMotionJoint(0);
    const auto holding = [](const char* a_name, engine::Transform a_left, engine::Transform a_right)
    {
        auto clip = std::make_shared<engine::Clip>(a_name, 2, 1.0f, 3, true);
        for (int f = 0; f < 2; ++f)
        {
            clip->SetKey(f, 0, {{0.0f, 1.0f, 0.0f}, engine::Quat::Identity(), engine::Vec3::One()});
            clip->SetKey(f, 1, a_left);
            clip->SetKey(f, 2, a_right);
        }
        // Over the 1 s clip the root moves 0.5 m sideways and 1 m forward and turns 10 degrees, so
        // a pass of 0.1 s gives 0.05 m, 0.1 m and 1 degree. Mirroring flips the sideways part and
        // the turn.
        clip->SetRootTrack({{0, 0, 0}, {0.5f, 0, 1.0f}}, {0.0f, 10.0f});
        return clip;
    };
    const engine::Transform leftBind{{0.2f, 0.5f, 0.0f}, engine::Quat::Identity(), engine::Vec3::One()};
    const engine::Transform rightBind{{-0.2f, 0.5f, 0.0f}, engine::Quat::Identity(), engine::Vec3::One()};
    animtest::ControllerRig rig;
    // The left hand raised and turned; the right at rest.
    rig.clips["wave"] = holding("wave", {{0.2f, 0.9f, 0.1f}, engine::Quat::FromYaw(20.0f), engine::Vec3::One()}, rightBind);
    rig.clips["reach"] = holding("reach", leftBind, {{-0.2f, 0.5f, 0.6f}, engine::Quat::Identity(), engine::Vec3::One()});
    auto rightOnly = std::make_shared<engine::BodyMask>(3, false);
    // Starts with all three joints off, then admits only the right hand.
    rightOnly->Set(2, true);
    rig.masks["right"] = rightOnly;
    StateMachineController sm(rig.Load(R"({"clips": {"wave": "wave", "reach": "reach"},
      "masks": {"right": "right"},
      "layers": [
        {"name": "Base", "states": [{"name": "Wave", "clip": "wave"}, {"name": "Mirrored", "clip": "wave", "mirror": true}]},
        {"name": "Upper", "weight": 0.5, "mask": "right", "states": [{"name": "Reach", "clip": "reach"}]}]})"));
    std::vector<engine::Transform> pose(3);
    engine::RootMotionDelta motion;
    sm.PrepareFrame(0.1f);
    sm.Evaluate(skeleton.get(), pose, motion);
    // The left hand keeps the wave's height exactly. Without the mask the upper layer would pull
    // it half way to rest, to 0.7.
    EXPECT_NEAR(pose[1].translation.y, 0.9f, 1e-5f);
    EXPECT_NEAR(pose[2].translation.z, 0.3f, 1e-5f);  // half way to the layer's reach
    EXPECT_NEAR(motion.deltaPosition.x, 0.05f, 1e-5f);
    // With the upper layer silenced, the right hand shows the mirrored base pose alone instead of
    // a mix with the reach.
    sm.SetLayerWeight(1, 0.0f);
    sm.Play("Mirrored");
    sm.PrepareFrame(0.1f);
    sm.Evaluate(skeleton.get(), pose, motion);
    // The raised left hand's pose lands on the right hand, reflected; the root turns the other way.
    EXPECT_NEAR(pose[2].translation.x, -0.2f, 1e-5f);
    EXPECT_NEAR(pose[2].translation.y, 0.9f, 1e-5f);
    EXPECT_NEAR(pose[2].translation.z, 0.1f, 1e-5f);
    // The wrap brings the yaw into the half-turn range, so a turn reported as 340 degrees still
    // compares equal to -20.
    EXPECT_NEAR(engine::WrapAngle180(pose[2].rotation.Yaw()), -20.0f, 1e-3f);
    EXPECT_NEAR(pose[1].translation.y, 0.5f, 1e-5f);
    EXPECT_NEAR(motion.deltaPosition.x, -0.05f, 1e-5f);
    EXPECT_NEAR(engine::WrapAngle180(motion.deltaRotation.Yaw()), -1.0f, 1e-3f);
}

// ---- names -------------------------------------------------------------------------------------

TEST(StateMachine, UnknownNamesWarnOnceAndChangeNothing)
{
    const animtest::ControllerRig rig = Rig();
    StateMachineController sm(rig.Load(ThreeStates("[]")), "Hero");
    // Moves A off its starting time, so that the 0.25 checked at the end would reveal a restart as
    // well as a change of state.
    animtest::Step(sm, 2, 0.125f);
    engine::LogCapture log;
    sm.SetFloat("Nope", 1.0f);
    sm.SetBool("Speed", true);
    sm.SetTrigger("Flag");
    sm.Play("Z");
    sm.Play("B", 3);
    EXPECT_EQ(sm.LayerIndex("Legs"), -1);
    EXPECT_FALSE(sm.GetCurrentStateInfo(2).IsValid());
    // The whole list is compared in order, one entry for each call above, so an extra or repeated
    // warning fails as well as a missing one.
    EXPECT_EQ(log.Texts(engine::LogLevel::Warning),
              (std::vector<std::string>{"Animator 'Hero': SetFloat: no parameter 'Nope'",
                                        "Animator 'Hero': SetBool: parameter 'Speed' is a float, not a bool",
                                        "Animator 'Hero': SetTrigger: parameter 'Flag' is a bool, not a trigger",
                                        "Animator 'Hero': Play: no state 'Z'", "Animator 'Hero': Play: no layer 3",
                                        "Animator 'Hero': no layer 'Legs'",
                                        "Animator 'Hero': GetCurrentStateInfo: no layer 2"}));
    EXPECT_EQ(CurrentName(sm), "A");
    EXPECT_NEAR(sm.GetCurrentStateInfo().normalizedTime, 0.25f, 1e-6f);
    // Flag and Speed were each addressed with the wrong type above; both keep their defaults
    // because a mismatched write is dropped, not converted.
    EXPECT_FALSE(sm.GetBool("Flag"));
    EXPECT_FLOAT_EQ(sm.GetFloat("Speed"), 0.0f);
}

// ---- allocation --------------------------------------------------------------------------------

TEST(StateMachine, AWarmPassAllocatesNothing)
{
    if (!animtest::AllocationCounting())
    {
        GTEST_SKIP() << "this build's sanitizer owns operator new; allocations are not counted";
    }
    animtest::ControllerRig rig;
    rig.clips["a"] = animtest::MakePoseClip(1.0f);
    rig.clips["b"] = animtest::MakePoseClip(2.0f);
    rig.masks["all"] = std::make_shared<engine::BodyMask>(3, true);
    // The graph puts the costlier paths into one run: a 2D and a 1D blend tree fading into each
    // other, and a masked additive layer on top.
    StateMachineController sm(rig.Load(R"({"clips": {"a": "a", "b": "b"}, "masks": {"all": "all"},
      "parameters": [{"name": "X", "type": "float"}, {"name": "Y", "type": "float"}, {"name": "Go", "type": "bool"}],
      "layers": [
        {"name": "Base", "states": [
          {"name": "Tree", "blendTree": {"type": "2d", "parameters": ["X", "Y"], "children": [
            {"clip": "a", "position": [0, 0]}, {"clip": "b", "position": [1, 0]}, {"clip": "a", "position": [0, 1]}]},
           "transitions": [{"to": "Line", "duration": 0.3, "conditions": [{"parameter": "Go", "mode": "if"}]}]},
          {"name": "Line", "blendTree": {"type": "1d", "parameter": "X", "children": [{"clip": "a", "threshold": 0}, {"clip": "b", "threshold": 1}]},
           "transitions": [{"to": "Tree", "duration": 0.3, "conditions": [{"parameter": "Go", "mode": "ifNot"}]}]}]},
        {"name": "Upper", "weight": 0.7, "mask": "all", "blending": "additive", "states": [{"name": "Add", "clip": "b"}]}]})"));
    auto skeleton = animtest::MakeChain();
    std::vector<engine::Transform> pose(3);
    engine::RootMotionDelta motion;
    const auto frame = [&](int a_i)
    {
        // X swings between targets of 0.1 and 0.9, so the blend weights keep changing during the
        // counted frames.
        sm.SetFloat("X", 0.5f + 0.4f * std::sin(0.1f * static_cast<float>(a_i)), 0.2f, 1.0f / 60.0f);
        sm.SetFloat("Y", 0.3f, 0.2f, 1.0f / 60.0f);
        // Go flips every 20 frames, about 0.33 s. The 0.3 s fade takes 18 frames plus the one that
        // starts it, so it ends before the next flip and fades run in both directions.
        sm.SetBool("Go", (a_i / 20) % 2 == 1);
        sm.PrepareFrame(1.0f / 60.0f);
        sm.Evaluate(skeleton.get(), pose, motion);
    };
    // Only these five frames may allocate. Go first turns true at frame 20, so the first
    // cross-fade falls inside the counted part: storage for fading must already exist by then.
    for (int i = 0; i < 5; ++i)
    {
        frame(i);
    }
    const long before = animtest::AllocationCount();
    // Assertions stay out of this loop so that only the controller's own work is counted.
    for (int i = 5; i < 200; ++i)
    {
        frame(i);
    }
    EXPECT_EQ(animtest::AllocationCount() - before, 0);
}

}  // namespace
