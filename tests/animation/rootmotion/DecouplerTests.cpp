// The animation decoupler and its example movement logic: the model held within its distance of
// a controller that gameplay moves, the lock modes, root-motion blending, gravity, set-up errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "animation/core/OrvoAnimator.h"
#include "animation/rootmotion/CapsuleControllerWrapper.h"
#include "animation/rootmotion/ExampleDecoupleMovementControl.h"
#include "animation/rootmotion/OrvoAnimationDecoupler.h"
#include "animation/rootmotion/OrvoDecoupleMotionApplicator.h"
#include "animation/trajectory/OrvoTrajectoryGenerator.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/animation/Clip.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/jobs/JobSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "tests/animation/rootmotion/RootMotionFixture.h"
#include "tests/animation/support/AnimatorFixture.h"

namespace
{
using engine::Quat;
using engine::Vec3;
using Orvo::OrvoAnimationDecoupler;
using EMode = Orvo::OrvoAnimationDecoupler::EDecoupleMode;
using rootmotiontest::YawOf;

constexpr float k_dt = 1.0f / 60.0f;
constexpr float k_clipSpeed = 1.2f;    // metres per second along the model's forward
constexpr float k_clipTurnRate = 30.0f;  // degrees per second

// A looping clip that walks forward at k_clipSpeed while turning right at k_clipTurnRate.
std::shared_ptr<Orvo::OrvoAnimData> WalkingDatabase()
{
    orvotest::DatabaseBuilder builder;
    builder.AddClip(2.0f, true, k_clipSpeed);
    std::shared_ptr<Orvo::OrvoAnimData> data = builder.Build();
    auto clip = std::make_shared<engine::Clip>(*data->Clips[0]);
    std::vector<Vec3> positions;
    std::vector<float> yaws;
    for (int f = 0; f < clip->FrameCount(); ++f)
    {
        const float t = static_cast<float>(f) / clip->FrameRate();
        // Forward along the turning heading would curve; straight ahead keeps the sums simple.
        positions.emplace_back(0.0f, 0.0f, k_clipSpeed * t);
        yaws.push_back(k_clipTurnRate * t);
    }
    clip->SetRootTrack(std::move(positions), std::move(yaws));
    data->Clips[0] = clip;
    return data;
}

struct SceneOptions
{
    bool animator = true;        // the model carries an OrvoAnimator
    bool animation = true;       // ... and an engine animation component
    bool example = false;        // ExampleDecoupleMovementControl registered on the decoupler
    bool decoupler = true;
    bool wrapper = true;
    bool generator = true;
    bool strideWarper = false;   // a FixedStrideWarper below the model
    float maxDecouple = 0.3f;
    Vec3 start = Vec3::Zero();
};

// A controller node (capsule, wrapper, decoupler) with the model below it (engine animation
// component, animator in applicator mode on a walking clip, the decoupling applicator and the
// input trajectory generator), on a floor.
class DecouplerScene
{
public:
    explicit DecouplerScene(const SceneOptions& a_options = {})
    {
        physics = std::make_unique<engine::PhysicsWorld>(world);
        engine::Node& floor = world.CreateNode("Floor");
        floor.SetPosition({0.0f, -0.5f, 0.0f});
        floor.AddComponent<engine::BoxCollider>().SetSize({100.0f, 1.0f, 100.0f});

        hero = &world.CreateNode("Hero");
        hero->SetPosition(a_options.start);
        engine::CapsuleController& capsule = hero->AddComponent<engine::CapsuleController>();
        capsule.SetHeight(1.8f);
        capsule.SetRadius(0.3f);
        capsule.SetCenter({0.0f, 0.9f, 0.0f});
        if (a_options.wrapper)
        {
            wrapper = &hero->AddComponent<OrvoGameplay::CapsuleControllerWrapper>();
        }
        if (a_options.decoupler)
        {
            decoupler = &hero->AddComponent<OrvoAnimationDecoupler>();
            decoupler->SetMaxDecouple(a_options.maxDecouple);
        }
        model = &world.CreateNode("Model", hero);
        if (a_options.animation)
        {
            animation = &model->AddComponent<engine::AnimationComponent>();
        }
        if (a_options.animator)
        {
            animator = &model->AddComponent<Orvo::OrvoAnimator>();
            animator->m_animData.push_back(WalkingDatabase());
            animator->m_rootMotionMode = Orvo::EOrvoRootMotion::RootMotionApplicator;
            animator->m_angularWarpType = Orvo::EAngularErrorWarp::Off;
            applicator = &model->AddComponent<Orvo::OrvoDecoupleMotionApplicator>(wrapper);
            if (a_options.strideWarper)
            {
                warper = &world.CreateNode("Stride", model).AddComponent<rootmotiontest::FixedStrideWarper>();
                animator->m_longErrorWarpType = Orvo::ELongitudinalErrorWarp::Stride;
            }
        }
        if (a_options.generator)
        {
            generator = &model->AddComponent<Orvo::OrvoTrajectoryGenerator>();
            generator->m_customInput = true;
            generator->SetMaxSpeed(2.0f);
        }
        if (a_options.example)
        {
            control = &hero->AddComponent<OrvoExamples::ExampleDecoupleMovementControl>();
            if (decoupler != nullptr)
            {
                decoupler->OnUpdateMoveLogic().Add([this](float a_dt) { control->UpdateMovementLogic(a_dt); });
            }
        }
        Step();
    }
    ~DecouplerScene() { physics.reset(); }

