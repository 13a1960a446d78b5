// How the animator delivers each pass's root motion, by mode, with warping and stride scaling.

#include <gtest/gtest.h>

#include "animation/core/EOrvoStates.h"
#include "animation/core/OrvoAnimator.h"
#include "animation/rootmotion/OrvoRootMotionApplicator.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/scene/Node.h"
#include "tests/animation/rootmotion/RootMotionFixture.h"

namespace
{
using engine::Quat;
using engine::Vec3;
using Orvo::EOrvoRootMotion;
using rootmotiontest::CharacterOptions;
using rootmotiontest::Pass;
using rootmotiontest::RecordingApplicator;
using rootmotiontest::RootMotionScene;
using rootmotiontest::YawOf;

constexpr float k_dt = 0.02f;
// Off the origin, so a root that was set to the delta instead of moved by it would show. Tests
// that compare against it also rely on the set-up frame leaving the character in place.
const Vec3 k_start{1.0f, 0.0f, 2.0f};

// Compares axis by axis, for positions that went through scaling or a state change and may differ
// in the last bits. Where a value has to arrive untouched the tests use exact equality instead.
void ExpectVec(const Vec3& a_actual, const Vec3& a_expected, float a_tolerance = 1e-5f)
{
    EXPECT_NEAR(a_actual.x, a_expected.x, a_tolerance);
    EXPECT_NEAR(a_actual.y, a_expected.y, a_tolerance);
    EXPECT_NEAR(a_actual.z, a_expected.z, a_tolerance);
}

// Points the desired goal 30 degrees to the right of the character (character-local goal).
void WantThirtyDegreesRight(Orvo::OrvoAnimator& a_animator)
{
    // Every point gets the same direction and facing, so the heading error does not depend on
    // which point is looked at. What remains is 30 degrees less the pass's own turn.
    for (Orvo::TrajectoryPoint& point : a_animator.m_desiredGoal)
    {
        point = Orvo::TrajectoryPoint(engine::DirectionFromYaw(30.0f) * 2.0f, 30.0f);
    }
    // A DisableWarp_TrajLat tag left by the set-up frame would suppress the correction. A test
    // that wants a tag has to set it after this call.
    a_animator.m_curInterpolatedPose.GenericTags = Orvo::EGenericTags::None;
}

// Each test gets a fresh scene and hands passes straight to DeliverRootMotion, so what moves the
// character is the pass written in the test and not one sampled from the clips.
class DeliveryTest : public ::testing::Test
{
protected:
    // Call it once per test: a second call would repoint scene.character at the new character. The
    // check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    Orvo::OrvoAnimator& Make(const CharacterOptions& a_options)
    {
        Orvo::OrvoAnimator& animator = scene.AddCharacter(a_options, k_start);
        EXPECT_TRUE(animator.IsInitialized());
        // No frame runs around the direct deliveries, so the time step is set by hand. It sizes
        // the heading correction and is what an applicator receives.
        animator.p_currentDeltaTime = k_dt;
        return animator;
    }
    RootMotionScene scene;
};

TEST_F(DeliveryTest, OnMovesTheRootExactly)
{
    Orvo::OrvoAnimator& animator = Make({});
    animator.m_angularWarpType = Orvo::EAngularErrorWarp::Off;
    // The pass starts from the same 10 degrees and turns by 4, so RootRotation is 14. The position
    // delta is expected unrotated, which shows that it is taken in world space.
    scene.character->SetRotation(Quat::FromYaw(10.0f));
    const Orvo::OrvoRootMotionPass pass =
        Pass({0.03f, 0.01f, 0.05f}, 4.0f, {1.5f, 0, 2.5f}, Quat::FromYaw(10.0f));
    animator.DeliverRootMotion(pass);
    EXPECT_EQ(scene.character->Position(), k_start + pass.DeltaPosition);
    EXPECT_NEAR(engine::Angle(scene.character->Rotation(), pass.RootRotation), 0.0f, 1e-3f);
}

TEST_F(DeliveryTest, OnAddsTheHeadingCorrection)
{
    Orvo::OrvoAnimator& animator = Make({});
    WantThirtyDegreesRight(animator);
    // The pass does not turn, so the full 30 degrees remain as error. One pass corrects 0.9 of
    // them, while the reported angle is the error before that correction, 30 and not 29.1.
    animator.DeliverRootMotion(Pass({0, 0, 0.04f}, 0.0f, {0, 0, 2.0f}));
    EXPECT_NEAR(YawOf(scene.character->Rotation()), 0.9f, 1e-3f);
    EXPECT_NEAR(animator.LatErrorWarpAngle(), 30.0f, 1e-3f);
}

// The correction needs the root to move at least the speed threshold (0.5 m/s); a pose tagged
// DisableWarp_TrajLat forbids it. Either way the reported error is cleared.
TEST_F(DeliveryTest, CorrectionNeedsSpeedAndNoDisableTag)
{
    struct Case
    {
        const char* name;
        Vec3 velocity;
        Orvo::EGenericTags tags;
        float yaw;
        float error;
    };
    // The first two rows pin the threshold as inclusive: nextafter gives the largest float below
    // 0.5, and 0.3 with 0.4 makes a speed of 0.5 across two axes. The tagged row moves at 3 m/s,
    // so only the tag can stop its correction.
    const Case cases[] = {
        {"just below the speed threshold",
         {0, 0, std::nextafter(0.5f, 0.0f)},
         Orvo::EGenericTags::None,
         0,
         0},
        {"at the speed threshold", {0.3f, 0, 0.4f}, Orvo::EGenericTags::None, 0.9f, 30},
        {"tagged DisableWarp_TrajLat", {0, 0, 3.0f}, Orvo::EGenericTags::DisableWarp_TrajLat, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new scene per row, because a corrected row leaves its character turned.
        RootMotionScene local;
        Orvo::OrvoAnimator& animator = local.AddCharacter({}, k_start);
        animator.p_currentDeltaTime = k_dt;
        WantThirtyDegreesRight(animator);
        animator.m_curInterpolatedPose.GenericTags = c.tags;
        // Starts from a non-zero error, so a reported 0 proves that it was cleared and not merely
        // never written.
        animator.SetLatErrorWarpAngle(7.0f);
        // The delta is zero in every row, so the speed can come only from the pass's velocity.
        animator.DeliverRootMotion(Pass({}, 0.0f, c.velocity));
        EXPECT_NEAR(YawOf(local.character->Rotation()), c.yaw, 1e-3f);
        EXPECT_NEAR(animator.LatErrorWarpAngle(), c.error, 1e-3f);
    }
}

// During an event no heading correction is computed and the reported error stays as it was;
// mode Off moves nothing in any state.
TEST_F(DeliveryTest, EventsAndModeOff)
{
    Orvo::OrvoAnimator& animator = Make({});
    WantThirtyDegreesRight(animator);
    animator.StateMachine().GoToState(static_cast<std::uint32_t>(Orvo::EOrvoStates::Event), true);
    ASSERT_EQ(animator.CurrentStateId(), static_cast<std::uint32_t>(Orvo::EOrvoStates::Event));
    animator.SetLatErrorWarpAngle(7.0f);
    const Orvo::OrvoRootMotionPass pass = Pass({0, 0, 0.05f}, 2.0f, {0, 0, 2.5f});
    // The pass itself is still delivered in full: the yaw ends at 2 degrees, where a correction
    // would have made it 2.9.
    animator.DeliverRootMotion(pass);
    EXPECT_EQ(animator.LatErrorWarpAngle(), 7.0f);
    ExpectVec(scene.character->Position(), k_start + pass.DeltaPosition);
    EXPECT_NEAR(YawOf(scene.character->Rotation()), 2.0f, 1e-3f);

    animator.SetRootMotion(EOrvoRootMotion::Off);
    // Taken after the event pass has moved the character, so the comparison covers only the two
    // Off deliveries, one in Event and one in Matching.
    const Vec3 before = scene.character->Position();
    const Quat rotation = scene.character->Rotation();
    animator.DeliverRootMotion(pass);
    animator.StateMachine().GoToState(static_cast<std::uint32_t>(Orvo::EOrvoStates::Matching), true);
    animator.DeliverRootMotion(pass);
    EXPECT_EQ(scene.character->Position(), before);
    EXPECT_EQ(scene.character->Rotation(), rotation);
}

TEST_F(DeliveryTest, PausedAnimatorMovesNothing)
{
    Orvo::OrvoAnimator& animator = Make({});
    animator.Pause();
    // Both the motion and the turn are non-zero, so either one leaking through the pause would
    // show.
    animator.DeliverRootMotion(Pass({0, 0, 0.05f}, 5.0f, {0, 0, 2.5f}));
    EXPECT_EQ(scene.character->Position(), k_start);
    EXPECT_EQ(scene.character->Rotation(), Quat::Identity());
}

TEST_F(DeliveryTest, ApplicatorReceivesMotionAndWarp)
{
    Orvo::OrvoAnimator& animator = Make({EOrvoRootMotion::RootMotionApplicator, false, true});
    auto* recorder = scene.character->GetComponent<RecordingApplicator>();
    // The animator has to pick up the component already on the character instead of adding its
    // own.
    ASSERT_EQ(animator.RootMotionApplicator(), recorder);
    recorder->rootMotion.clear();  // the engine's own pass of the set-up frame
    WantThirtyDegreesRight(animator);
    const Orvo::OrvoRootMotionPass pass = Pass({0.01f, 0, 0.05f}, 3.0f, {0, 0, 2.5f});
    animator.DeliverRootMotion(pass);
    ASSERT_EQ(recorder->rootMotion.size(), 1u);
    const RecordingApplicator::Call& call = recorder->rootMotion[0];
    EXPECT_EQ(call.delta, pass.DeltaPosition);
    EXPECT_EQ(call.rotDelta, pass.DeltaRotation);
    EXPECT_EQ(call.warp, Vec3::Zero());
    EXPECT_NEAR(YawOf(call.warpRot), 0.9f, 1e-3f);  // 30 - 3 = 27 degrees of error, 0.9 this pass
    EXPECT_EQ(call.deltaTime, k_dt);
    EXPECT_EQ(scene.character->Position(), k_start);  // the animator itself moved nothing

    // Warping only: the applicator gets the turn and nothing else.
    animator.SetRootMotion(EOrvoRootMotion::RootMotionApplicator_AngularErrorWarpingOnly);
    // The recorder never turned the character, so the error is again 27 degrees and the turn again
    // 0.9. The count of full calls staying at 1 shows that this mode sends no motion.
    animator.DeliverRootMotion(pass);
    EXPECT_EQ(recorder->rootMotion.size(), 1u);
    ASSERT_EQ(recorder->angularOnly.size(), 1u);
    EXPECT_NEAR(YawOf(recorder->angularOnly[0]), 0.9f, 1e-3f);
    EXPECT_EQ(scene.character->Position(), k_start);
}

// An applicator removed later: the applicator mode falls back to moving the root, the
// warping-only mode does nothing.
TEST_F(DeliveryTest, RemovedApplicatorFallsBack)
{
    Orvo::OrvoAnimator& animator = Make({EOrvoRootMotion::RootMotionApplicator, false, true});
    animator.m_angularWarpType = Orvo::EAngularErrorWarp::Off;
    scene.character->GetComponent<RecordingApplicator>()->Destroy();
    // The animator drops its applicator once this frame has run. The start position is read
    // afterwards, so anything the frame did to the root does not count.
    scene.Step(k_dt);
    ASSERT_EQ(animator.RootMotionApplicator(), nullptr);
    const Vec3 start = scene.character->Position();
    const Orvo::OrvoRootMotionPass pass = Pass({0, 0, 0.05f}, 0.0f, {0, 0, 2.5f});
    animator.DeliverRootMotion(pass);
    EXPECT_EQ(scene.character->Position(), start + pass.DeltaPosition);
    animator.SetRootMotion(EOrvoRootMotion::RootMotionApplicator_AngularErrorWarpingOnly);
    animator.DeliverRootMotion(pass);
    // Still one delta from the start: the second pass added nothing.
    EXPECT_EQ(scene.character->Position(), start + pass.DeltaPosition);
}

TEST_F(DeliveryTest, MissingApplicatorIsAddedWithAWarning)
{
    const EOrvoRootMotion modes[] = {EOrvoRootMotion::RootMotionApplicator,
                                     EOrvoRootMotion::RootMotionApplicator_AngularErrorWarpingOnly};
    for (const EOrvoRootMotion mode : modes)
    {
        RootMotionScene local;
        // The capture has to exist before AddCharacter, whose set-up frame initialises the
        // animator and logs the warnings.
        engine::LogCapture log;
        Orvo::OrvoAnimator& animator = local.AddCharacter({mode}, k_start);
        const auto* added = local.character->GetComponent<Orvo::OrvoRootMotionApplicator>();
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(animator.RootMotionApplicator(), added);
        EXPECT_TRUE(
            log.Has("OrvoAnimator: Initialize - Root Motion is set to use a root motion applicator but a "
                    "root motion applicator cannot be found. A basic root motion applicator has been added "
                    "at runtime."));
        // The added applicator found no controller either.
        EXPECT_TRUE(log.Has(Orvo::OrvoRootMotionApplicator::k_noControllerWarning));
        // One warning from the animator and one from the applicator it added; the count catches
        // any further one.
        EXPECT_EQ(log.Count(engine::LogLevel::Warning), 2u);
    }
    // Mode On needs none and adds none.
    RootMotionScene local;
    engine::LogCapture log;
    local.AddCharacter({EOrvoRootMotion::On}, k_start);
    EXPECT_EQ(local.character->GetComponent<Orvo::OrvoRootMotionApplicator>(), nullptr);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
}

// A stride warper scales the positional motion and warp in every mode, never the turn, and gets
// the speed ratio in stride mode; without one, stride mode becomes none.
TEST_F(DeliveryTest, StrideWarper)
{
    CharacterOptions options;
    options.strideWarper = true;
    options.longWarp = Orvo::ELongitudinalErrorWarp::Stride;
    Orvo::OrvoAnimator& animator = Make(options);
    // The warper sits on a child node, so this also checks that the animator looks below its own
    // node.
    auto* warper = scene.World().FindByName("Stride")->GetComponent<rootmotiontest::FixedStrideWarper>();
    ASSERT_EQ(animator.LongitudinalWarper(), warper);
    EXPECT_EQ(animator.LongErrorWarpType(), Orvo::ELongitudinalErrorWarp::Stride);
    animator.m_angularWarpType = Orvo::EAngularErrorWarp::Off;
    // FixedStrideWarper scales by 0.5: (0.2, 0, 0.4) arrives as (0.1, 0, 0.2), while the 6 degree
    // turn arrives whole.
    animator.DeliverRootMotion(Pass({0.2f, 0, 0.4f}, 6.0f, {0, 0, 2}));
    ExpectVec(scene.character->Position(), k_start + Vec3(0.1f, 0, 0.2f));
    EXPECT_NEAR(YawOf(scene.character->Rotation()), 6.0f, 1e-3f);

    animator.SetLongErrorWarpScale(1.25f);
    animator.ApplyTrajectoryErrorLongWarping();
    ASSERT_FALSE(warper->speedScales.empty());
    // Only the latest value is compared, since earlier frames may have recorded scales too.
    EXPECT_EQ(warper->speedScales.back(), 1.25f);

    RootMotionScene without;
    CharacterOptions stride;
    stride.longWarp = Orvo::ELongitudinalErrorWarp::Stride;
    Orvo::OrvoAnimator& plain = without.AddCharacter(stride);
    EXPECT_EQ(plain.LongErrorWarpType(), Orvo::ELongitudinalErrorWarp::None);
    EXPECT_EQ(plain.LongitudinalWarper(), nullptr);
}

}  // namespace
