// The heading correction towards the desired trajectory, and its settings.

#include <gtest/gtest.h>

#include <cmath>

#include "animation/core/OrvoAnimator.h"
#include "engine/core/Mathf.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "tests/animation/rootmotion/RootMotionFixture.h"

namespace
{
using engine::Quat;
using engine::Vec3;
using Orvo::EAngularErrorWarp;
using Orvo::EAngularErrorWarpMethod;
using rootmotiontest::YawOf;

// The furthest goal point and pose trajectory point are what the correction compares; the
// animator is never initialised (the computation reads only these and its settings).
class AngularWarpTest : public ::testing::Test
{
protected:
    // Both trajectories get three default points, so back() is valid on each and the tests
    // overwrite just that last one. GoogleTest builds a new fixture for each test, so settings
    // changed in one test do not reach the next.
    AngularWarpTest() : animator(world.CreateNode("Hero").AddComponent<Orvo::OrvoAnimator>())
    {
        animator.m_desiredGoal.assign(3, Orvo::TrajectoryPoint());
        animator.m_curInterpolatedPose.Trajectory.assign(3, Orvo::TrajectoryPoint());
    }
    // Needs a non-empty goal, since back() on an empty vector is undefined; a test that clears
    // m_desiredGoal must not call this afterwards.
    void SetGoal(const Vec3& a_position, float a_facing = 0.0f)
    {
        animator.m_desiredGoal.back() = Orvo::TrajectoryPoint(a_position, a_facing);
    }

    // Must stay declared before animator: members initialise in declaration order, and the
    // constructor creates the node behind that reference in this world.
    engine::World world;
    Orvo::OrvoAnimator& animator;
};

// Takes degrees and returns a point 3 units out in that direction, so a yaw can be stored as a
// trajectory position.
Vec3 Heading(float a_yaw)
{
    return engine::DirectionFromYaw(a_yaw) * 3.0f;
}

TEST_F(AngularWarpTest, CorrectionByErrorAndMethod)
{
    // One row per situation. The expected step is rate times playback speed times the time step,
    // capped at the error: 45 * 1 * 0.02 gives 0.9 degrees, and 45 * 2 * 0.02 gives 1.8.
    struct Case
    {
        const char* name;
        EAngularErrorWarpMethod method;
        Vec3 goal;
        float goalFacing;
        // Matters for TrajectoryHeading, where a goal at 10 against a pose at 40 gives an error of
        // -30. The TrajectoryFacing row sets it to 40 too, yet expects the goal facing of 20 as
        // the error.
        Vec3 poseHeading;   // the current pose's furthest trajectory point
        // Subtracted from the goal's yaw before the error is judged: 30 - 29 leaves 1, still more
        // than the 0.9 step. A turn of 350 wraps to -10, so a goal at 0 leaves an error of +10 and
        // not -350.
        float animatedYaw;  // the pass's own turn
        float playbackSpeed;
        EAngularErrorWarp type;
        float step;   // the correction, degrees
        // Signed like the step, and expected in full even where the step is 0, as in the 75 degree
        // row and the Off row.
        float error;  // LatErrorWarpAngle afterwards
    };
    const Case cases[] = {
        {"30 degrees at 45/s over 0.02 s",
         EAngularErrorWarpMethod::CurrentHeading,
         Heading(30),
         0,
         {},
         0,
         1,
         EAngularErrorWarp::On,
         0.9f,
         30},
        {"to the left",
         EAngularErrorWarpMethod::CurrentHeading,
         Heading(-30),
         0,
         {},
         0,
         1,
         EAngularErrorWarp::On,
         -0.9f,
         -30},
        {"0.6 degrees at once",
         EAngularErrorWarpMethod::CurrentHeading,
         Heading(0.6f),
         0,
         {},
         0,
         1,
         EAngularErrorWarp::On,
         0.6f,
         0.6f},
        {"the animation's own turn counts",
         EAngularErrorWarpMethod::CurrentHeading,
         Heading(30),
         0,
         {},
         29.0f,
         1,
         EAngularErrorWarp::On,
         0.9f,
         1.0f},
        {"350 degrees of turn is -10",
         EAngularErrorWarpMethod::CurrentHeading,
         Heading(0),
         0,
         {},
         350,
         1,
         EAngularErrorWarp::On,
         0.9f,
         10},
        {"playback speed scales the rate",
         EAngularErrorWarpMethod::CurrentHeading,
         Heading(30),
         0,
         {},
         0,
         2,
         EAngularErrorWarp::On,
         1.8f,
         30},
        {"60 degrees is left to the animation",
         EAngularErrorWarpMethod::CurrentHeading,
         Heading(75),
         0,
         {},
         0,
         1,
         EAngularErrorWarp::On,
         0,
         75},
        {"trajectory heading compares with the pose", EAngularErrorWarpMethod::TrajectoryHeading, Heading(10),
         0, Heading(40), 0, 1, EAngularErrorWarp::On, -0.9f, -30},
        {"trajectory facing ignores the goal position", EAngularErrorWarpMethod::TrajectoryFacing,
         Heading(-50), 20, Heading(40), 0, 1, EAngularErrorWarp::On, 0.9f, 20},
        {"external still computes",
         EAngularErrorWarpMethod::CurrentHeading,
         Heading(30),
         0,
         {},
         0,
         1,
         EAngularErrorWarp::External,
         0.9f,
         30},
        {"off measures but does not turn",
         EAngularErrorWarpMethod::CurrentHeading,
         Heading(30),
         0,
         {},
         0,
         1,
         EAngularErrorWarp::Off,
         0,
         30},
    };
    // The rows share one animator, so each pass writes all the inputs that the table varies; a
    // column added without an assignment here would carry over between rows.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        animator.m_angularWarpMethod = c.method;
        animator.m_angularWarpType = c.type;
        animator.m_playbackSpeed = c.playbackSpeed;
        SetGoal(c.goal, c.goalFacing);
        animator.m_curInterpolatedPose.Trajectory.back().Position = c.poseHeading;
        const Quat correction =
            animator.ApplyTrajectoryErrorAngularWarping(Quat::FromYaw(c.animatedYaw), 0.02f);
        EXPECT_NEAR(YawOf(correction), c.step, 1e-3f);
        // A pure turn about world up.
        EXPECT_NEAR(engine::Angle(correction.Up(), Vec3::Up()), 0.0f, 1e-3f);
        EXPECT_NEAR(animator.LatErrorWarpAngle(), c.error, 2e-3f);
    }
}

