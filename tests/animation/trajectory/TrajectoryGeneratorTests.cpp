// The trajectory generator base: set-up figures, the past record, goal assembly, goal
// injection, pausing and the goal operations.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/trajectory/Goal.h"
#include "animation/trajectory/OrvoConstantVelocityTrajectoryGenerator.h"
#include "engine/core/Log.h"
#include "engine/core/Quat.h"
#include "engine/jobs/JobSystem.h"
#include "engine/scene/World.h"

namespace Orvo
{
namespace
{

using engine::Vec3;

// A generator alone on a node, driven by hand on a manual clock.
struct GeneratorFixture : ::testing::Test
{
    engine::JobSystem jobs{engine::JobBackend::Inline};
    engine::ScopedJobSystem scope{jobs};
    engine::World world;
    engine::Node* node = nullptr;
    OrvoConstantVelocityTrajectoryGenerator* generator = nullptr;
    std::vector<float> times{-0.5f, -0.25f, 0.25f, 0.5f, 0.75f, 1.0f};

    void SetUp() override
    {
        node = &world.CreateNode("Walker");
        generator = &node->AddComponent<OrvoConstantVelocityTrajectoryGenerator>();
    }
    // Advances game time and runs the generator's per-update step once.
    void Advance(float a_seconds) { world.Step(a_seconds); }
};

TEST_F(GeneratorFixture, SetUpFigures)
{
    struct Case
    {
        std::vector<float> times;
        float horizon;
        float step;
        int samples;
        float maxRecord;
    };
    const Case cases[] = {
        {{-0.5f, -0.25f, 0.25f, 0.5f, 0.75f, 1.0f}, 1.0f, 0.05f, 20, 0.5f},
        {{-1.0f, 1.0f, 2.0f}, 2.0f, 0.1f, 40, 1.0f},  // 40 samples, but a time step of 0.1 s
        {{0.5f, 1.0f}, 1.0f, 0.05f, 20, 1.0f},        // no past: the record time is kept
    };
    for (const Case& c : cases)
    {
        generator->SetGoalRequirements(&c.times);
        EXPECT_FLOAT_EQ(generator->TimeHorizon(), c.horizon);
        EXPECT_NEAR(generator->TimeStep(), c.step, 1e-6f);
        EXPECT_EQ(generator->TrajectoryIterations(), c.samples);
        EXPECT_FLOAT_EQ(generator->MaxRecordTime(), c.maxRecord);
        EXPECT_NEAR(generator->RecordingFrequency(), 0.033333335f, 1e-9f);
        EXPECT_EQ(generator->GetCurrentGoal().size(), c.times.size());
        EXPECT_EQ(generator->RecordedPastTimes().size(), 1u);
    }
}

TEST_F(GeneratorFixture, NullOrEmptyTimesAreLoggedAndChangeNothing)
{
    engine::LogCapture log;
    generator->SetGoalRequirements(nullptr);
    const std::vector<float> empty;
    generator->SetGoalRequirements(&empty);
    EXPECT_EQ(
        log.Texts(engine::LogLevel::Error),
        (std::vector<std::string>{
            "Orvo Error: Attempting to set goal requirements on IOrvoTrajectory with null prediction times.",
            "Orvo Error: Attempting to set goal requirements on IOrvoTrajectory with no prediction times "
            "set."}));
    EXPECT_FALSE(generator->IsSetUp());
    EXPECT_TRUE(generator->GetCurrentGoal().empty());
    // Updating before set-up touches nothing.
    Advance(0.1f);
    EXPECT_TRUE(generator->RecordedPastTimes().empty());
}

TEST_F(GeneratorFixture, FutureGoalPointsReadTheRoundedSample)
{
    generator->SetGoalRequirements(&times);
    generator->SetVelocity(Vec3(0, 0, 2));
    Advance(0.01f);
    const std::span<const TrajectoryPoint> goal = generator->GetCurrentGoal();
    // Sample j is (j + 1) / 20 s ahead: 0.25 s reads sample 4, 1.0 s reads sample 19.
    EXPECT_NEAR(goal[2].Position.z, 2.0f * 5.0f / 20.0f, 1e-5f);
    EXPECT_NEAR(goal[5].Position.z, 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(goal[5].FacingAngle, 0.0f);
    // The same array, assembled once per update.
    EXPECT_EQ(generator->GetCurrentGoal().data(), goal.data());

    const std::vector<float> tiny{-0.5f, 0.01f, 1.0f};
    generator->SetGoalRequirements(&tiny);
    Advance(0.01f);
    EXPECT_NEAR(generator->GetCurrentGoal()[1].Position.z, 0.1f, 1e-5f);  // index -1 reads sample 0
    EXPECT_NEAR(generator->ExtractMotion(1.0f).Position.z, 2.0f, 1e-5f);  // the last sample
    EXPECT_NEAR(generator->ExtractMotion(5.0f).Position.z, 2.0f, 1e-5f);  // clamped to the horizon
}

TEST_F(GeneratorFixture, FutureGoalOffsetGrowsWithTimeAndLeavesThePredictionAlone)
{
    generator->SetGoalRequirements(&times);
    generator->SetVelocity(Vec3(0, 0, 2));
    node->SetPosition(Vec3(1, 0, 0));
    Advance(0.04f);
    node->SetPosition(Vec3(1.08f, 0, 0));
    Advance(0.04f);
    const std::vector<TrajectoryPoint> plain(generator->GetCurrentGoal().begin(), generator->GetCurrentGoal().end());
    const float plainAhead = generator->ExtractMotion(0.5f).Position.z;

    // Set after this update's goal was assembled: the next read already carries it.
    generator->SetFutureGoalOffset(Vec3(0.4f, 0, -0.2f));
    const std::span<const TrajectoryPoint> goal = generator->GetCurrentGoal();
    for (std::size_t i = 0; i < times.size(); ++i)
    {
        const float share = times[i] > 0.0f ? times[i] / 1.0f : 0.0f;  // the horizon is 1 s
        EXPECT_NEAR(goal[i].Position.x, plain[i].Position.x + 0.4f * share, 1e-5f) << "point " << i;
        EXPECT_NEAR(goal[i].Position.z, plain[i].Position.z - 0.2f * share, 1e-5f) << "point " << i;
        EXPECT_FLOAT_EQ(goal[i].FacingAngle, plain[i].FacingAngle) << "point " << i;
    }
    EXPECT_FLOAT_EQ(generator->ExtractMotion(0.5f).Position.z, plainAhead);

    // It stays through further updates, and the prediction under it does not take it in.
    Advance(0.04f);
    Advance(0.04f);
    EXPECT_NEAR(generator->GetCurrentGoal()[5].Position.x, 0.4f, 1e-5f);
    EXPECT_NEAR(generator->GetCurrentGoal()[5].Position.z, plain[5].Position.z - 0.2f, 1e-4f);
    generator->SetFutureGoalOffset(Vec3::Zero());
    EXPECT_NEAR(generator->GetCurrentGoal()[5].Position.x, 0.0f, 1e-6f);
}

TEST_F(GeneratorFixture, PastRecordAndPastGoalPoints)
{
    generator->SetGoalRequirements(&times);
    // Right after set-up one record: the past points are all zero.
    node->SetPosition(Vec3(1, 0, 0));
    Advance(0.04f);
    EXPECT_EQ(generator->RecordedPastTimes().size(), 2u);
    std::span<const TrajectoryPoint> goal = generator->GetCurrentGoal();
    // Two records that do not reach back 0.5 s: the second-newest is used unchanged.
    EXPECT_NEAR(goal[0].Position.x, -1.0f, 1e-5f);
    EXPECT_NEAR(goal[1].Position.x, -1.0f, 1e-5f);

    // Walk at 1 m/s along x for a while: the record reaches back and is trimmed one per record.
    for (int i = 0; i < 60; ++i)
    {
        node->SetPosition(node->Position() + Vec3(0.04f, 0, 0));
        Advance(0.04f);
    }
    const std::span<const double> recorded = generator->RecordedPastTimes();
    EXPECT_LE(recorded.front() - recorded.back(), 0.5 + 0.0333334 + 0.04 + 1e-6);
    EXPECT_GE(recorded.front() - recorded.back(), 0.5 - 0.04);
    goal = generator->GetCurrentGoal();
    EXPECT_NEAR(goal[0].Position.x, -0.5f, 0.02f);
    EXPECT_NEAR(goal[1].Position.x, -0.25f, 0.02f);
}

// The authored flattening switch, set as a scene file would before the first update.
class FlatGenerator : public OrvoConstantVelocityTrajectoryGenerator
{
public:
    FlatGenerator() { p_flattenTrajectory = true; }
};

TEST_F(GeneratorFixture, FlattenedGoalsHaveNoHeight)
{
    FlatGenerator& flat = world.CreateNode("Flat").AddComponent<FlatGenerator>();
    flat.SetGoalRequirements(&times);
    flat.SetVelocity(Vec3(0, 1, 1));
    flat.GetNode().SetPosition(Vec3(0, -2, 0));
    Advance(0.05f);
    flat.GetNode().SetPosition(Vec3(0, 3, 0));
    Advance(0.05f);
    for (const TrajectoryPoint& point : flat.GetCurrentGoal())
    {
        EXPECT_FLOAT_EQ(point.Position.y, 0.0f);
    }
    // Without the flag the heights are kept.
    generator->SetGoalRequirements(&times);
    generator->SetVelocity(Vec3(0, 1, 1));
    Advance(0.05f);
    EXPECT_GT(generator->GetCurrentGoal()[5].Position.y, 0.5f);
}

TEST_F(GeneratorFixture, PauseStopsRecordingAndCountsOnce)
{
    generator->SetGoalRequirements(&times);
    const int count = OrvoTrajectoryGeneratorBase::GeneratorCount();
    generator->Pause();
    generator->Pause();
    EXPECT_EQ(OrvoTrajectoryGeneratorBase::GeneratorCount(), count - 1);
    const std::size_t records = generator->RecordedPastTimes().size();
    Advance(0.1f);
    EXPECT_EQ(generator->RecordedPastTimes().size(), records);
    generator->UnPause();
    generator->UnPause();
    EXPECT_EQ(OrvoTrajectoryGeneratorBase::GeneratorCount(), count);
    // Disabling resets the motion and leaves the count as enabling finds it.
    generator->SetEnabled(false);
    EXPECT_EQ(OrvoTrajectoryGeneratorBase::GeneratorCount(), count - 1);
    generator->SetEnabled(true);
    EXPECT_EQ(OrvoTrajectoryGeneratorBase::GeneratorCount(), count);
}

TEST_F(GeneratorFixture, ResetMotion)
{
    generator->SetGoalRequirements(&times);
    generator->SetVelocity(Vec3(1, 0, 0));
    for (int i = 0; i < 5; ++i)
    {
        node->SetPosition(node->Position() + Vec3(0.1f, 0, 0));
        Advance(0.05f);
    }
    generator->ResetMotion(30.0f);
    for (const Vec3& position : generator->RecordedPastPositions())
    {
        EXPECT_EQ(position, node->Position());
    }
    for (const float facing : generator->RecordedPastFacingAngles())
    {
        EXPECT_FLOAT_EQ(facing, 30.0f);
    }
    const OrvoTrajectoryGeneratorBase::MotionSample sample = generator->ExtractMotion(0.5f);
    EXPECT_EQ(sample.Position, Vec3::Zero());
    EXPECT_FLOAT_EQ(sample.FacingAngle, 30.0f);
}

TEST_F(GeneratorFixture, SetGoalOverwritesRecordAndPrediction)
{
    generator->SetGoalRequirements(&times);
    for (int i = 0; i < 30; ++i)
    {
        Advance(0.04f);
    }
    node->SetRotation(engine::Quat::FromYaw(90.0f));
    // A straight line ahead of the character at 2 m/s, given in its own frame.
    std::vector<TrajectoryPoint> goal;
    for (const float t : times)
    {
        goal.emplace_back(Vec3(0, 0, 2.0f * t), 0.0f);
    }
    generator->SetGoal(goal);
    // The character faces +x: the prediction runs along world +x. ExtractMotion(0.5) reads
    // sample 9, which stands for 0.5 s ahead, as the goal assembly reads it; between samples and
    // before the first one it interpolates (from the character itself).
    const OrvoTrajectoryGeneratorBase::MotionSample ahead = generator->ExtractMotion(0.5f);
    EXPECT_NEAR(ahead.Position.x, 1.0f, 1e-4f);
    EXPECT_NEAR(generator->ExtractMotion(0.325f).Position.x, 0.65f, 1e-4f);
    EXPECT_NEAR(generator->ExtractMotion(0.02f).Position.x, 0.04f, 1e-4f);
    EXPECT_NEAR(ahead.Position.z, 0.0f, 1e-4f);
    EXPECT_NEAR(ahead.FacingAngle, 90.0f, 1e-3f);
    const std::span<const TrajectoryPoint> assembled = generator->GetCurrentGoal();
    EXPECT_NEAR(assembled[0].Position.x, -1.0f, 0.1f);  // 0.5 s back at 2 m/s
    EXPECT_NEAR(assembled[5].Position.x, 2.0f, 1e-4f);

    // A goal with too few points changes nothing; a pose of the wrong length is ignored.
    generator->SetGoal(std::span<const TrajectoryPoint>(goal.data(), 1));
    PoseData pose;
    pose.Trajectory.resize(3);
    generator->CopyGoalFromPose(pose);
    EXPECT_NEAR(generator->ExtractMotion(0.5f).Position.x, 1.0f, 1e-4f);
}

TEST(Goal, Operations)
{
    const Vec3 rotated = Goal::RotateVector(Vec3(1, 5, 0), 90.0f);
    EXPECT_NEAR(rotated.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(rotated.y, 0.0f);
    EXPECT_NEAR(rotated.z, 1.0f, 1e-6f);

    engine::World world;
    engine::Node& node = world.CreateNode("Root");
    node.SetRotation(engine::Quat::FromYaw(90.0f));
    node.SetLocalScale(Vec3(2, 2, 2));
    std::vector<TrajectoryPoint> points = {TrajectoryPoint(Vec3(4, 0, 0), 10.0f),
                                           TrajectoryPoint(Vec3(4, 0, 0), 10.0f)};
    Goal::SetRelativeTo(points, node, 1);
    EXPECT_EQ(points[0], TrajectoryPoint(Vec3(4, 0, 0), 10.0f));  // before the start index
    EXPECT_NEAR(points[1].Position.z, 2.0f, 1e-5f);               // rotation and scale undone
    EXPECT_NEAR(points[1].FacingAngle, -80.0f, 1e-4f);            // not wrapped

    std::vector<TrajectoryPoint> target(2);
    const std::vector<TrajectoryPoint> from = {TrajectoryPoint(Vec3(0, 0, 0), 350.0f), TrajectoryPoint()};
    const std::vector<TrajectoryPoint> to = {TrajectoryPoint(Vec3(2, 0, 0), 10.0f),
                                             TrajectoryPoint(Vec3(1, 1, 1), 90)};
    Goal::LerpGoal(target, from, to, 0.5f);
    EXPECT_EQ(target[0].Position, Vec3(1, 0, 0));
    EXPECT_FLOAT_EQ(target[0].FacingAngle, 360.0f);  // the short way, unwrapped
    Goal::LerpGoal(target, from, to, 3.0f);
    EXPECT_EQ(target[1].Position, Vec3(1, 1, 1));
    std::vector<TrajectoryPoint> none;
    Goal::LerpGoal(none, from, to, 0.5f);  // an empty target is left alone
}

}  // namespace
}  // namespace Orvo
