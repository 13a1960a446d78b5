// The input-driven trajectory generator: desired velocity and facing from the stick, input
// profiles, and the prediction filter.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/core/OrvoAnimator.h"
#include "animation/trajectory/OrvoTrajectoryGenerator.h"
#include "animation/trajectory/TrajectoryGeneratorJob.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInputDevice.h"
#include "engine/jobs/JobSystem.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace
{
using engine::Vec3;
using Orvo::ETrajectoryMoveMode;
using Orvo::OrvoTrajectoryGenerator;

constexpr float k_dt = 0.02f;
const std::vector<float> k_times = {-0.5f, -0.25f, 0.25f, 0.5f, 0.75f, 1.0f};

std::shared_ptr<Orvo::OrvoInputProfile> Profile(std::vector<Orvo::InputRemapSet> a_rows)
{
    auto profile = std::make_shared<Orvo::OrvoInputProfile>();
    profile->m_viableInputs = std::move(a_rows);
    return profile;
}

void ExpectVec(const Vec3& a_actual, const Vec3& a_expected, float a_tolerance = 1e-5f)
{
    EXPECT_NEAR(a_actual.x, a_expected.x, a_tolerance);
    EXPECT_NEAR(a_actual.y, a_expected.y, a_tolerance);
    EXPECT_NEAR(a_actual.z, a_expected.z, a_tolerance);
}

// A character with an (inactive) animator, so the generator has somewhere to write the speed
// ratio, and the generator set up for k_times.
class GeneratorScene
{
public:
    explicit GeneratorScene(engine::JobSystem& a_jobs, bool a_withAnimator = true) : m_scope(a_jobs)
    {
        input.SetDevice(&stick);
        node = &world.CreateNode("Hero");
        if (a_withAnimator)
        {
            animator = &node->AddComponent<Orvo::OrvoAnimator>();
            // Not initialised: it needs a database, and these tests read only its warp fields.
            animator->SetEnabled(false);
        }
        generator = &node->AddComponent<OrvoTrajectoryGenerator>();
        generator->SetGoalRequirements(&k_times);
    }

    void Step(int a_frames = 1)
    {
        for (int i = 0; i < a_frames; ++i)
        {
            world.Step(k_dt);
        }
    }

    engine::ScopedJobSystem m_scope;
    engine::World world;
    engine::Input input{world};
    engine::ScriptedInputDevice stick;
    engine::Node* node = nullptr;
    Orvo::OrvoAnimator* animator = nullptr;
    OrvoTrajectoryGenerator* generator = nullptr;
};

class InputTrajectoryTest : public ::testing::Test
{
protected:
    engine::JobSystem m_jobs{engine::JobBackend::Inline};
};

// ---- desired velocity --------------------------------------------------------------------------

struct VelocityCase
{
    const char* name;
    Vec3 input;
    std::vector<Orvo::InputRemapSet> profile;  // empty: no profile
    Vec3 velocity;
    bool hasInput;
    float posMultiplier;
    float dirMultiplier;
    float longWarpScale;  // the animator's LongErrorWarpScale afterwards (starts at 1)
};

TEST_F(InputTrajectoryTest, DesiredVelocityFromCustomInput)
{
    const float r = 4.0f / std::sqrt(2.0f);
    const Orvo::InputRemapSet band{0.1f, 0.6f, 0.5f, 2.0f, 3.0f};
    const VelocityCase cases[] = {
        {"diagonal is normalised before scaling", {1, 0, 1}, {}, {r, 0, r}, true, 1, 1, 1},
        {"0.03 is no movement input", {0.03f, 0, 0}, {}, {0, 0, 0}, false, 1, 1, 1},
        {"just above the dead zone moves", {0, 0, 0.032f}, {}, {0, 0, 0.128f}, true, 1, 1, 1},
        {"band rescales 0.3 to 0.5", {0, 0, 0.3f}, {band}, {0, 0, 2.0f}, true, 2, 3, 0.6f},
        {"upper bound is exclusive", {0, 0, 0.6f}, {band}, {0, 0, 2.4f}, true, 1, 1, 1},
        {"lower bound is exclusive", {0, 0, 0.1f}, {band}, {0, 0, 0.4f}, true, 1, 1, 1},
        {"first matching row wins",
         {0.3f, 0, 0},
         {band, {0.0f, 1.0f, 1.0f, 5, 5}},
         {2.0f, 0, 0},
         true,
         2,
         3,
         0.6f},
        {"dead band stops without an infinite ratio",
         {0, 0, 0.3f},
         {{0.1f, 0.6f, 0.0f, 2, 3}},
         {0, 0, 0},
         false,
         2,
         3,
         1},
        {"row below zero keeps zero input zero",
         {0, 0, 0},
         {{-1.0f, 0.6f, 0.5f, 2, 3}},
         {0, 0, 0},
         false,
         2,
         3,
         1},
    };
    for (const VelocityCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        GeneratorScene scene(m_jobs);
        scene.generator->m_customInput = true;
        if (!c.profile.empty())
        {
            scene.generator->SetInputProfile(Profile(c.profile));
        }
        scene.generator->SetInputVector(c.input);
        scene.Step();
        ExpectVec(scene.generator->DesiredVelocity(), c.velocity);
        EXPECT_EQ(scene.generator->HasMovementInput(), c.hasInput);
        EXPECT_FLOAT_EQ(scene.generator->PosBiasMultiplier(), c.posMultiplier);
        EXPECT_FLOAT_EQ(scene.generator->DirBiasMultiplier(), c.dirMultiplier);
        EXPECT_NEAR(scene.animator->LongErrorWarpScale(), c.longWarpScale, 1e-6f);
    }
}

TEST_F(InputTrajectoryTest, AxesAreReadByName)
{
    GeneratorScene scene(m_jobs);
    scene.stick.SetAxis(1, "Horizontal", 1.0f);
    scene.stick.SetAxis(1, "Vertical", 1.0f);
    scene.stick.SetAxis(2, "Horizontal", 0.0f);
    scene.stick.SetAxis(2, "Vertical", 0.5f);
    scene.Step();
    const float h = 1.0f / std::sqrt(2.0f);
    ExpectVec(scene.generator->InputVector(), {h, 0, h});
    ExpectVec(scene.generator->DesiredVelocity(), {4 * h, 0, 4 * h});

    // Climbing forms the input as walking does: the vertical axis still drives z.
    scene.generator->SetClimbing(true);
    scene.Step();
    ExpectVec(scene.generator->DesiredVelocity(), {0, 0, 2.0f});
    EXPECT_TRUE(scene.generator->Climbing());
}

// The profile's rescaling is applied to the input as set, not again to its own result: a band
// whose target lies outside its own bounds would otherwise switch bands on the second update.
TEST_F(InputTrajectoryTest, CustomInputIsNotRescaledTwice)
{
    GeneratorScene scene(m_jobs);
    scene.generator->m_customInput = true;
    scene.generator->SetInputProfile(Profile({{0.1f, 0.6f, 0.8f, 2, 3}}));
    scene.generator->SetInput({0.0f, 0.3f});
    for (int frame = 0; frame < 3; ++frame)
    {
        scene.Step();
        EXPECT_NEAR(scene.generator->InputVector().Length(), 0.8f, 1e-6f);
        EXPECT_FLOAT_EQ(scene.generator->PosBiasMultiplier(), 2.0f);
        EXPECT_NEAR(scene.animator->LongErrorWarpScale(), 0.3f / 0.8f, 1e-6f);
    }
}

// Without an animator there is nobody to tell the speed ratio: one warning, and the input is
// still remapped.
TEST_F(InputTrajectoryTest, WithoutAnimatorTheProfileStillScales)
{
    GeneratorScene scene(m_jobs, false);
    scene.generator->m_customInput = true;
    scene.generator->SetInputProfile(Profile({{0.1f, 0.6f, 0.5f, 2, 3}}));
    scene.generator->SetInput({0.3f, 0.0f});
    engine::LogCapture log;
    scene.Step(3);
    ExpectVec(scene.generator->DesiredVelocity(), {2.0f, 0, 0});
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(
        log.Has("OrvoTrajectoryGenerator: Hero has an input profile but no OrvoAnimator to pass its speed "
                "ratio to."));
}

// The generator updates where its animator's engine animation component animates.
TEST_F(InputTrajectoryTest, UpdatesInThePhysicsStepWhenTheAnimatorDoes)
{
    for (const auto mode : {engine::EAnimatorUpdateMode::PerFrame, engine::EAnimatorUpdateMode::PhysicsStep})
    {
        engine::ScopedJobSystem scope(m_jobs);
        engine::World world;
        world.SetPhysicsDelta(0.02f);
        engine::Node& node = world.CreateNode("Hero");
        node.AddComponent<engine::AnimationComponent>().SetUpdateMode(mode);
        node.AddComponent<Orvo::OrvoAnimator>().SetEnabled(false);
        auto& generator = node.AddComponent<OrvoTrajectoryGenerator>();
        generator.SetGoalRequirements(&k_times);
        generator.m_customInput = true;
        generator.SetInput({0.0f, 1.0f});
        world.Step(0.01f);  // no physics step falls due yet
        EXPECT_EQ(generator.HasMovementInput(), mode == engine::EAnimatorUpdateMode::PerFrame);
        world.Step(0.01f);  // the first physics step
        EXPECT_TRUE(generator.HasMovementInput());
    }
}

// ---- input profile asset ---------------------------------------------------------------------

TEST(OrvoInputProfile, ParsesRowsAndRejectsBadOnesWithOneReason)
{
    std::string error;
    const auto profile = Orvo::OrvoInputProfile::Parse(
        R"({"m_viableInputs": [{"minInput": 0.1, "maxInput": 0.6, "viableInput": 0.5, "posBias": 2, "dirBias": 3},
                                {"minInput": 0.6, "maxInput": 1.1, "viableInput": 1, "posBias": 1, "dirBias": 1}]})",
        "walk.json", error);
    ASSERT_NE(profile, nullptr) << error;
    ASSERT_EQ(profile->m_viableInputs.size(), 2u);
    EXPECT_FLOAT_EQ(profile->m_viableInputs[0].viableInput, 0.5f);
    EXPECT_FLOAT_EQ(profile->m_viableInputs[1].maxInput, 1.1f);
    const Orvo::InputScale band = profile->GetInputScale({0.0f, 0.0f, 0.3f});
    EXPECT_FLOAT_EQ(band.scale, 0.5f / 0.3f);
    EXPECT_FLOAT_EQ(band.posBiasMultiplier, 2.0f);
    EXPECT_FLOAT_EQ(band.dirBiasMultiplier, 3.0f);

    struct Case
    {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {"{", "p.json: not valid JSON at line 1, column 2"},
        {R"({"rows": []})", "p.json: \"m_viableInputs\" must be an array"},
        {R"({"m_viableInputs": [3]})", "p.json: m_viableInputs[0] must be an object"},
        {R"({"m_viableInputs": [{"minInput": 0, "maxInput": 1, "viableInput": 1, "posBias": 1}]})",
         "p.json: m_viableInputs[0].dirBias must be a finite number"},
        {R"({"m_viableInputs": [{"minInput": 0, "maxInput": "1", "viableInput": 1, "posBias": 1, "dirBias": 1}]})",
         "p.json: m_viableInputs[0].maxInput must be a finite number"},
        {R"({"m_viableInputs": [{"minInput": 0.5, "maxInput": 0.5, "viableInput": 1, "posBias": 1, "dirBias": 1}]})",
         "p.json: m_viableInputs[0]: minInput must be below maxInput"},
    };
    for (const Case& c : cases)
    {
        error.clear();
        EXPECT_EQ(Orvo::OrvoInputProfile::Parse(c.json, "p.json", error), nullptr) << c.json;
        EXPECT_EQ(error, c.error);
    }
}