    void Step(int a_frames = 1)
    {
        for (int i = 0; i < a_frames; ++i)
        {
            world.Step(k_dt);
        }
    }
    Vec3 ModelOffset() const { return model->Position() - hero->Position(); }

    engine::JobSystem jobs{engine::JobBackend::Inline};
    engine::ScopedJobSystem scope{jobs};
    engine::World world;
    std::unique_ptr<engine::PhysicsWorld> physics;
    engine::Node* hero = nullptr;
    engine::Node* model = nullptr;
    OrvoGameplay::CapsuleControllerWrapper* wrapper = nullptr;
    OrvoAnimationDecoupler* decoupler = nullptr;
    engine::AnimationComponent* animation = nullptr;
    Orvo::OrvoAnimator* animator = nullptr;
    Orvo::OrvoDecoupleMotionApplicator* applicator = nullptr;
    Orvo::OrvoTrajectoryGenerator* generator = nullptr;
    OrvoExamples::ExampleDecoupleMovementControl* control = nullptr;
    rootmotiontest::FixedStrideWarper* warper = nullptr;
};

void ExpectVec(const Vec3& a_actual, const Vec3& a_expected, float a_tolerance = 1e-4f)
{
    EXPECT_NEAR(a_actual.x, a_expected.x, a_tolerance);
    EXPECT_NEAR(a_actual.y, a_expected.y, a_tolerance);
    EXPECT_NEAR(a_actual.z, a_expected.z, a_tolerance);
}

TEST(Decoupler, SetsUpOnTheModelAndStepsEachFrame)
{
    engine::LogCapture log;
    DecouplerScene scene;
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(scene.applicator->Decoupler(), scene.decoupler);
    EXPECT_EQ(scene.decoupler->Animator(), scene.animator);
    EXPECT_EQ(scene.decoupler->ModelTransform(), scene.model);
    EXPECT_FALSE(scene.decoupler->AnimatesInPhysicsStep());

    // Nothing moves the controller: the animation walks the model away and the decoupler holds
    // it at the limit, at the controller's height, turned by the animation alone.
    std::vector<float> offsets;
    for (int frame = 0; frame < 120; ++frame)
    {
        scene.Step();
        offsets.push_back(scene.ModelOffset().Horizontal().Length());
        ASSERT_LE(offsets.back(), 0.3f + 1e-4f) << "frame " << frame;
        ASSERT_NEAR(scene.model->Position().y, scene.hero->Position().y, 1e-5f);
    }
    EXPECT_GT(offsets[5], 0.05f);            // the model does walk off
    EXPECT_NEAR(offsets.back(), 0.3f, 1e-4f);  // and is held at the limit
    EXPECT_EQ(scene.hero->Position().Horizontal(), Vec3::Zero());
    EXPECT_GT(std::fabs(YawOf(scene.model->Rotation())), 30.0f);  // 2 s at 30 deg/s, less the first frames
    EXPECT_EQ(log.Count(), 0u);
}

// Phase 1 records the model, the movement logic moves the controller, phase 2 restores and
// clamps: one row per mode.
TEST(Decoupler, ModesAfterTheControllerMoved)
{
    struct Row
    {
        EMode mode;
        Vec3 modelOffset;   // where the root motion left the model, from the controller
        Vec3 controllerMove;  // what the movement logic does in phase 1
        Vec3 expectedOffset;
        bool expectControllerYaw;
    };
    const Row rows[] = {
        // 0.5 m off with a 0.3 m limit: pulled back along the same direction.
        {EMode::Decoupled, {0.3f, 0.0f, 0.4f}, {}, {0.18f, 0.0f, 0.24f}, false},
        // Within the limit: kept; the animation's height is replaced by the controller's.
        {EMode::Decoupled, {0.1f, 0.25f, -0.2f}, {}, {0.1f, 0.0f, -0.2f}, false},
        // The controller runs 1 m ahead: the model stays behind at the limit.
        {EMode::Decoupled, {0.0f, 0.0f, 0.1f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -0.3f}, false},
        {EMode::LockRotation, {0.3f, 0.0f, 0.4f}, {}, {0.18f, 0.0f, 0.24f}, true},
        {EMode::LockPosition, {0.3f, 0.0f, 0.4f}, {1.0f, 0.0f, 0.0f}, {}, false},
        {EMode::LockAll, {0.3f, 0.0f, 0.4f}, {}, {}, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(static_cast<int>(row.mode));
        DecouplerScene scene;
        scene.decoupler->m_decoupleMode = row.mode;
        scene.hero->SetRotation(Quat::FromYaw(90.0f));
        scene.model->SetPositionAndRotation(scene.hero->Position() + row.modelOffset, Quat::FromYaw(-20.0f));
        const auto id = scene.decoupler->OnUpdateMoveLogic().Add(
            [&](float) { scene.wrapper->Move(row.controllerMove); });
        scene.decoupler->UpdatePhase1(k_dt);
        scene.decoupler->OnUpdateMoveLogic().Remove(id);
        scene.decoupler->UpdatePhase2();
        ExpectVec(scene.ModelOffset(), row.expectedOffset);
        EXPECT_NEAR(YawOf(scene.model->Rotation()), row.expectControllerYaw ? 90.0f : -20.0f, 1e-3f);
    }
}

TEST(Decoupler, NegativeLimitIsItsSizeAndZeroKeepsTheModelOnTheController)
{
    for (const float limit : {-0.2f, 0.0f})
    {
        SceneOptions options;
        options.maxDecouple = limit;
        DecouplerScene scene(options);
        EXPECT_FLOAT_EQ(scene.decoupler->MaxDecouple(), std::fabs(limit));
        scene.Step(30);
        EXPECT_NEAR(scene.ModelOffset().Horizontal().Length(), std::fabs(limit), 1e-4f);
    }
}

// The weight of the animation's motion in the move, by the angle between the model's forward and
// the requested move (limit 15 degrees, linear curve, 75 %), and the override and no-input rules.
TEST(Decoupler, RootMotionBlending)
{
    SceneOptions options;
    options.strideWarper = true;
    DecouplerScene scene(options);
    scene.animator->m_longErrorWarpType = Orvo::ELongitudinalErrorWarp::None;
    scene.Step(10);
    OrvoAnimationDecoupler& decoupler = *scene.decoupler;
    const Vec3 animationMove = scene.animation->RootDeltaPosition();
    const float animationYaw = engine::WrapAngle180(scene.animation->RootDeltaRotation().EulerAngles().y);
    ASSERT_GT(animationMove.Length(), 0.01f);
    ASSERT_GT(animationYaw, 0.1f);
    const float forwardYaw = scene.model->Yaw();

    struct Row
    {
        const char* name;
        float angle;  // of the requested move from the model's forward, degrees
        bool hasInput, blending, onNoInput, override;
        float weight;  // expected share of the animation's motion
        bool yawBlended;
    };
    const Row rows[] = {
        {"no blending", 97.5f, true, false, false, false, 0.0f, false},
        {"below the minimum angle", 10.0f, true, true, false, false, 0.0f, false},
        {"97.5 degrees", 97.5f, true, true, false, false, 0.375f, true},
        {"straight back", 180.0f, true, true, false, false, 0.75f, true},
        {"no input, root motion on no input", 97.5f, false, true, true, false, 1.0f, false},
        {"no input, blending only", 97.5f, false, true, false, false, 0.375f, true},
        {"override", 0.0f, true, false, false, true, 1.0f, true},
    };
    const float requestedYaw = 7.0f;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        decoupler.p_useRootMotionBlending = row.blending;
        decoupler.p_rootMotionOnNoInput = row.onNoInput;
        decoupler.SetRootMotionOverride(row.override);
        const Vec3 requested = Quat::FromYaw(forwardYaw + row.angle) * Vec3(0.0f, 0.0f, 0.05f);
        const auto [move, rot] = decoupler.CalculateRootMotionBlending(requested, requestedYaw, row.hasInput);
        ExpectVec(move, requested + (animationMove - requested) * row.weight, 1e-4f);
        const float yawWeight = row.yawBlended ? row.weight : 0.0f;
        EXPECT_NEAR(rot, requestedYaw + (animationYaw - requestedYaw) * yawWeight, 1e-3f);
    }

    // The stride warper scales the move only in Stride mode (the rows above ran without it).
    ASSERT_EQ(scene.animator->LongitudinalWarper(), scene.warper);
    scene.animator->m_longErrorWarpType = Orvo::ELongitudinalErrorWarp::Stride;
    decoupler.SetRootMotionOverride(false);
    decoupler.p_useRootMotionBlending = false;
    const Vec3 requested(0.0f, 0.0f, 0.04f);
    ExpectVec(decoupler.CalculateRootMotionBlending(requested, 0.0f, true).first, requested * scene.warper->scale);
    scene.animator->m_longErrorWarpType = Orvo::ELongitudinalErrorWarp::Speed;
    ExpectVec(decoupler.CalculateRootMotionBlending(requested, 0.0f, true).first, requested);
}

TEST(Decoupler, GravityCarriesTheFallingSpeedUntilSwitchedOff)
{
    DecouplerScene scene;
    OrvoAnimationDecoupler& decoupler = *scene.decoupler;
    const float g = scene.physics->Gravity().y;
    EXPECT_NEAR(decoupler.CalculateGravityMoveDelta(0.1f), g * 0.1f * 0.1f, 1e-6f);
    EXPECT_NEAR(decoupler.CalculateGravityMoveDelta(0.1f), 2.0f * g * 0.1f * 0.1f, 1e-6f);
    // A second fall (no gravity switch between) starts at the speed the first ended with.
    EXPECT_NEAR(decoupler.VerticalSpeed(), 2.0f * g * 0.1f, 1e-5f);
    decoupler.SetEnableGravity(false);
    EXPECT_EQ(decoupler.CalculateGravityMoveDelta(0.1f), 0.0f);
    EXPECT_EQ(decoupler.VerticalSpeed(), 0.0f);
    decoupler.SetEnableGravity(true);
    EXPECT_NEAR(decoupler.CalculateGravityMoveDelta(0.1f), g * 0.1f * 0.1f, 1e-6f);
}

// The example movement logic on the stick: the controller follows the prediction, the model
// follows its animation within the limit; from a ledge the controller falls and lands.
TEST(Decoupler, ExampleMovementFollowsThePredictionAndFalls)
{
    SceneOptions options;
    options.example = true;
    options.start = {0.0f, 1.0f, 0.0f};
    engine::LogCapture log;
    DecouplerScene scene(options);
    scene.generator->SetInput({1.0f, 0.0f});  // east at full stick: 2 m/s
    float maxOffset = 0.0f;
    for (int frame = 0; frame < 180; ++frame)
    {
        scene.Step();
        maxOffset = std::max(maxOffset, scene.ModelOffset().Horizontal().Length());
        ASSERT_NEAR(scene.model->Position().y, scene.hero->Position().y, 1e-5f);
    }
    EXPECT_LE(maxOffset, 0.3f + 1e-4f);
    EXPECT_TRUE(scene.wrapper->IsGrounded());
    EXPECT_NEAR(scene.hero->Position().y, 0.0f, 0.02f);  // fell the 1 m to the floor
    EXPECT_LT(scene.decoupler->VerticalSpeed(), -1.0f);  // and keeps the speed it fell with
    // 3 s at up to 2 m/s after the prediction's ramp-up: the controller went east, not forward.
    EXPECT_GT(scene.hero->Position().x, 4.0f);
    EXPECT_LT(scene.hero->Position().x, 6.0f);
    EXPECT_NEAR(scene.hero->Position().z, 0.0f, 1e-3f);
    EXPECT_NEAR(YawOf(scene.hero->Rotation()), 0.0f, 1e-4f);  // the move logic turns nothing
    EXPECT_EQ(log.Count(), 0u);
}

TEST(Decoupler, SetUpErrorsDisableTheComponents)
{
    struct Row
    {
        const char* name;
        SceneOptions options;
        std::string error;
        bool decouplerEnabled;
    };
    SceneOptions noAnimator;
    noAnimator.animator = false;
    SceneOptions noAnimation;
    noAnimation.animation = false;
    noAnimation.generator = false;  // the generator has nothing to feed without a graph
    SceneOptions noGenerator;
    noGenerator.example = true;
    noGenerator.generator = false;
    SceneOptions noDecoupler;
    noDecoupler.example = true;
    noDecoupler.decoupler = false;
    SceneOptions noWrapper;
    noWrapper.example = true;
    noWrapper.wrapper = false;
    const Row rows[] = {
        {"no animator", noAnimator, OrvoAnimationDecoupler::k_noAnimatorError, false},
        {"no engine animation component", noAnimation, OrvoAnimationDecoupler::k_noAnimationComponentError, false},
        {"no generator", noGenerator, OrvoExamples::ExampleDecoupleMovementControl::k_noGeneratorError, true},
        {"no decoupler", noDecoupler, OrvoExamples::ExampleDecoupleMovementControl::k_noDecouplerError, true},
        {"no wrapper", noWrapper, OrvoExamples::ExampleDecoupleMovementControl::k_noControllerError, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        engine::LogCapture log;
        DecouplerScene scene(row.options);
        // Exactly once (the animator logs its own line when the model has no generator or graph).
        const std::vector<std::string> errors = log.Texts(engine::LogLevel::Error);
        EXPECT_EQ(std::count(errors.begin(), errors.end(), row.error), 1);
        if (scene.decoupler != nullptr)
        {
            EXPECT_EQ(scene.decoupler->IsEnabledSelf(), row.decouplerEnabled);
        }
        if (scene.control != nullptr)
        {
            EXPECT_FALSE(scene.control->IsEnabledSelf());
        }
        // A disabled decoupler does nothing more: the model is not held any longer.
        const Vec3 before = scene.model->Position();
        scene.Step(5);
        if (!row.decouplerEnabled)
        {
            EXPECT_EQ(scene.model->Position(), before);
        }
    }
}

}  // namespace
