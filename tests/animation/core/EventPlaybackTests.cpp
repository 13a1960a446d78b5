// Events played by the animator: the definition asset and its contact API, the start forms and
// their priority tests, the entry-pose choice, the event clock with its callbacks, loops,
// sequences, early exits and the return to matching.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/core/EOrvoStates.h"
#include "animation/core/OrvoAnimator.h"
#include "animation/core/OrvoEventDefinition.h"
#include "animation/events/EventData.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "tests/animation/support/AnimatorFixture.h"

namespace Orvo
{
namespace
{

using engine::Vec3;
using orvotest::AnimatorScene;
using orvotest::DatabaseBuilder;

// ---- the definition asset ------------------------------------------------------------------------

TEST(EventDefinition, ParsesEveryFieldAndNamesTheFileAndFieldOnError)
{
    std::string error;
    auto d = OrvoEventDefinition::Parse(
        R"({"EventName": "vault", "EventType": "Sequence", "Priority": 2, "ContactCountToWarp": 2,
            "MotionWarpType": "Dynamic", "RotationWarpType": "Linear", "PostEventTrajectoryMode": "Pause",
            "MatchPosition": true, "PositionWeight": 2.5, "DesiredDelay": 0.4, "ExitWithMotion": false})",
        "defs/vault.json", error);
    // Parse returns null on failure, so the test stops here before the pointer is used and prints
    // the reason.
    ASSERT_NE(d, nullptr) << error;
    EXPECT_EQ(d->Name, "vault");
    EXPECT_EQ(d->EventType, EOrvoEventType::Sequence);
    EXPECT_EQ(d->Priority, 2);
    EXPECT_EQ(d->MotionWarpType, EEventWarpType::Dynamic);
    EXPECT_EQ(d->RotationWarpType, EEventWarpType::Linear);
    EXPECT_EQ(d->PostEventTrajectoryMode, EPostEventTrajectoryMode::Pause);
    EXPECT_FLOAT_EQ(d->PositionWeight, 2.5f);
    EXPECT_FLOAT_EQ(d->DesiredDelay(), 0.4f);
    EXPECT_FALSE(d->ExitWithMotion);
    EXPECT_FLOAT_EQ(d->MinWarpTimeScale, 0.9f) << "unset fields keep their defaults";

    struct Case
    {
        const char* json;
        const char* error;
    };
    // Each message gives the file, the field and the rule that was broken. 1.5 is refused and not
    // truncated, and the misspelt "Priorty" is an error, so a typing mistake cannot quietly leave
    // a default in force. In the last row the text ends after seven characters, so the parser
    // reports column 8, counted from 1.
    const Case cases[] = {
        {R"({"Priority": 1.5})", "e.json: Priority must be a whole number"},
        {R"({"MotionWarpType": "Bend"})", "e.json: MotionWarpType must be one of None, Snap, Linear, Dynamic"},
        {R"({"PositionWeight": "heavy"})", "e.json: PositionWeight must be a finite number"},
        {R"({"MatchPose": 1})", "e.json: MatchPose must be true or false"},
        {R"({"Priorty": 1})", "e.json: Priorty is not a known field"},
        {R"([1, 2])", "e.json: must be an object"},
        {R"({"Id": )", "e.json: not valid JSON at line 1, column 8"},
    };
    for (const Case& c : cases)
    {
        // The same error string serves every row, so each failed Parse has to replace the text
        // left by the one before.
        EXPECT_EQ(OrvoEventDefinition::Parse(c.json, "e.json", error), nullptr) << c.json;
        EXPECT_EQ(error, c.error);
    }
}

TEST(EventDefinition, ValidateEventIdResolvesNamesAndIdsAgainstTheTarget)
{
    auto data = std::make_shared<OrvoAnimData>();
    data->EventNames = {"vault", "step_up"};
    struct Case
    {
        int id;
        const char* name;
        int expectedId;
        const char* expectedName;
    };
    // A name that is not empty takes precedence over the id: in the third row "step_up" turns id 0
    // into 1. The id is used only when the name is empty, and -1 marks an event that could not be
    // resolved.
    const Case cases[] = {
        {1, "", 1, "step_up"},        // no name: the id names it
        {5, "", -1, ""},              // no name and an id beyond the names
        {0, "step_up", 1, "step_up"}, // the name gives the id
        {0, "climb", -1, "climb"},    // an unknown name keeps itself
    };
    for (const Case& c : cases)
    {
        OrvoEventDefinition d;
        d.Id = c.id;
        d.EventName = c.name;
        d.ValidateEventId();
        EXPECT_EQ(d.Id, c.id) << "no target: nothing changes";
        // Setting the target resolves the id at once; ValidateEventId is not called again before
        // the checks.
        d.SetTargetAnimData(data);
        EXPECT_EQ(d.Id, c.expectedId) << c.name;
        EXPECT_EQ(d.EventName, c.expectedName) << c.id;
    }
}

