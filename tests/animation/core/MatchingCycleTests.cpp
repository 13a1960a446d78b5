// The matching cycle: current-pose interpolation, the clip-change test, the stay rule, the
// next-pose shortcut and its tolerances, the desired trajectory, costs, calibration and swaps.

#include <gtest/gtest.h>

#include <cmath>

#include "animation/core/OrvoAnimator.h"
#include "engine/core/Log.h"
#include "tests/animation/support/AnimatorFixture.h"

namespace Orvo
{
namespace
{

using orvotest::AnimatorScene;
using orvotest::Character;
using orvotest::DatabaseBuilder;

// Checks the matching cycle one step at a time by writing the animator's state directly, calling a
// single method and reading the state back. A test first adds clips to the builder, then calls
// Start(), which builds the database and initialises the character, and then often Play(), which
// sets the chosen pose and how long it has played. No test here steps the scene, so elapsed times
// are the ones the tests write or the called methods set. Tests that need several databases, other
// trajectory times or another pose interval build their own scene instead of using the fixture.
struct MatchingFixture : ::testing::Test
{
    AnimatorScene scene;
    DatabaseBuilder builder;
    OrvoAnimator* animator = nullptr;
    Character* hero = nullptr;

    // Clips must be added before this call, since the database is built here. The transition
    // method is written between adding the character and Initialize(), so that initialisation
    // already sees it.
    void Start(ETransitionMethod a_method = ETransitionMethod::None)
    {
        hero = &scene.AddCharacter(builder.Build());
        animator = hero->animator;
        animator->m_transitionMethod = a_method;
        animator->Initialize();
    }
    // Returns a reference into the builder's data, so later edits there show through it; tests
    // that want an independent pose copy it. The id is not range checked and must belong to an
    // added clip.
    const PoseData& Pose(int a_id) { return builder.Data().Poses[static_cast<std::size_t>(a_id)]; }
    // Chooses a pose as a jump would and sets the elapsed play time.
    void Play(int a_poseId, float a_elapsed)
    {
        animator->m_chosenPose = Pose(a_poseId);
        animator->JumpToPose(Pose(a_poseId), 1.0f);
        // Written after the jump, so that the test's value stands whatever the jump does to the
        // timer.
        animator->m_timeSinceMotionChosen = a_elapsed;
    }
};

TEST_F(MatchingFixture, CurrentPoseInterpolation)
{
    builder.AddClip(1.0f, true);   // poses 0..10, joint 0 z = pose time
    builder.AddClip(1.0f, false);  // poses 11..21
    Start();
    struct Case
    {
        int chosen;
        float elapsed;
        int expectedPose;
        float expectedZ;
        float expectedFraction;
        const char* name;
    };
    // Poses lie 0.1 s apart. 0.25 s after pose 0 is halfway between poses 2 and 3, and at one half
    // the result takes the id of the later one. Pose 9 plus 0.15 s is 1.05 s, which wraps to 0.05
    // s. Pose 16 is 0.5 s into the second clip, so 0.6 s more passes its end and the result stays
    // at pose 20, 0.9 s.
    const Case cases[] = {
        {0, 0.25f, 3, 0.25f, 0.5f, "forward, halfway: taken from the to-pose"},
        {0, 0.21f, 2, 0.21f, 0.1f, "forward, near the from-pose"},
        {0, 0.0f, 0, 0.0f, 1.0f, "start of the slot: backward case at the pose itself"},
        {9, 0.15f, 1, 0.05f, 0.5f, "looping clip wrapped past its end: backward from pose 1"},
        {16, 0.6f, 20, 0.9f, 0.0f, "non-looping clip past its end: held at the end"},
        {16, 2.0f, 20, 0.9f, 0.0f, "held: further play changes nothing"},
    };
    for (const Case& c : cases)
    {
        // Each case chooses its pose afresh, because ComputeCurrentPose() moves the chosen pose id
        // forward as it goes.
        Play(c.chosen, c.elapsed);
        animator->ComputeCurrentPose();
        const PoseData& current = animator->m_curInterpolatedPose;
        const float z = current.JointsData[0].Position.z;
        EXPECT_EQ(current.PoseId, c.expectedPose) << c.name;
        EXPECT_NEAR(z, c.expectedZ, 1e-4f) << c.name;
        EXPECT_NEAR(animator->m_poseInterpolationValue, c.expectedFraction, 1e-4f) << c.name;
    }
}

TEST_F(MatchingFixture, InterpolatedPoseKeepsTimeAndTakesGenericTagsFromTheToPose)
{
    builder.AddClip(1.0f, true);
    // Only pose 3 gets tags, one of each kind, so the result shows which neighbour each field was
    // taken from.
    builder.Data().Poses[3].GenericTags = EGenericTags::DisableMatching;
    builder.Data().Poses[3].UserTags = EUserTags::UserTag2;
    Start();
    // The interpolation fills in the ids and tags but leaves Time alone, so the value from before
    // the call must survive it.
    const float keptTime = animator->m_curInterpolatedPose.Time;
    Play(0, 0.22f);  // fraction 0.2: ids from pose 2, generic tags from pose 3
    animator->ComputeCurrentPose();
    EXPECT_EQ(animator->m_curInterpolatedPose.PoseId, 2);
    EXPECT_EQ(animator->m_curInterpolatedPose.GenericTags, EGenericTags::DisableMatching);
    // User tags follow the pose id, here pose 2, and not the later pose that supplies the generic
    // tags.
    EXPECT_EQ(animator->m_curInterpolatedPose.UserTags, EUserTags::None);
    EXPECT_EQ(animator->m_curInterpolatedPose.NextPoseId, 3);
    // The last and next ids are the two ends of the interval being played, so at fraction 0.2 the
    // last id equals the pose's own id.
    EXPECT_EQ(animator->m_curInterpolatedPose.LastPoseId, 2);
    EXPECT_FLOAT_EQ(animator->m_curInterpolatedPose.Time, keptTime);
    // The chosen pose advanced by whole pose intervals.
    EXPECT_EQ(animator->m_curChosenPoseId, 2);
}

TEST_F(MatchingFixture, OnePoseDatabaseInterpolatesThePoseWithItself)
{
    // The clip is shorter than one 0.1 s pose interval, so it yields only its first pose.
    builder.AddClip(0.05f, false);  // a single pose
    Start();
    // 0.3 s spans three pose intervals, yet both ids must stay 0 because there is no second pose
    // to move to.
    Play(0, 0.3f);
    animator->ComputeCurrentPose();
    EXPECT_EQ(animator->m_curInterpolatedPose.PoseId, 0);
    EXPECT_EQ(animator->m_curChosenPoseId, 0);
}

TEST_F(MatchingFixture, ClipChangeIsEnforcedWhenANonLoopingClipRunsOut)
{
    builder.AddClip(1.0f, false);      // poses 0..10
    builder.AddComposite(1.0f, 0.5f);  // primary clip A of 1 s
    const int composite = builder.LastStartPose();
    Start(ETransitionMethod::Blend);
    struct Case
    {
        int chosen;
        float elapsed;
        bool early;
        bool expected;
    };
    // Pose 6 is at 0.6 s and leaves 0.4 s of the clip, so the change falls between 0.39 and 0.41.
    // Blending out early takes 0.3 s off that and moves it to 0.1. The composite counts from clip
    // A's length plus five intervals: 1.0 + 5 * 0.1 = 1.5.
    const Case cases[] = {
        {6, 0.39f, false, false},         {6, 0.41f, false, true}, {6, 0.09f, true, false},
        {6, 0.11f, true, true},            // early blend-out: 0.3 * weight 1 * speed 1
        {composite, 1.49f, false, false},  // five pose intervals of slack past clip A
        {composite, 1.51f, false, true},
    };
    for (const Case& c : cases)
    {
        animator->m_chosenPose = Pose(c.chosen);
        animator->m_timeSinceMotionChosen = c.elapsed;
        animator->m_blendOutEarly = c.early;
        // Zeroed for each case so that time left from an earlier one cannot add up to a due
        // update.
        animator->m_timeSinceMotionUpdate = 0.0f;
        animator->UpdateMatching_Phase1();
        // The flag is worked out anew on each call: the third case expects false right after the
        // second has set it.
        EXPECT_EQ(animator->m_enforceClipChange, c.expected)
            << c.chosen << " " << c.elapsed << " " << c.early;
    }
}

TEST(MatchingCycle, StayRule)
{
    AnimatorScene scene;
    // The interval of 0.05 s lets candidates fall on both sides of the stay margin: three poses on
    // is 0.15 s, five poses on is 0.25 s.
    DatabaseBuilder builder({-0.2f, 0.2f, 0.5f, 1.0f}, 2, 0.05f);
    builder.AddClip(2.0f, false);  // poses 0..40, 0.05 s apart
    builder.AddClip(2.0f, true);   // poses 41..81
    builder.AddClip(2.0f, false);  // poses 82..122
    std::shared_ptr<OrvoAnimData> data = builder.Build();
    Character& hero = scene.AddCharacter(data);
    OrvoAnimator& a = *hero.animator;
    a.Initialize();
    struct Case
    {
        int chosen;
        int candidate;
        bool enforce;
        bool taken;
        const char* name;
    };
    // Pose 10 is at 0.5 s, and so is pose 92, which is pose 10 of the third clip: equal times do
    // not matter when the clips differ. Poses 45 and 80 belong to the looping clip, which is left
    // for itself only when a change is enforced.
    const Case cases[] = {
        {10, 13, false, false, "0.15 s on in the same clip"},
        {10, 15, false, true, "0.25 s on"},
        {10, 5, false, true, "0.25 s back"},
        {10, 15, true, true, "enforced: taken"},
        {10, 11, true, true, "enforced: taken even right next to it"},
        {45, 80, false, false, "looping clip: never left for itself"},
        {45, 80, true, true, "looping clip, enforced"},
        {10, 92, false, true, "another clip at the same time"},
    };
    for (const Case& c : cases)
    {
        const PoseData& chosen = data->Poses[static_cast<std::size_t>(c.chosen)];
        a.m_chosenPose = chosen;
        a.JumpToPose(chosen, 1.0f);
        // Current and chosen pose are made the same here, so that one distance decides each case;
        // the next test separates them.
        a.m_curInterpolatedPose = chosen;
        // A nonzero mark: accepting a candidate resets it to 0, while refusing one must leave it
        // at 0.5.
        a.m_timeSinceMotionChosen = 0.5f;
        a.m_enforceClipChange = c.enforce;
        a.AcceptSearchCandidate(data->Poses[static_cast<std::size_t>(c.candidate)]);
        EXPECT_EQ(a.m_chosenPose.PoseId, c.taken ? c.candidate : c.chosen) << c.name;
        EXPECT_FLOAT_EQ(a.m_timeSinceMotionChosen, c.taken ? 0.0f : 0.5f) << c.name;
    }
}

TEST_F(MatchingFixture, StayRuleComparesWithTheCurrentAndTheChosenPose)
{
    builder.AddClip(2.0f, false);
    Start(ETransitionMethod::Blend);
    Play(2, 0.0f);
    // The chosen pose is now at 0.2 s and the current one at 1.0 s, so closeness to each can be
    // tested on its own.
    animator->m_curInterpolatedPose = Pose(10);  // the animation has played on
    animator->m_enforceClipChange = false;
    animator->AcceptSearchCandidate(Pose(11));  // near the current pose
    EXPECT_EQ(animator->m_chosenPose.PoseId, 2);
    // Pose 3 is 0.7 s from the current pose but 0.1 s from the chosen one, and that alone is
    // enough to refuse it.
    animator->AcceptSearchCandidate(Pose(3));  // near the chosen pose
    EXPECT_EQ(animator->m_chosenPose.PoseId, 2);
    // Pose 6, at 0.6 s, is 0.4 s from both. It has to come last, because accepting it replaces the
    // chosen pose that the other checks rely on.
    animator->AcceptSearchCandidate(Pose(6));  // near neither
    EXPECT_EQ(animator->m_chosenPose.PoseId, 6);
}

// A one-shot clip's own continuation, found where it has played to, is not a new motion; its
// start, long left behind, is.
TEST_F(MatchingFixture, StayRuleFollowsTheChosenMotionAsItPlays)
{
    builder.AddClip(2.0f, false);  // poses 0..20, 0.1 s apart
    Start(ETransitionMethod::Blend);
    Play(2, 1.0f);  // chosen at 0.2 s, played on to 1.2 s
    // Pose 12 is where the motion has got to after 1.0 s, so the continuation at pose 13 is only
    // 0.1 s ahead and the running motion and its timer are kept.
    animator->m_curInterpolatedPose = Pose(12);
    animator->m_enforceClipChange = false;
    animator->AcceptSearchCandidate(Pose(13));
    EXPECT_EQ(animator->m_chosenPose.PoseId, 2);
    EXPECT_FLOAT_EQ(animator->m_timeSinceMotionChosen, 1.0f);
    // Pose 3 is still just 0.1 s from the pose chosen at first, but the motion has since played on
    // by 1.0 s, so that closeness no longer refuses it.
    animator->AcceptSearchCandidate(Pose(3));
    EXPECT_EQ(animator->m_chosenPose.PoseId, 3);
}

TEST_F(MatchingFixture, CloseEnoughTolerancesGrowWithLookAhead)
{
    builder.AddClip(2.0f, true, 1.0f);  // trajectory points at (0, 0, t) for t in -0.2, 0.2, 0.5, 1.0
    Start();
    // A copy whose own trajectory serves as the goal, so the only differences are the ones each
    // case adds.
    const PoseData next = Pose(3);
    struct Case
    {
        int point;
        engine::Vec3 offset;
        float angle;
        bool expected;
    };
    // The tolerance is the point's time multiplied by 0.5 m or by 5 degrees. At 0.2 s that leaves
    // 1 degree, so 1.1 fails. The -5.1 row shows that the size of the angle counts and not its
    // sign.
    const Case cases[] = {
        {3, engine::Vec3(0.49f, 0, 0), 0.0f, true},  // 1 s ahead: 0.5 m
        {3, engine::Vec3(0.51f, 0, 0), 0.0f, false},
        {2, engine::Vec3(0, 0, 0.24f), 0.0f, true},  // 0.5 s ahead: 0.25 m
        {2, engine::Vec3(0, 0, 0.26f), 0.0f, false},
        {3, engine::Vec3(), 4.9f, true},  // 5 degrees per second
        {3, engine::Vec3(), -5.1f, false},
        {1, engine::Vec3(), 1.1f, false},         // 0.2 s: 1 degree
        {0, engine::Vec3(9, 9, 9), 90.0f, true},  // the past is not tested
    };
    for (const Case& c : cases)
    {
        // Restored for each case, because the offsets below are added to whatever the goal holds.
        animator->m_desiredGoal = next.Trajectory;
        animator->m_desiredGoal[static_cast<std::size_t>(c.point)].Position += c.offset;
        animator->m_desiredGoal[static_cast<std::size_t>(c.point)].FacingAngle += c.angle;
        EXPECT_EQ(animator->CloseEnoughTest(next), c.expected) << c.point << " " << c.angle;
    }
    animator->m_desiredGoal = next.Trajectory;
    // The goal matches perfectly again, so the tags alone must make the test fail.
    PoseData tagged = next;
    tagged.Tags = ETags::Tag1;  // not the required set
    EXPECT_FALSE(animator->CloseEnoughTest(tagged));
}

TEST_F(MatchingFixture, NextPoseShortcutSkipsTheSearch)
{
    builder.AddClip(2.0f, true, 1.0f);
    Start();
    // With pose 4 just chosen and no time played, pose 5 is the next pose that the shortcut
    // examines.
    Play(4, 0.0f);
    const PoseData& next = Pose(5);
    struct Case
    {
        bool nearGoal;
        bool enforce;
        bool doNotUse;
        bool toleranceTest;
        bool shortcut;
    };
    // The first row meets all four conditions, and each later row breaks exactly one: the goal is
    // far off, a clip change is enforced, the next pose is tagged DoNotUse, or the tolerance test
    // is switched off.
    const Case cases[] = {
        {true, false, false, true, true},   {false, false, false, true, false},
        {true, true, false, true, false},   {true, false, true, true, false},
        {true, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        // Written to the builder's data after Start(); the animator sees the change because it
        // works on the same poses.
        builder.Data().Poses[5].Tags = c.doNotUse ? ETags::DoNotUse : ETags::None;
        animator->m_desiredGoal = next.Trajectory;
        if (!c.nearGoal)
        {
            // 3 m is far beyond the 0.5 m allowed at the point 1 s ahead.
            animator->m_desiredGoal[3].Position.x += 3.0f;
        }
        animator->m_enforceClipChange = c.enforce;
        animator->m_nextPoseToleranceTest = c.toleranceTest;
        // Starts nonzero, so that a zero afterwards can only come from the shortcut restarting the
        // timer.
        animator->m_timeSinceMotionUpdate = 0.5f;
        animator->SchedulePoseSearch();
        // With the shortcut the update timer restarts; otherwise a search is asked for (none can
        // run without native data, so the timer stays due).
        EXPECT_EQ(animator->m_timeSinceMotionUpdate == 0.0f, c.shortcut)
            << c.nearGoal << c.enforce << c.doNotUse << c.toleranceTest;
    }
}

TEST_F(MatchingFixture, DisableMatchingHoldsTheUpdateTimer)
{
    builder.AddClip(2.0f, true);
    for (PoseData& pose : builder.Data().Poses)
    {
        // The tag goes on every pose as well as on the current pose below, so it holds whichever
        // of them the cycle reads.
        pose.GenericTags = EGenericTags::DisableMatching;
    }
    Start();
    animator->m_curInterpolatedPose.GenericTags = EGenericTags::DisableMatching;
    // The timer has to come back as 0 and not as 1: it is reset, not merely stopped.
    animator->m_timeSinceMotionUpdate = 1.0f;
    animator->UpdateMatching_Phase1();
    EXPECT_FLOAT_EQ(animator->m_timeSinceMotionUpdate, 0.0f);
}

TEST_F(MatchingFixture, DesiredTrajectoryIsMadeRelativeToTheRoot)
{
    builder.AddClip(2.0f, true);
    Start();
    // The source points are in world space, so a turned root is needed to tell a converted goal
    // from a copied one.
    hero->node->SetRotation(engine::Quat::FromYaw(90.0f));
    const std::vector<TrajectoryPoint> source = {
        TrajectoryPoint(engine::Vec3(-1, 0, 0), 80.0f), TrajectoryPoint(engine::Vec3(1, 0, 0), 90.0f),
        TrajectoryPoint(engine::Vec3(2, 0, 0), 100.0f), TrajectoryPoint(engine::Vec3(3, 0, 0), 120.0f)};
    // Point 2 at world (2, 0, 0) becomes 2 m straight ahead, on local z. Facing angles lose the
    // root's yaw: 120 - 90 = 30 and 80 - 90 = -10.
    animator->GenerateGoalTrajectory(source);
    // World +x is the character's forward when it faces yaw 90.
    EXPECT_NEAR(animator->m_desiredGoal[2].Position.z, 2.0f, 1e-5f);
    EXPECT_NEAR(animator->m_desiredGoal[2].Position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(animator->m_desiredGoal[3].FacingAngle, 30.0f, 1e-4f);
    EXPECT_NEAR(animator->m_desiredGoal[0].FacingAngle, -10.0f, 1e-4f);

    // Copying the past from the current pose replaces only the past points.
    animator->m_pastTrajectoryMode = EPastTrajectoryMode::CopyFromCurrentPose;
    // Source points have z 0 and no negative x, apart from point 0 at -1, so -7 can only have come
    // from the current pose.
    animator->m_curInterpolatedPose.Trajectory[0] = TrajectoryPoint(engine::Vec3(0, 0, -7), 3.0f);
    animator->GenerateGoalTrajectory(source);
    EXPECT_EQ(animator->m_desiredGoal[0], TrajectoryPoint(engine::Vec3(0, 0, -7), 3.0f));
    // Point 1 is the first future point and must still come from the source: world x 1 turns into
    // local z 1.
    EXPECT_NEAR(animator->m_desiredGoal[1].Position.z, 1.0f, 1e-5f);
}

TEST_F(MatchingFixture, TrajectoryBlending)
{
    builder.AddClip(2.0f, true, 2.0f);  // animation trajectory (0, 0, 2t)
    Start();
    // Without the conversion the zero source reaches the goal unchanged, so each z is purely the
    // animation's share.
    animator->m_transformGoal = false;
    animator->m_applyTrajectoryBlending = true;
    const std::vector<TrajectoryPoint> source(4, TrajectoryPoint(engine::Vec3(), 0.0f));
    const PoseData& animation = Pose(animator->m_curInterpolatedPose.PoseId);
    struct Case
    {
        float weight;
        float expected[4];  // blend amount per point: t = -0.2, 0.2, 0.5, 1.0
    };
    // The farthest past point gets 1 - weight. A future point gets weight * (1 - t / 1.0), so t =
    // 0.2 gives 0.8 at full weight and 0.4 at half, and the last point always gets 0.
    const Case cases[] = {
        {0.0f, {1.0f, 0.0f, 0.0f, 0.0f}},  // the past follows the animation fully, the future not
        {1.0f, {0.0f, 0.8f, 0.5f, 0.0f}},  // the far past keeps nothing of it
        {0.5f, {0.5f, 0.4f, 0.25f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        animator->m_trajectoryBlendingWeight = c.weight;
        animator->GenerateGoalTrajectory(source);
        for (int i = 0; i < 4; ++i)
        {
            // The animation's z is 2t, for example 0.4 at t = 0.2; with a blend amount of 0.8 the
            // goal must then be 0.32.
            const float full = animation.Trajectory[static_cast<std::size_t>(i)].Position.z;
            EXPECT_NEAR(animator->m_desiredGoal[static_cast<std::size_t>(i)].Position.z, full * c.expected[i],
                        1e-5f)
                << "weight " << c.weight << " point " << i;
        }
        // The base keeps the generator's goal.
        EXPECT_EQ(animator->m_desiredGoalBase[3].Position, engine::Vec3());
    }
}

TEST(MatchingCycle, TrajectoryBlendingWithoutPastTimesHasNoNaN)
{
    AnimatorScene scene;
    // The times begin at 0, so there is no past span to scale by, and a division by it would be 0
    // / 0.
    DatabaseBuilder builder({0.0f, 0.5f, 1.0f});
    builder.AddClip(2.0f, true, 2.0f);
    Character& hero = scene.AddCharacter(builder.Build());
    hero.animator->Initialize();
    hero.animator->m_transformGoal = false;
    hero.animator->m_applyTrajectoryBlending = true;
    hero.animator->GenerateGoalTrajectory(std::vector<TrajectoryPoint>(3));
    for (const TrajectoryPoint& point : hero.animator->m_desiredGoal)
    {
        // One NaN would spread through any sum built on the goal and make comparisons with the
        // result false, so position and angle are both tested.
        EXPECT_FALSE(std::isnan(point.Position.z));
        EXPECT_FALSE(std::isnan(point.FacingAngle));
    }
}

TEST_F(MatchingFixture, ManagedCostsAndMotionDetection)
{
    builder.AddClip(2.0f, true, 1.0f);
    builder.AddClip(2.0f, true, 3.0f);
    Start();
    // Pose 0 of each: velocity differs by 2, joint 0 equal, trajectory differs by 2t per point.
    const PoseData& slow = Pose(0);
    // A 2 s clip has 21 poses, 0 to 20, so pose 21 is the first of the second clip and has the
    // same clip time as pose 0.
    const PoseData& fast = Pose(21);
    animator->m_curInterpolatedPose = slow;
    // With joint 0 equal, only the velocity difference of 2 remains, and it counts three times.
    EXPECT_NEAR(animator->ComputePoseCost(fast), 2.0f * 3.0f, 1e-5f);
    // (1 - 0.6) * 5 * (0.4 + 0.4 + 1.0 + 2.0)
    EXPECT_NEAR(animator->ComputeTrajectoryCost(fast), 0.4f * 5.0f * 3.8f, 1e-4f);

    // The mean of the three distances is (0.6 + 1.5 + 3.0) / 3 = 1.7 m, which is over 1.6 but not
    // over 1.7.
    animator->m_desiredGoalBase = fast.Trajectory;  // future points 0.6, 1.5, 3.0 m away
    EXPECT_TRUE(animator->DetectMovement(1.6f));
    EXPECT_FALSE(animator->DetectMovement(1.7f));
    // Only the last point turns. A mean over the three future points would be about 3.3 degrees
    // and miss the threshold of 9, so the turn is not averaged out.
    animator->m_desiredGoalBase.back().FacingAngle = 350.0f;  // 10 degrees the short way
    EXPECT_TRUE(animator->DetectAngularMovement(9.0f));
    EXPECT_FALSE(animator->DetectAngularMovement(11.0f));
    // The movement threshold of 5 m is not met but the angle of 9 degrees is, so either kind of
    // motion is enough.
    EXPECT_TRUE(animator->DetectMotion(5.0f, 9.0f));
}

TEST_F(MatchingFixture, CalibrationSelection)
{
    builder.AddClip(1.0f, true);
    std::vector<CalibrationData> sets(2);
    sets[0].CalibrationName = "Default";
    sets[1].CalibrationName = "Sprint";
    sets[1].TrajPosMultiplier = 9.0f;
    // The sets go into the database before Start(), so they are present when the animator
    // initialises.
    builder.Data().InitializeCalibration(sets);
    Start();
    animator->SetCalibrationData("Sprint");
    EXPECT_EQ(animator->m_curCalibData.CalibrationName, "Sprint");
    // Valid indices are 0 and 1. An index on either side and a name in the wrong case are all
    // ignored, and the earlier choice stays.
    animator->SetCalibrationData(-1);
    animator->SetCalibrationData(2);
    animator->SetCalibrationData("sprint");
    EXPECT_EQ(animator->m_curCalibData.CalibrationName, "Sprint");
    animator->SetCalibrationData(0);
    EXPECT_EQ(animator->m_curCalibData.CalibrationName, "Default");
}

TEST(MatchingCycle, DatabaseSwaps)
{
    AnimatorScene scene;
    DatabaseBuilder first;
    first.AddClip(1.0f, true);
    // Three trajectory times where the first database has its own default set, so the swap has to
    // resize the goal and not just change the poses.
    DatabaseBuilder second({-0.5f, 0.5f, 1.0f});
    second.AddClip(1.0f, true);
    second.AddClip(1.0f, true);
    // Pose 12 lies in the second clip, poses 11 to 21, so it cannot be mistaken for a default
    // start at 0.
    second.Data().StartPoseId = 12;
    Character& hero = scene.AddCharacter(first.Build());
    OrvoAnimator& a = *hero.animator;
    // The list becomes first, null, second, so id 1 is in range but empty and id 2 is the usable
    // target.
    a.m_animData.push_back(nullptr);
    a.m_animData.push_back(second.Build());
    a.Initialize();

    engine::LogCapture log;
    a.SwapAnimData(1, 0);
    // A null entry logs and leaves the current database in place, while an id outside the list is
    // simply ignored.
    EXPECT_TRUE(log.Has("Attempting to switch to null animation data. Aborted operation"));
    EXPECT_EQ(a.m_currentAnimDataId, 0);
    a.SwapAnimData(5, 0);  // outside the list: nothing
    EXPECT_EQ(a.m_currentAnimDataId, 0);

    a.SwapAnimData(2, -1);  // the database's own start pose
    EXPECT_EQ(a.m_currentAnimDataId, 2);
    EXPECT_EQ(a.CurrentAnimData(), a.m_animData[2].get());
    EXPECT_EQ(a.m_chosenPose.PoseId, 12);
    EXPECT_EQ(a.m_curInterpolatedPose.PoseId, 12);
    // These follow the new database's times -0.5, 0.5 and 1.0: three goal points, a horizon of 1.0
    // and the first future point at index 1.
    EXPECT_EQ(a.m_desiredGoal.size(), 3u);
    EXPECT_EQ(hero.generator->TimeHorizon(), 1.0f);
    EXPECT_FLOAT_EQ(a.m_timeSinceMotionUpdate, 0.1f);
    EXPECT_EQ(a.m_startFutureTrajIndex, 1);
    // A pose id means something only within its own database: 12 does not exist in the first one.
    // The playing channel must therefore carry the new database id as well.
    EXPECT_EQ(a.AnimationStates()[static_cast<std::size_t>(a.m_primaryBlendChannel)].AnimDataId, 2);

    // The first database has poses 0 to 10, so 99 is brought down to 10.
    a.SwapAnimData(0, 99);  // start pose clamped into the database
    EXPECT_EQ(a.m_chosenPose.PoseId, 10);
}

TEST(MatchingCycle, QueuedSwapWaitsForTheEventToEnd)
{
    AnimatorScene scene;
    DatabaseBuilder first;
    first.AddClip(1.0f, true);
    DatabaseBuilder second;
    second.AddClip(1.0f, true);
    Character& hero = scene.AddCharacter(first.Build());
    OrvoAnimator& a = *hero.animator;
    a.m_animData.push_back(second.Build());
    a.Initialize();

    a.StateMachine().GoToState(static_cast<std::uint32_t>(EOrvoStates::Event), true);
    // During the event only the id is recorded; the current database stays at 0 until the state
    // changes.
    a.QueueAnimDataSwap(1, -1);
    EXPECT_EQ(a.m_currentAnimDataId, 0);
    EXPECT_EQ(a.m_queueAnimDataSwapId, 1);
    // Entering Matching carries out the waiting swap and sets the queue id back to -1, so it does
    // not run a second time.
    a.StateMachine().GoToState(static_cast<std::uint32_t>(EOrvoStates::Matching), true);
    EXPECT_EQ(a.m_currentAnimDataId, 1);
    EXPECT_EQ(a.m_queueAnimDataSwapId, -1);

    // Outside an event the swap is at once, and the queue is recorded anyway.
    a.QueueAnimDataSwap(0, -1);
    EXPECT_EQ(a.m_currentAnimDataId, 0);
    EXPECT_EQ(a.m_queueAnimDataSwapId, 0);
    // Needed after an immediate swap too, since the id recorded by that call stays in the queue
    // until it is cancelled or carried out.
    a.CancelAnimDataSwapQueue();
    EXPECT_EQ(a.m_queueAnimDataSwapId, -1);
}

TEST(MatchingCycle, StateEntriesAndExits)
{
    AnimatorScene scene;
    DatabaseBuilder builder;
    builder.AddClip(1.0f, true);
    Character& hero = scene.AddCharacter(builder.Build());
    OrvoAnimator& a = *hero.animator;
    // Chosen before the event starts, because entering the event is what pauses the generator in
    // this mode.
    a.SetPostEventTrajectoryMode(EPostEventTrajectoryMode::Pause);
    a.Initialize();
    // This and the next two values differ from the neutral 1, 0 and 1, so that the reset on
    // entering the event can be seen.
    a.SetLongErrorWarpScale(3.0f);
    a.SetLatErrorWarpAngle(20.0f);
    a.m_playbackSpeed = 2.0f;
    a.StateMachine().GoToState(static_cast<std::uint32_t>(EOrvoStates::Event), true);
    EXPECT_FLOAT_EQ(a.LongErrorWarpScale(), 1.0f);
    EXPECT_FLOAT_EQ(a.LatErrorWarpAngle(), 0.0f);
    EXPECT_FLOAT_EQ(a.m_playbackSpeed, 1.0f);
    EXPECT_TRUE(hero.generator->IsPaused());
    // The update timer is left at a full interval, not at zero.
    EXPECT_FLOAT_EQ(a.m_timeSinceMotionUpdate, a.m_updateInterval);
    // Idle resets the desired speed on entry, so the value has to be set after the event has begun
    // and before the change to Idle.
    a.SetDesiredPlaybackSpeed(0.3f);
    a.StateMachine().GoToState(static_cast<std::uint32_t>(EOrvoStates::Idle), true);
    EXPECT_FLOAT_EQ(a.DesiredPlaybackSpeed(), 1.0f);
    EXPECT_TRUE(a.IsIdle());
    a.StateMachine().GoToState(static_cast<std::uint32_t>(EOrvoStates::Matching), true);
    // Both timers land just past the interval but by different amounts, and the tolerance of 1e-7
    // is tight enough to tell 0.00001 from 0.0001.
    EXPECT_NEAR(a.m_timeSinceMotionChosen, a.m_updateInterval + 0.00001f, 1e-7f);
    EXPECT_NEAR(a.m_timeSinceMotionUpdate, a.m_updateInterval + 0.0001f, 1e-7f);
}

}  // namespace
}  // namespace Orvo
