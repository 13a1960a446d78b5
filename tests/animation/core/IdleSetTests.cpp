// Idle sets: idle detection and its hysteresis, the choice of the entry pose, the idle cycle
// over a seeded run (loop counts, no immediate repeat, phase lengths), leaving idle, and a tag
// change while idle.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "animation/core/OrvoAnimator.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "tests/animation/support/AnimatorFixture.h"

namespace Orvo
{
namespace
{

using orvotest::AnimatorScene;
using orvotest::Character;
using orvotest::DatabaseBuilder;

struct IdleFixture : ::testing::Test
{
    AnimatorScene scene;
    DatabaseBuilder builder;
    Character* hero = nullptr;
    OrvoAnimator* animator = nullptr;
    int idleStart = 0;        // 2 s looping primary idle, poses 0..20
    int transitionStart = 0;  // 1 s one-shot transition into idle
    int walkStart = 0;
    std::vector<int> secondaryStarts;
    int triggered = 0;

    // An idle set for a_tags: the primary, one transition and a_secondaries one-shot variations.
    IdleSetData AddIdleSet(ETags a_tags, int a_secondaries, int a_minLoops, int a_maxLoops)
    {
        const auto clipOf = [&](int a_pose)
        { return builder.Data().Poses[static_cast<std::size_t>(a_pose)].PrimaryClipId; };
        builder.AddClip(2.0f, true, 0.0f, a_tags);
        idleStart = builder.LastStartPose();
        builder.AddClip(1.0f, false, 0.0f, a_tags);
        transitionStart = builder.LastStartPose();
        IdleSetData set;
        set.Tags = a_tags;
        set.PrimaryClipId = clipOf(idleStart);
        for (int p = idleStart; p < transitionStart; ++p)
        {
            set.PrimaryPoseIds.push_back(p);
        }
        set.TransitionClipIds = {clipOf(transitionStart)};
        set.TransitionPoseIds = {transitionStart};
        secondaryStarts.clear();
        for (int i = 0; i < a_secondaries; ++i)
        {
            builder.AddClip(1.0f, false, 0.0f, a_tags);
            secondaryStarts.push_back(builder.LastStartPose());
            set.SecondaryClipIds.push_back(clipOf(builder.LastStartPose()));
            set.SecondaryPoseIds.push_back(builder.LastStartPose());
        }
        set.MinLoops = a_minLoops;
        set.MaxLoops = a_maxLoops;
        return set;
    }
    void Start(std::vector<IdleSetData> a_sets)
    {
        builder.AddClip(1.0f, true, 1.0f);
        walkStart = builder.LastStartPose();
        builder.Data().IdleSets = std::move(a_sets);
        builder.Data().StartPoseId = walkStart;
        hero = &scene.AddCharacter(builder.Build());
        animator = hero->animator;
        animator->m_transitionMethod = ETransitionMethod::None;
        animator->Initialize();
        animator->OnIdleTriggered().Add([this] { ++triggered; });
    }
    const PoseData& Pose(int a_id) { return builder.Data().Poses[static_cast<std::size_t>(a_id)]; }
    // The current pose as it would be read from a database pose, with its body velocity.
    void StandAt(int a_poseId, engine::Vec3 a_velocity = {})
    {
        animator->m_curInterpolatedPose = Pose(a_poseId);
        animator->m_curInterpolatedPose.LocalVelocity = a_velocity;
    }
    // Runs at rest and lists the phases of the idle cycle as they begin.
    struct Phase
    {
        EIdleState state;
        int loops;
        float start;
        int secondary;
    };
    std::vector<Phase> RunAtRest(float a_seconds, float a_dt)
    {
        std::vector<Phase> phases;
        float time = 0.0f;
        for (int frame = 0; frame < static_cast<int>(a_seconds / a_dt); ++frame)
        {
            scene.Step(a_dt);
            time += a_dt;
            if (animator->IsIdle() && (phases.empty() || phases.back().state != animator->IdleState()))
            {
                phases.push_back({animator->IdleState(), animator->ChosenIdleLoopCount(), time,
                                  animator->LastSecondaryIdleIndex()});
            }
        }
        return phases;
    }
};

TEST_F(IdleFixture, DetectionByInputBodyVelocityAndFacingWithHysteresis)
{
    Start({AddIdleSet(ETags::None, 1, 1, 1)});
    struct Case
    {
        bool alreadyIdle;
        engine::Vec3 velocity;
        float facing;
        bool input;
        bool idle;
        const char* name;
    };
    const Case cases[] = {
        {false, {}, 0.0f, false, true, "at rest, facing ahead"},
        {false, {}, 0.0f, true, false, "movement input"},
        {false, {0.2f, 0, 0.1f}, 0.0f, false, false, "body velocity squared 0.05"},
        {false, {0.2f, 0, 0.0995f}, 0.0f, false, true, "body velocity squared just below 0.05"},
        {false, {}, 30.0f, false, false, "30 degrees: too much to enter idle"},
        {true, {}, 30.0f, false, true, "30 degrees: little enough to stay idle"},
        {true, {}, -46.0f, false, false, "46 degrees: leaves idle"},
        {false, {}, 22.0f, false, true, "22 degrees enters idle"},
    };
    for (const Case& c : cases)
    {
        animator->StateMachine().GoToState(
            static_cast<std::uint32_t>(c.alreadyIdle ? EOrvoStates::Idle : EOrvoStates::Matching), true);
        StandAt(idleStart, c.velocity);
        animator->m_desiredGoalBase.back().FacingAngle = c.facing;
        hero->generator->SetVelocity(c.input ? engine::Vec3(0, 0, 1) : engine::Vec3());
        EXPECT_EQ(animator->DetectIdle(), c.idle) << c.name;
    }
}

TEST_F(IdleFixture, BeginIdleEntersTheCheapestTransitionOrPrimaryPose)
{
    Start({AddIdleSet(ETags::None, 2, 1, 3)});
    // Joint 0 sits at the pose's time, so the current pose picks its match by time. At time 0 the
    // transition's first pose ties with the primary's first pose and, scored first, keeps it.
    StandAt(transitionStart);
    ASSERT_TRUE(animator->BeginIdle());
    EXPECT_TRUE(animator->IsIdle());
    EXPECT_EQ(animator->IdleState(), EIdleState::Transition);
    EXPECT_EQ(animator->m_chosenPose.PoseId, transitionStart);
    EXPECT_EQ(animator->m_lastIdleGlobalClipId, Pose(transitionStart).PrimaryClipId);
    EXPECT_EQ(animator->ChosenIdleLoopCount(), 3) << "the first entry plays MaxLoops";
    EXPECT_EQ(triggered, 1);

    StandAt(idleStart + 7);  // 0.7 s into the primary: only a primary pose matches it
    ASSERT_TRUE(animator->BeginIdle());
    EXPECT_EQ(animator->IdleState(), EIdleState::Primary);
    EXPECT_EQ(animator->m_chosenPose.PoseId, idleStart + 7);
    EXPECT_EQ(animator->m_lastIdleGlobalClipId, animator->CurrentIdleSet().PrimaryClipId);
    EXPECT_EQ(triggered, 2);
}

TEST_F(IdleFixture, BeginIdleIsRefusedInTheEventStateWithoutSetsAndWithoutASetForTheTags)
{
    Start({AddIdleSet(ETags::Tag1, 1, 1, 1)});
    engine::LogCapture log;
    StandAt(idleStart);
    EXPECT_FALSE(animator->BeginIdle()) << "the only set is for other tags";
    EXPECT_FALSE(animator->IsIdle());

    builder.Data().IdleSets[0].Tags = ETags::None;
    animator->StateMachine().GoToState(static_cast<std::uint32_t>(EOrvoStates::Event), true);
    EXPECT_FALSE(animator->BeginIdle());
    EXPECT_EQ(animator->CurrentStateId(), static_cast<std::uint32_t>(EOrvoStates::Event));

    animator->StateMachine().GoToState(static_cast<std::uint32_t>(EOrvoStates::Matching), true);
    builder.Data().IdleSets.clear();
    EXPECT_FALSE(animator->BeginIdle());
    EXPECT_EQ(triggered, 0);
    EXPECT_EQ(log.Count(), 0u);
}

// A seeded run at rest: phase lengths follow the loop counts, the counts stay within the set's
// range, and no secondary idle follows itself.
TEST_F(IdleFixture, TheIdleCycleOverASeededRun)
{
    Start({AddIdleSet(ETags::None, 3, 2, 4)});
    engine::Random::Global().Seed(15);
    const float dt = 1.0f / 30.0f;
    const std::vector<Phase> phases = RunAtRest(240.0f, dt);
    ASSERT_GT(phases.size(), 20u);
    // Pose 0 (the idle's first pose, at rest) ties with the transition's first pose, which wins.
    EXPECT_EQ(phases.front().state, EIdleState::Transition);
    std::set<int> counts;
    std::set<int> secondaries;
    int lastSecondary = -1;
    for (std::size_t i = 0; i + 1 < phases.size(); ++i)
    {
        const Phase& p = phases[i];
        const float length = phases[i + 1].start - p.start;
        if (p.state == EIdleState::Primary)
        {
            counts.insert(p.loops);
            EXPECT_GE(p.loops, 2) << "phase " << i;
            EXPECT_LE(p.loops, 4) << "phase " << i;
            // A secondary once floor(t / 2 s) > loops: after loops + 1 whole loops.
            EXPECT_NEAR(length, 2.0f * static_cast<float>(p.loops + 1), 1.5f * dt) << "phase " << i;
            continue;
        }
        if (p.state == EIdleState::Secondary)
        {
            EXPECT_NE(p.secondary, lastSecondary) << "phase " << i;
            lastSecondary = p.secondary;
            secondaries.insert(p.secondary);
        }
        // A 1 s clip hands back a tenth of the 0.3 s blend time before its end.
        EXPECT_NEAR(length, 0.97f, 1.5f * dt) << "phase " << i;
    }
    EXPECT_EQ(counts, (std::set<int>{2, 3, 4}));
    EXPECT_EQ(secondaries, (std::set<int>{0, 1, 2}));
}

// One clip: always index 0. Two: from index 0 (the start value) a draw of 0 moves on to 1, and
// from 1 a draw of 1 moves on to 0, so whatever is drawn they alternate.
TEST_F(IdleFixture, OneSecondaryIdleRepeats)
{
    Start({AddIdleSet(ETags::None, 1, 0, 0)});
    engine::Random::Global().Seed(7);
    int played = 0;
    for (const Phase& p : RunAtRest(40.0f, 1.0f / 30.0f))
    {
        if (p.state == EIdleState::Secondary)
        {
            EXPECT_EQ(p.secondary, 0);
            ++played;
        }
    }
    EXPECT_GT(played, 5);
}

TEST_F(IdleFixture, TwoSecondaryIdlesAlternate)
{
    Start({AddIdleSet(ETags::None, 2, 0, 0)});
    engine::Random::Global().Seed(7);
    int played = 0;
    for (const Phase& p : RunAtRest(40.0f, 1.0f / 60.0f))
    {
        if (p.state == EIdleState::Secondary)
        {
            EXPECT_EQ(p.secondary, (played + 1) % 2) << "secondary " << played;
            ++played;
        }
    }
    EXPECT_GT(played, 5);
}

TEST_F(IdleFixture, MovementInputLeavesIdleAndTheSearchResumes)
{
    Start({AddIdleSet(ETags::None, 1, 1, 1)});
    for (int frame = 0; frame < 10; ++frame)
    {
        scene.Step(1.0f / 60.0f);
    }
    ASSERT_TRUE(animator->IsIdle());
    EXPECT_EQ(triggered, 1);
    hero->generator->SetVelocity(engine::Vec3(0, 0, 1));
    scene.Step(1.0f / 60.0f);
    EXPECT_EQ(animator->CurrentStateId(), static_cast<std::uint32_t>(EOrvoStates::Matching));
    scene.Step(1.0f / 60.0f);
    EXPECT_EQ(animator->m_chosenPose.AnimId, Pose(walkStart).AnimId) << "the search picked the walk";
}

TEST_F(IdleFixture, ATagChangeWhileIdleRestartsWithTheSetForTheNewTags)
{
    IdleSetData plain = AddIdleSet(ETags::None, 1, 1, 1);
    const int plainIdle = idleStart;
    IdleSetData crouch = AddIdleSet(ETags::Tag1, 1, 1, 1);
    const int crouchIdle = idleStart;
    Start({plain, crouch});
    for (int frame = 0; frame < 10; ++frame)
    {
        scene.Step(1.0f / 60.0f);
    }
    ASSERT_TRUE(animator->IsIdle());
    EXPECT_EQ(animator->CurrentIdleSet().Tags, ETags::None);
    EXPECT_EQ(animator->CurrentIdleSet().PrimaryClipId, Pose(plainIdle).PrimaryClipId);

    animator->SetRequiredTags(ETags::Tag1);
    scene.Step(1.0f / 60.0f);
    EXPECT_TRUE(animator->IsIdle());
    EXPECT_EQ(animator->CurrentIdleSet().Tags, ETags::Tag1);
    EXPECT_EQ(animator->CurrentIdleSet().PrimaryClipId, Pose(crouchIdle).PrimaryClipId);
    EXPECT_EQ(animator->m_chosenPose.Tags, ETags::Tag1);
    EXPECT_EQ(triggered, 2);

    // Tags with no set of their own: the idle ends and matching takes over.
    engine::LogCapture log;
    animator->SetRequiredTags(ETags::Tag1 | ETags::Tag2);
    scene.Step(1.0f / 60.0f);
    EXPECT_FALSE(animator->IsIdle());
}

}  // namespace
}  // namespace Orvo