// Errors of exactly either threshold are left alone, yet reported.
TEST_F(AngularWarpTest, BothAngleThresholdsAreExclusive)
{
    // The goal goes through a direction vector and back to an angle, so the result may not be
    // exactly 20. The measured value is therefore kept and used as the threshold below, which
    // makes the equality exact.
    SetGoal(Heading(20));
    animator.ApplyTrajectoryErrorAngularWarping(Quat::Identity(), 0.02f);
    const float error = animator.LatErrorWarpAngle();
    ASSERT_NEAR(error, 20.0f, 1e-3f);

    // The nearest representable floats on either side of the error, so the rows differ from
    // equality by the smallest possible amount.
    const float below = std::nextafter(error, 0.0f);
    const float above = std::nextafter(error, 100.0f);
    struct Case
    {
        float minAngle, maxAngle;
        bool corrects;
    };
    // In order: maximum equal to the error, no correction; maximum one float above it, correction;
    // minimum equal to it, no correction; minimum one float below it, correction.
    const Case cases[] = {
        {0.5f, error, false}, {0.5f, above, true}, {error, 60.0f, false}, {below, 60.0f, true}};
    for (const Case& c : cases)
    {
        animator.m_angularErrorWarpMinAngleThreshold = c.minAngle;
        animator.m_angularErrorWarpAngleThreshold = c.maxAngle;
        // Clears the value left by the previous call, so the check after the correction shows that
        // this call stored the error, whether or not it turned anything.
        animator.SetLatErrorWarpAngle(0.0f);
        const Quat correction = animator.ApplyTrajectoryErrorAngularWarping(Quat::Identity(), 0.02f);
        // Half a degree separates the two outcomes: a refused correction has a yaw of 0, while an
        // accepted one is 0.9 at the rate used in the table above.
        EXPECT_EQ(std::fabs(YawOf(correction)) > 0.5f, c.corrects) << c.minAngle << " " << c.maxAngle;
        EXPECT_EQ(animator.LatErrorWarpAngle(), error);
    }
}