TEST(EventDefinition, ContactsFromYawsRotationsNodesAndDummies)
{
    engine::World world;
    engine::Node& a = world.CreateNode("A");
    a.SetPosition({1.0f, 2.0f, 3.0f});
    a.SetRotation(engine::Quat::FromYaw(90.0f));
    engine::Node& b = world.CreateNode("B");
    b.SetRotation(engine::Quat::FromYaw(-45.0f));

    OrvoEventDefinition d;
    d.AddEventContact(Vec3{0.0f, 1.0f, 0.0f}, engine::Quat::FromYaw(-30.0f));
    // Contact yaws are stored in the range from 0 to 360 degrees, so -30 becomes 330, and node B's
    // -45 below becomes 315.
    EXPECT_NEAR(d.EventContacts()[0].RotationY, 330.0f, 1e-3f);
    std::vector<engine::Node*> nodes{&a, &b};
    d.AddEventContacts(nodes);
    d.AddDummyContacts(2);
    // One explicit contact, two from nodes and two dummies, appended in call order, so the nodes
    // are at 1 and 2 and the dummies at 3 and 4.
    ASSERT_EQ(d.EventContacts().size(), 5u);
    EXPECT_EQ(d.EventContacts()[1].Position, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_NEAR(d.EventContacts()[1].RotationY, 90.0f, 1e-3f);
    EXPECT_NEAR(d.EventContacts()[2].RotationY, 315.0f, 1e-3f);
    EXPECT_EQ(d.EventContacts()[4], EventContact(Vec3::Zero(), 0.0f));
    std::vector<EventContact> copy = d.EventContactsArray();
    d.ClearContacts();
    EXPECT_TRUE(d.EventContacts().empty());
    EXPECT_EQ(copy.size(), 5u) << "the array is a copy";
}

// ---- playback -------------------------------------------------------------------------------------

// A walk to match from and an event clip with records placed on it by the tests.
struct EventFixture : ::testing::Test
{
    // Five steps of this size cover one pose interval of 0.05 s.
    static constexpr float k_dt = 0.01f;
    AnimatorScene scene;
    DatabaseBuilder builder{{-0.2f, 0.2f, 0.5f, 1.0f}, 2, 0.05f};
    orvotest::Character* hero = nullptr;
    OrvoAnimator* animator = nullptr;
    // Pose id of the event clip's first pose. Tests give record starts relative to it, since the
    // walk's poses come first.
    int eventClipStart = 0;
    // Callbacks in the order they were raised, as short texts, so that one comparison checks both
    // content and order.
    std::vector<std::string> calls;

    void Build(std::vector<std::shared_ptr<EventData>> a_records, std::vector<std::string> a_names = {"jump", "roll"})
    {
        builder.AddClip(2.0f, true);
        builder.AddClip(4.0f, false, 0.0f);
        // Must be read right after the event clip is added, because it refers to the last clip in
        // the builder.
        eventClipStart = builder.LastStartPose();
        for (auto& r : a_records)
        {
            // The shift is made in the shared record itself, so a record can be passed to Build
            // only once.
            r->StartPoseId += eventClipStart;
            builder.Data().Events.push_back(r);
        }
        builder.Data().EventNames = std::move(a_names);
        // Records and names have to be in the builder before this call, because the character
        // receives the finished database.
        hero = &scene.AddCharacter(builder.Build());
        animator = hero->animator;
        animator->Initialize();
        // The callbacks are attached after Initialize and before a test starts an event, so the
        // list begins with that event's own calls.
        animator->OnEventStateChanged().Add([this](EEventState a_s) { calls.push_back(StateName(a_s)); });
        animator->OnEventContactReached().Add([this](int a_i) { calls.push_back("contact " + std::to_string(a_i)); });
        animator->OnEventComplete().Add([this] { calls.push_back("complete"); });
    }
    static std::string StateName(EEventState a_s)
    {
        // Indexed by the enum's value, so the order must match EEventState.
        const char* names[] = {"windup", "action", "follow", "recovery"};
        return names[static_cast<int>(a_s)];
    }
    // A record of the given phases starting at pose a_firstPose of the event clip, with entry
    // poses that all place contact 0 at (0, 0, 1).
    static std::shared_ptr<EventData> Record(int a_id, float a_windup, std::vector<float> a_actions, float a_follow,
                                             float a_recovery, int a_firstPose = 0, int a_entries = 4)
    {
        // The count is read before a_actions is moved from, because the order in which arguments
        // are evaluated is not fixed. There must be at least one action: with none, contacts - 1
        // below would wrap to a huge size.
        const std::size_t contacts = a_actions.size();
        return std::make_shared<EventData>(
            a_id, a_windup, std::move(a_actions), a_follow, a_recovery, a_firstPose,
            std::vector<EventContact>(contacts), std::vector<EventContact>(a_entries, EventContact({0, 0, 1}, 0)),
            std::vector<EventFrameData>{}, std::vector<EventContact>(contacts - 1));
    }
    // Steps until the clock passes a_t (the clock advances by dt x the playback speed of 1).
    void RunTo(float a_t)
    {
        // The small margin accepts a clock that rounding has left just under a_t and so avoids an
        // extra step. The loop also stops when the event ends, since the clock might then never
        // reach a_t.
        while (animator->IsEventPlaying() && animator->m_timeSinceMotionChosen < a_t - 1e-4f)
        {
            scene.Step(k_dt);
        }
    }
    bool InEvent() const { return animator->CurrentStateId() == static_cast<std::uint32_t>(EOrvoStates::Event); }
};

TEST_F(EventFixture, ClockRunsThroughThePhasesWithItsCallbacksAndReturnsToMatching)
{
    // The phases add up to 1.0 s with the contact at 0.3 + 0.2 = 0.5.
    Build({Record(0, 0.3f, {0.2f}, 0.2f, 0.3f)});
    // Timing picks entry pose j = 2: TimeToHit 0.5 - 2 x 0.05 = 0.4 equals the delay.
    OrvoEventDefinition d;
    // With pose and trajectory costs off, timing alone chooses the entry.
    d.MatchPose = d.MatchTrajectory = false;
    d.MatchTiming = true;
    d.TimingWeight = 1.0f;
    d.SetDesiredDelay(0.4f);
    animator->BeginEvent(&d);
    ASSERT_TRUE(InEvent());
    // Entry pose 2 lies 2 x 0.05 = 0.1 s into the record. The times below shrink by that amount:
    // contact 0.5 - 0.1 = 0.4, length 1.0 - 0.1 = 0.9.
    EXPECT_FLOAT_EQ(animator->EventStartTimeOffset(), 0.1f);
    EXPECT_EQ(animator->m_chosenPose.PoseId, eventClipStart + 2);
    EXPECT_FLOAT_EQ(animator->CurrentEventContactTime(), 0.4f);
    EXPECT_FLOAT_EQ(animator->EventLength(), 0.9f);
    EXPECT_NEAR(animator->CurrentEventDuration(), 0.9f, 1e-5f);
    EXPECT_NEAR(animator->TimeToLastContact(), 0.4f, 1e-5f);

    struct Phase
    {
        float until;  // clock just below the boundary, then at it
        EEventState before;
        EEventState after;
    };
    // Boundaries on the event clock, which starts at the entry pose: windup ends at 0.3 - 0.1 =
    // 0.2, the action at 0.4 and the follow-through at 0.6.
    const Phase phases[] = {{0.2f, EEventState::Windup, EEventState::Action},
                            {0.4f, EEventState::Action, EEventState::FollowThrough},
                            {0.6f, EEventState::FollowThrough, EEventState::Recovery}};
    for (const Phase& p : phases)
    {
        // The margin is slightly more than one step, so the clock stops short of the boundary and
        // the old state must still hold.
        RunTo(p.until - 0.011f);
        EXPECT_EQ(animator->CurrentEventState(), p.before) << p.until;
        RunTo(p.until);
        scene.Step(k_dt);  // the update of the frame that reached the boundary has run
        EXPECT_EQ(animator->CurrentEventState(), p.after) << p.until;
    }
    EXPECT_EQ(animator->CurrentEventPriority(), -2) << "the recovery lowers the priority by one";
    // The record ends 0.9 s after its entry pose, the whole recovery played.
    RunTo(0.89f);
    EXPECT_TRUE(InEvent());
    RunTo(0.9f);
    scene.Step(k_dt);
    EXPECT_FALSE(InEvent());
    // Starting an event raises no state callback, so "windup" is absent and the first entry is the
    // change to the action.
    EXPECT_EQ(calls, (std::vector<std::string>{"action", "follow", "recovery", "complete"}));
    EXPECT_EQ(animator->CurrentEvent().EventId, 0) << "a normal end keeps the event data";
}

TEST_F(EventFixture, ThreeContactsRaiseTwoContactCallbacksThenTheFollowThrough)
{
    // Counted from the record's first pose, the contacts fall at 0.2, 0.3 and 0.4. Reaching the
    // last one shows up as the change to the follow-through and not as a further contact call.
    Build({Record(0, 0.1f, {0.1f, 0.1f, 0.1f}, 0.1f, 0.1f)});
    animator->BeginEvent(0, -1, false);
    RunTo(0.45f);
    EXPECT_EQ(calls, (std::vector<std::string>{"action", "contact 1", "contact 2", "follow"}));
}

TEST_F(EventFixture, PrioritiesDecideWhetherAStartReplacesThePlayingEvent)
{
    // The second record begins at pose 20, 1.0 s into the clip. The long recovery leaves time for
    // a second start while the first event is recovering.
    Build({Record(0, 0.2f, {0.2f}, 0.2f, 1.0f), Record(1, 0.2f, {0.2f}, 0.2f, 1.0f, 20)});
    struct Case
    {
        const char* what;
        int playing;
        bool inRecovery;
        int requested;
        bool idForm;  // the id-and-priority form, else the definition form
        bool replaces;
    };
    // The definition form needs a higher priority than the playing event or a negative one, while
    // the id form also accepts an equal one. In the third row the recovery has lowered the playing
    // priority from 2 to 1, so a request of 2 now wins.
    const Case cases[] = {
        {"negative always interrupts", 2, false, -1, false, true},
        {"equal priority is refused", 2, false, 2, false, false},
        {"equal priority once the playing one recovers", 2, true, 2, false, true},
        {"id form refuses only a lower priority", 2, false, 2, true, true},
        {"id form refuses a lower priority", 2, false, 1, true, false},
    };
    for (const Case& c : cases)
    {
        // Clears the event of the previous row, whose priority would otherwise decide whether this
        // row's first start is accepted.
        animator->ForceExitEvent();
        animator->BeginEvent(0, c.playing, false);
        ASSERT_TRUE(InEvent()) << c.what;
        if (c.inRecovery)
        {
            // Recovery begins at 0.2 + 0.2 + 0.2 = 0.6 when the event is entered at its first
            // pose.
            RunTo(0.65f);
            ASSERT_EQ(animator->CurrentEventState(), EEventState::Recovery) << c.what;
        }
        OrvoEventDefinition d;
        d.Id = 1;
        d.Priority = c.requested;
        c.idForm ? animator->BeginEvent(1, c.requested, false) : animator->BeginEvent(&d);
        EXPECT_EQ(animator->CurrentEvent().EventId, c.replaces ? 1 : 0) << c.what;
        EXPECT_TRUE(InEvent()) << c.what;
    }
}

TEST_F(EventFixture, TheCheaperEntryPoseWinsAndTiesGoToTheEarlierRecord)
{
    // Two variants of id 0; the timing term prefers the second record's entry j = 1.
    Build({Record(0, 0.2f, {0.3f}, 0.1f, 0.1f), Record(0, 0.2f, {0.2f}, 0.1f, 0.1f, 20)});
    OrvoEventDefinition d;
    d.MatchPose = d.MatchTrajectory = false;
    d.MatchTiming = true;
    d.TimingWeight = 1.0f;
    // The first record offers contacts after 0.5, 0.45, 0.4 and 0.35 s, the second after 0.4,
    // 0.35, 0.3 and 0.25 s.
    d.SetDesiredDelay(0.25f);
    animator->BeginEvent(&d);
    // The second record's entry 3 offers exactly 0.25 s and costs nothing, while the first record
    // gets no closer than 0.35. Its pose is 20 + 3 = 23. Each later start replaces the playing
    // event, because a definition's default priority is negative.
    EXPECT_EQ(animator->m_chosenPose.PoseId, eventClipStart + 23);
    d.SetDesiredDelay(0.4f);
    animator->BeginEvent(&d);
    // Entry 2 of the first record and entry 0 of the second both offer 0.4 s. A later candidate
    // must be strictly cheaper to win, so the first one found is kept.
    EXPECT_EQ(animator->m_chosenPose.PoseId, eventClipStart + 2) << "a tie: the earlier record";
    // A position term without contacts adds nothing: every candidate costs 0, the first stays.
    d.MatchTiming = false;
    d.MatchPosition = true;
    d.PositionWeight = 100.0f;
    animator->BeginEvent(&d);
    EXPECT_EQ(animator->m_chosenPose.PoseId, eventClipStart);
}

TEST_F(EventFixture, UnknownIdsNamesAndEmptyRecordsStartNothingOrTheFirstEvent)
{
    Build({Record(0, 0.2f, {0.2f}, 0.2f, 0.2f)});
    engine::LogCapture log;
    OrvoEventDefinition d;
    d.Name = "climb";
    d.Id = 7;
    animator->BeginEvent(&d);
    EXPECT_FALSE(InEvent());
    // Stops the test if nothing was logged, since Lines()[0] would then read past the end.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Lines()[0].text, "Could not find an event to match event definition: climb");
    animator->BeginEvent(7, -1, false);
    animator->BeginEvent(7, std::make_shared<std::vector<EventContact>>(), 1.0f, -1, EEventWarpType::None,
                         EEventWarpType::None, false);
    EXPECT_FALSE(InEvent()) << "no record with the id, or no contacts: nothing starts";
    // The count is still 1, so the two id forms above return without a message, unlike the
    // definition form.
    EXPECT_EQ(log.Count(), 1u);
    // An unknown name maps to id 0, which is played.
    animator->BeginEvent("somersault", -1, false);
    EXPECT_TRUE(animator->CheckEventPlaying(0));
    // "jump" is entry 0 of the names, so the check by name agrees with the check by id.
    EXPECT_TRUE(animator->CheckEventPlaying("jump"));
    EXPECT_EQ(animator->GetEventData(9), animator->GetEventData(0)) << "no record with the id: the first record";
}

TEST(EventQueries, ADatabaseWithoutEventsHasNoRecordAndSamplesTheRoot)
{
    AnimatorScene scene;
    DatabaseBuilder builder;
    builder.AddClip(1.0f, true);
    orvotest::Character& hero = scene.AddCharacter(builder.Build());
    hero.animator->Initialize();
    hero.node->SetPosition({2.0f, 0.0f, 3.0f});
    // The fallback to the first record needs a record to exist; with none the result is null and
    // callers must test for it.
    EXPECT_EQ(hero.animator->GetEventData(0), nullptr);
    // Without a record there is no contact to sample, so the character's own position is returned.
    EXPECT_EQ(hero.animator->SampleEventContactPoint(0), (Vec3{2.0f, 0.0f, 3.0f}));
    hero.animator->BeginEvent(0, -1, false);
    EXPECT_FALSE(hero.animator->IsEventPlaying());
    EXPECT_FLOAT_EQ(hero.animator->CurrentEventDuration(), 0.0f);
}

TEST_F(EventFixture, ALoopRestartsWithoutACallbackAndASequenceJumpsBackIntoTheAction)
{
    // All four phases last 0.1 s, so the recovery runs from 0.3 to 0.4 on the clock when entered
    // at the first pose.
    Build({Record(0, 0.1f, {0.1f}, 0.1f, 0.1f)});
    animator->BeginLoopedEvent("jump", 3, false);
    RunTo(0.39f);
    ASSERT_EQ(animator->CurrentEventState(), EEventState::Recovery);
    EXPECT_EQ(animator->CurrentEventPriority(), 2);
    // Rounding may put the end of the recovery a step later than expected. The limit of three
    // keeps a loop that does not restart from hanging the test.
    for (int i = 0; i < 3 && animator->CurrentEventState() == EEventState::Recovery; ++i)
    {
        scene.Step(k_dt);
    }
    EXPECT_TRUE(InEvent());
    EXPECT_EQ(animator->CurrentEventState(), EEventState::Windup);
    EXPECT_EQ(animator->CurrentEventPriority(), 3) << "the restart restores the starting priority";
    EXPECT_EQ(calls, (std::vector<std::string>{"action", "follow", "recovery"})) << "the restart raises nothing";

    calls.clear();
    animator->ForceExitEvent();
    EXPECT_TRUE(calls.empty()) << "a forced exit raises nothing";
    // A forced exit clears the event data: the priority returns to -1 and the contact pointer
    // becomes null.
    EXPECT_EQ(animator->CurrentEventPriority(), -1);
    EXPECT_EQ(animator->CurEventContacts(), nullptr);

    // The sequence's jump back: clock and clip go back by the same shift, into the action.
    // Entered at its first pose (no cost terms), so the action starts at 0.1 and the contact is
    // at 0.2.
    OrvoEventDefinition d;
    d.MatchPose = d.MatchTrajectory = false;
    d.EventType = EOrvoEventType::Sequence;
    animator->BeginEvent(&d);
    // 0.25 lies between the contact at 0.2 and the end of the follow-through at 0.3, so the jump
    // back is still ahead.
    RunTo(0.25f);
    ASSERT_EQ(animator->CurrentEventState(), EEventState::FollowThrough);
    float clipBefore = 0.0f;
    float clockBefore = 0.0f;
    for (int i = 0; i < 10 && animator->CurrentEventState() == EEventState::FollowThrough; ++i)
    {
        // Both times are saved before every step, so after the loop they hold the values from just
        // before the jump. The clip time is read from the primary blend channel, where the event
        // plays.
        clipBefore = animator->AnimationStates()[static_cast<std::size_t>(animator->m_primaryBlendChannel)].TargetPlayable.Time();
        clockBefore = animator->m_timeSinceMotionChosen;
        scene.Step(k_dt);
    }
    EXPECT_EQ(animator->CurrentEventState(), EEventState::Action);
    // The clock has passed the follow-through's end (0.3) by the last step.
    const float shift = clockBefore + k_dt - 0.2f + 0.1f;
    // The shift is the time past the contact plus the action's 0.1 s. If the jump comes at 0.30,
    // that is 0.1 + 0.1 = 0.2 and the clock lands on 0.1, the start of the action.
    EXPECT_NEAR(animator->m_timeSinceMotionChosen, clockBefore + k_dt - shift, 1e-4f);
    EXPECT_NEAR(animator->m_timeSinceMotionChosen, 0.1f, 0.011f);
    // The clip has to go back by the same amount as the clock, or the displayed motion would no
    // longer agree with the event phases.
    EXPECT_NEAR(animator->AnimationStates()[static_cast<std::size_t>(animator->m_primaryBlendChannel)].TargetPlayable.Time(), clipBefore + k_dt - shift, 1e-4f);
    // Unlike a loop's restart, the jump back raises the action callback again.
    EXPECT_EQ(calls, (std::vector<std::string>{"action", "follow", "action"}));
}

TEST_F(EventFixture, MovementInputCutsOnlyTheRecoveryShort)
{
    Build({Record(0, 0.1f, {0.1f}, 0.1f, 1.0f)});
    // The input is present from the start, so it is the event's phase and not the moment of input
    // that decides when the event can end.
    hero->generator->SetVelocity({0.0f, 0.0f, 1.0f});
    animator->BeginEvent(0, 1, true);
    RunTo(0.29f);
    EXPECT_EQ(animator->CurrentEventState(), EEventState::FollowThrough) << "input before the recovery: no effect";
    // Just past the end of the follow-through at 0.3. Without input the recovery would last until
    // 1.3.
    RunTo(0.32f);
    scene.Step(k_dt);
    EXPECT_FALSE(InEvent());
    // Leaving early through movement still raises "complete", whereas a forced exit raises
    // nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"action", "follow", "recovery", "complete"}));
    // A recovery that plays to its end keeps the event data, so code that reads it after the event
    // must handle both outcomes.
    EXPECT_EQ(animator->CurrentEventPriority(), -1) << "the early exit clears the event data";
    EXPECT_FALSE(animator->ExitEventWithMotion());
    EXPECT_FLOAT_EQ(animator->EventLength(), 0.0f);
}

}  // namespace
}  // namespace Orvo