// Inputs whose length underflows to zero, and ratios that overflow, keep scale 1: the input
// must never become infinite or NaN.
TEST(OrvoInputProfile, DegenerateRatiosKeepScaleOne)
{
    Orvo::OrvoInputProfile profile;
    profile.m_viableInputs = {{-1.0f, 0.6f, 1e30f, 2.0f, 3.0f}};
    for (const float magnitude : {0.0f, engine::k_floatEpsilon, 1e-20f})
    {
        const Orvo::InputScale band = profile.GetInputScale({magnitude, 0.0f, 0.0f});
        EXPECT_EQ(band.scale, 1.0f) << magnitude;
        EXPECT_EQ(band.posBiasMultiplier, 2.0f);
    }
}

// ---- desired orientation -------------------------------------------------------------------------

TEST_F(InputTrajectoryTest, DesiredOrientationByMode)
{
    struct Case
    {
        const char* name;
        ETrajectoryMoveMode mode;
        bool reset;
        float nodeYaw;
        Vec3 strafe;
        Vec3 firstInput;   // one update with this input ...
        Vec3 secondInput;  // ... then one with this
        float orientation;
    };
    const Case cases[] = {
        {"normal faces the velocity",
         ETrajectoryMoveMode::Normal,
         true,
         0,
         {0, 0, 1},
         {0, 0, 1},
         {1, 0, 0},
         90},
        {"normal, backwards", ETrajectoryMoveMode::Normal, true, 0, {0, 0, 1}, {0, 0, 1}, {0, 0, -1}, 180},
        {"no input keeps the facing without reset",
         ETrajectoryMoveMode::Normal,
         false,
         30,
         {0, 0, 1},
         {1, 0, 0},
         {0, 0, 0},
         90},
        {"no input faces the character with reset",
         ETrajectoryMoveMode::Normal,
         true,
         30,
         {0, 0, 1},
         {1, 0, 0},
         {0, 0, 0},
         30},
        {"strafe ignores the velocity",
         ETrajectoryMoveMode::Strafe,
         true,
         0,
         {-1, 0, 0},
         {0, 0, 1},
         {1, 0, 0},
         -90},
        {"climb faces the strafe direction",
         ETrajectoryMoveMode::Climb,
         true,
         0,
         {0, 0, -1},
         {0, 0, 1},
         {0, 0, 1},
         180},
        {"zero strafe direction faces world forward",
         ETrajectoryMoveMode::Strafe,
         true,
         45,
         {0, 0, 0},
         {1, 0, 0},
         {1, 0, 0},
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GeneratorScene scene(m_jobs);
        scene.node->SetRotation(engine::Quat::FromYaw(c.nodeYaw));
        scene.generator->m_customInput = true;
        scene.generator->m_resetDirectionOnOnInput = c.reset;
        scene.generator->SetTrajectoryMode(c.mode);
        scene.generator->SetInputVector(c.firstInput);
        scene.Step();
        // Set after the first frame: the strafe direction is reset to world forward on start.
        scene.generator->SetStrafeDirection(c.strafe);
        scene.generator->SetInputVector(c.secondInput);
        scene.Step();
        EXPECT_NEAR(engine::DeltaAngle(c.orientation, scene.generator->LastDesiredOrientation()), 0.0f,
                    1e-3f);
    }
}

TEST_F(InputTrajectoryTest, CameraTurnsTheInput)
{
    GeneratorScene scene(m_jobs);
    engine::Node& camera = scene.world.CreateNode("Camera");
    scene.generator->SetRelativeCameraTransform(&camera);
    scene.generator->m_customInput = true;
    scene.generator->SetInput({0.0f, 1.0f});

    // Yawed 90 degrees and pitched down 30: its horizontal forward is +x.
    camera.SetRotation(engine::Quat::FromYaw(90.0f) * engine::Quat::Euler(30.0f, 0.0f, 0.0f));
    scene.Step();
    ExpectVec(scene.generator->DesiredVelocity(), {4, 0, 0}, 1e-4f);
    ExpectVec(scene.generator->LinearInputVector(), {1, 0, 0}, 1e-5f);
    EXPECT_NEAR(scene.generator->LastDesiredOrientation(), 90.0f, 1e-3f);
    // The character itself faces +x too, so in its own axes the input is straight ahead.
    scene.node->SetRotation(engine::Quat::FromYaw(90.0f));
    ExpectVec(scene.generator->GetRelativeInputVector(), {0, 0, 1}, 1e-5f);

    // Looking straight down there is no horizontal forward: the input stays world-relative and
    // strafing faces world forward, with no NaN anywhere.
    camera.SetRotation(engine::Quat::Euler(90.0f, 0.0f, 0.0f));
    scene.generator->SetStrafing(true);
    scene.Step();
    ExpectVec(scene.generator->DesiredVelocity(), {0, 0, 4}, 1e-4f);
    EXPECT_FLOAT_EQ(scene.generator->LastDesiredOrientation(), 0.0f);
}

// ---- prediction ----------------------------------------------------------------------------------

TEST_F(InputTrajectoryTest, PredictionConvergesToTheInputLine)
{
    GeneratorScene scene(m_jobs);
    scene.generator->m_customInput = true;
    scene.generator->SetInput({1.0f, 0.0f});
    scene.Step(1000);

    const std::span<const Vec3> positions = scene.generator->PredictedPositions();
    const std::span<const float> facings = scene.generator->PredictedFacingAngles();
    ASSERT_EQ(positions.size(), 20u);
    // Steps of the desired displacement (4 m/s over 20 samples per second), sample i standing
    // for (i + 1) / 20 s ahead.
    for (std::size_t i = 0; i < positions.size(); ++i)
    {
        ExpectVec(positions[i], {0.2f * static_cast<float>(i + 1), 0, 0}, 1e-3f);
        EXPECT_NEAR(facings[i], 90.0f, 1e-2f);
    }
    // So the goal asks for the input's speed at every prediction time (0.25 s reads sample 4,
    // 1.0 s sample 19): a goal one sample short would ask for a fifth less at 0.25 s.
    const std::span<const Orvo::TrajectoryPoint> goal = scene.generator->GetCurrentGoal();
    for (std::size_t i = 2; i < goal.size(); ++i)
    {
        ExpectVec(goal[i].Position, {4.0f * k_times[i], 0, 0}, 2e-3f);
        EXPECT_NEAR(goal[i].FacingAngle, 90.0f, 1e-2f);
    }
}

TEST_F(InputTrajectoryTest, FarSamplesFollowTheInputFirst)
{
    GeneratorScene scene(m_jobs);
    scene.generator->m_customInput = true;
    scene.generator->SetInput({0.0f, 1.0f});
    scene.Step();
    const std::span<const Vec3> positions = scene.generator->PredictedPositions();
    // One update from rest: each step has moved by 1 - exp(-h * 15 * 0.02) of the way, with
    // h = (i + 1) / 20 growing into the future; the first step starts at the character.
    Vec3 previous = Vec3::Zero();
    for (std::size_t i = 0; i < positions.size(); ++i)
    {
        const double h = static_cast<double>(i + 1) / 20.0;
        const float m = static_cast<float>(1.0 - std::exp(-h * 0.3));
        EXPECT_NEAR((positions[i] - previous).z, 0.2f * m, 1e-6f) << i;
        previous = positions[i];
    }
}

TEST(TrajectoryGeneratorJob, AngleLerpTakesTheShortArc)
{
    const float rad = engine::k_deg2Rad;
    struct Case
    {
        float from, to, t, expected;  // degrees
    };
    const Case cases[] = {
        {350, 10, 0.5f, 360},                         // across 0 forwards
        {10, 350, 0.5f, 0},                           // and backwards
        {0, 170, 1.0f, 170},     {0, 90, 2.0f, 180},  // t is not clamped
        {-170, 170, 0.5f, -180},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(Orvo::TrajectoryGeneratorJob::LerpAngle(c.from * rad, c.to * rad, c.t) / rad, c.expected,
                    1e-3f)
            << c.from << " -> " << c.to;
    }
}

TEST(TrajectoryGeneratorJob, EmptyAndSingleSampleBuffers)
{
    // No samples: nothing is touched (a horizon at or before now).
    Orvo::TrajectoryGeneratorJob none;
    none.DesiredLinearDisplacement = {1, 0, 0};
    none.Execute();

    // One sample is the first step ahead; at full rates it takes the desired motion at once.
    Vec3 positions[1] = {{5, 5, 5}};
    float facings[1] = {45.0f};
    Vec3 scratch[1];
    Orvo::TrajectoryGeneratorJob one;
    one.TrajectoryPositions = {positions, 1};
    one.TrajectoryRotations = {facings, 1};
    one.NewTrajectoryPositions = {scratch, 1};
    one.DesiredLinearDisplacement = {1, 0, 0};
    one.DesiredOrientation = 90.0f;
    one.MoveRate = 1e6f;
    one.TurnRate = 1e6f;
    one.Execute();
    ExpectVec(positions[0], {1, 0, 0});
    EXPECT_NEAR(facings[0], 90.0f, 1e-4f);
}

// The prediction is one job per generator: worker count changes when it runs, not what it writes.
TEST(InputTrajectoryDeterminism, SameResultWithAnyWorkerCount)
{
    const auto run = [](engine::JobSystem& a_jobs)
    {
        GeneratorScene scene(a_jobs);
        scene.generator->m_customInput = true;
        for (int frame = 0; frame < 40; ++frame)
        {
            const float a = static_cast<float>(frame) * 0.15f;
            scene.generator->SetInput({std::sin(a), std::cos(a)});
            scene.Step();
        }
        const std::span<const Vec3> positions = scene.generator->PredictedPositions();
        const std::span<const float> facings = scene.generator->PredictedFacingAngles();
        return std::make_pair(std::vector<Vec3>(positions.begin(), positions.end()),
                              std::vector<float>(facings.begin(), facings.end()));
    };
    engine::JobSystem inlineJobs(engine::JobBackend::Inline);
    engine::JobSystem oneWorker(engine::JobBackend::Tbb, 1);
    engine::JobSystem fourWorkers(engine::JobBackend::Tbb, 4);
    const auto expected = run(inlineJobs);
    EXPECT_EQ(run(oneWorker), expected);
    EXPECT_EQ(run(fourWorkers), expected);
}

}  // namespace