TEST_F(AngularWarpTest, NoGoalNoCorrection)
{
    // With no goal there is nothing to compare, so the result is exactly identity despite the 10
    // degree turn passed in, and the earlier error of 4 stays as it was instead of being reset to
    // 0.
    animator.m_desiredGoal.clear();
    animator.SetLatErrorWarpAngle(4.0f);
    EXPECT_EQ(animator.ApplyTrajectoryErrorAngularWarping(Quat::FromYaw(10.0f), 0.02f), Quat::Identity());
    EXPECT_EQ(animator.LatErrorWarpAngle(), 4.0f);
}

TEST_F(AngularWarpTest, SettingsAreClampedAndOffKeepsThem)
{
    // The rate of -5 and the NaN angle threshold both end as 0, while 0.25 is kept. NaN compares
    // false with everything, so a clamp with its operands swapped could let it through. The
    // minimum angle is not a parameter here and keeps its 0.5.
    animator.SetAngularErrorWarping(EAngularErrorWarp::External, EAngularErrorWarpMethod::TrajectoryFacing,
                                    -5.0f, 0.25f, std::nanf(""));
    EXPECT_EQ(animator.AngularErrorWarpType(), EAngularErrorWarp::External);
    EXPECT_EQ(animator.AngularErrorWarpMethod(), EAngularErrorWarpMethod::TrajectoryFacing);
    EXPECT_EQ(animator.m_angularErrorWarpRate, 0.0f);
    EXPECT_EQ(animator.m_angularErrorWarpThreshold, 0.25f);
    EXPECT_EQ(animator.m_angularErrorWarpAngleThreshold, 0.0f);
    EXPECT_EQ(animator.m_angularErrorWarpMinAngleThreshold, 0.5f);

    // Switching to Off changes the type alone: the method, 90 and 3 passed with it are dropped,
    // and the values from the first call remain.
    animator.SetAngularErrorWarping(EAngularErrorWarp::Off, EAngularErrorWarpMethod::CurrentHeading, 90.0f,
                                    3.0f, 10.0f);
    EXPECT_EQ(animator.AngularErrorWarpType(), EAngularErrorWarp::Off);
    EXPECT_EQ(animator.AngularErrorWarpMethod(), EAngularErrorWarpMethod::TrajectoryFacing);
    EXPECT_EQ(animator.m_angularErrorWarpRate, 0.0f);
    EXPECT_EQ(animator.m_angularErrorWarpThreshold, 0.25f);
}

TEST_F(AngularWarpTest, SpeedWarpingFollowsTheScaleWithinLimits)
{
    struct Case
    {
        float scale;
        // Lowest speed in x, highest in y. The scale is clamped between them: 1.5 becomes 1.2, 0.2
        // becomes 0.5, and 0.8 passes unchanged.
        engine::Vec2 limits;
        float desired;
    };
    const Case cases[] = {
        {1.5f, {0.5f, 1.2f}, 1.2f},
        {0.8f, {0.5f, 1.2f}, 0.8f},
        {0.2f, {0.5f, 1.2f}, 0.5f},
        {1.0f, {0.0f, 0.0f}, 0.0f},  // the default limits ask for a standstill
    };
    for (const Case& c : cases)
    {
        animator.SetLongitudinalErrorWarping(Orvo::ELongitudinalErrorWarp::Speed, c.limits);
        animator.SetLongErrorWarpScale(c.scale);
        // Reset for each row because the call below overwrites this same value; otherwise the
        // previous row's result would still be in it.
        animator.SetDesiredPlaybackSpeed(1.0f);
        animator.ApplyTrajectoryErrorLongWarping();
        EXPECT_FLOAT_EQ(animator.DesiredPlaybackSpeed(), c.desired) << c.scale;
    }
    animator.SetLongitudinalErrorWarping(Orvo::ELongitudinalErrorWarp::None, {0.5f, 1.2f});
    animator.SetDesiredPlaybackSpeed(1.0f);
    animator.ApplyTrajectoryErrorLongWarping();
    EXPECT_FLOAT_EQ(animator.DesiredPlaybackSpeed(), 1.0f);
}

}  // namespace
