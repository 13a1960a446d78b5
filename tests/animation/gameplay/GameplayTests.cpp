// The demo controls and locomotion helpers: the speed ramp's walk/run/sprint favour tags, the demo
// input's sprint and strafe switches, random navigation destinations, the crowd spawner's grid,
// its UI hooks and frame-rate window.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/core/OrvoAnimator.h"
#include "animation/gameplay/AIDestinationSetter.h"
#include "animation/gameplay/ExampleDemoInput.h"
#include "animation/gameplay/LocomotionSpeedRamp.h"
#include "animation/gameplay/StressTestSpawner.h"
#include "animation/rootmotion/CapsuleControllerWrapper.h"
#include "animation/rootmotion/OrvoRootMotionApplicator.h"
#include "animation/trajectory/OrvoConstantVelocityTrajectoryGenerator.h"
#include "animation/trajectory/OrvoTrajectoryGenerator.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInputDevice.h"
#include "engine/jobs/JobSystem.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavWorld.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/Template.h"
#include "engine/scene/World.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "tests/animation/support/AnimatorFixture.h"

namespace
{
using engine::Vec3;
using OrvoGameplay::LocomotionSpeedRamp;
using Orvo::ETags;

// One frame at 60 Hz. The tests turn frame counts into seconds with it, so 12 frames are 0.2 s and
// 60 frames one second.
constexpr float k_dt = 1.0f / 60.0f;

// A database with the favour tags "Run" and "Sprint", the required tag "Strafe" and the
// calibration sets "General", "Sprint" and "Strafe" after the default one.
std::shared_ptr<Orvo::OrvoAnimData> DemoDatabase()
{
    orvotest::DatabaseBuilder builder;
    builder.AddClip(2.0f, true, 1.4f);
    builder.AddClip(2.0f, true, 3.5f, ETags::Tag1);
    std::shared_ptr<Orvo::OrvoAnimData> data = builder.Build();
    // Position in the list decides the bit: "Run" resolves to Tag1 and "Sprint" to Tag2, which the
    // ramp test asserts. TagNames is numbered on its own from Tag1 again, so "Strafe" is Tag1
    // among the required tags. Reordering either list changes what the tests must expect.
    data->FavourTagNames = {"Run", "Sprint"};
    data->TagNames = {"Strafe"};
    for (const char* name : {"General", "Sprint", "Strafe"})
    {
        // A copy by value, for two reasons: renaming must not touch the default set at the front,
        // and push_back may reallocate the vector, which would leave a reference into it dangling.
        // The three added sets differ from the default in name alone.
        Orvo::CalibrationData set = data->CalibrationSets.front();
        set.CalibrationName = name;
        data->CalibrationSets.push_back(set);
    }
    return data;
}

// One character on a floor: capsule, root-motion applicator, engine animation component,
// animator, input trajectory generator (custom input unless keys drive it), speed ramp.
class CharacterScene
{
public:
    // Builds the scene and runs one frame, so a test body starts after a first step and the
    // world's frame count has already moved on. With a_demoInput the demo input component is added
    // as well and demoInput is set.
    explicit CharacterScene(bool a_demoInput = false)
    {
        physics = std::make_unique<engine::PhysicsWorld>(world);
        input = std::make_unique<engine::Input>(world);
        input->SetDevice(&device);
        engine::Node& floor = world.CreateNode("Floor");
        // The box is 1 m high and centred at y = -0.5, so its top lies at y = 0. The capsule's
        // centre at 0.9 with height 1.8 puts its lower end at the same height, and the hero starts
        // standing on the floor.
        floor.SetPosition({0.0f, -0.5f, 0.0f});
        floor.AddComponent<engine::BoxCollider>().SetSize({50.0f, 1.0f, 50.0f});
        hero = &world.CreateNode("Hero");
        capsule = &hero->AddComponent<engine::CapsuleController>();
        capsule->SetHeight(1.8f);
        capsule->SetCenter({0.0f, 0.9f, 0.0f});
        hero->AddComponent<OrvoGameplay::CapsuleControllerWrapper>();
        applicator = &hero->AddComponent<Orvo::OrvoRootMotionApplicator>();
        hero->AddComponent<engine::AnimationComponent>();
        animator = &hero->AddComponent<Orvo::OrvoAnimator>();
        animator->m_animData.push_back(DemoDatabase());
        generator = &hero->AddComponent<Orvo::OrvoTrajectoryGenerator>();
        // Lets the tests steer through SetInput, as Ramp and the demo input test do.
        generator->m_customInput = true;
        ramp = &hero->AddComponent<LocomotionSpeedRamp>();
        if (a_demoInput)
        {
            demoInput = &hero->AddComponent<OrvoGameplay::ExampleDemoInput>();
        }
        Step();
    }
    // Physics goes first, while the world and its nodes still exist. The members then follow in
    // reverse order of declaration, so the world is destroyed before the job system scope and the
    // job system itself.
    ~CharacterScene() { physics.reset(); }

    void Step(int a_frames = 1)
    {
        for (int i = 0; i < a_frames; ++i)
        {
            world.Step(k_dt);
        }
    }
    // Sets the stick and runs the ramp for a_frames frames (as the demo input would each frame).
    void Ramp(float a_stick, int a_frames)
    {
        // Set once before the loop, and the value stays in the generator after the call. Later
        // direct calls such as ResetFromSprint therefore still see the last stick given here.
        generator->SetInput({0.0f, a_stick});
        for (int i = 0; i < a_frames; ++i)
        {
            Step();
            // Runs once per stepped frame, after the step, so every frame of low stick while
            // running adds one k_dt to the ramp's timer.
            ramp->UpdateSpeedRamp();
        }
    }
    // Masks the animator's favour tags, so the answer does not depend on which other favour tags
    // are set. Passing ETags::None gives false.
    bool Favoured(ETags a_tag) const { return (animator->FavourTags() & a_tag) != ETags::None; }

    // The order of these three matters: the scope refers to the job system, and the world must be
    // created after both and destroyed before them.
    engine::JobSystem jobs{engine::JobBackend::Inline};
    engine::ScopedJobSystem scope{jobs};
    engine::World world;
    std::unique_ptr<engine::PhysicsWorld> physics;
    std::unique_ptr<engine::Input> input;
    engine::ScriptedInputDevice device;
    // Pointers into nodes and components that live in the world; they own nothing. demoInput stays
    // null unless the constructor was asked for it.
    engine::Node* hero = nullptr;
    engine::CapsuleController* capsule = nullptr;
    Orvo::OrvoRootMotionApplicator* applicator = nullptr;
    Orvo::OrvoAnimator* animator = nullptr;
    Orvo::OrvoTrajectoryGenerator* generator = nullptr;
    LocomotionSpeedRamp* ramp = nullptr;
    OrvoGameplay::ExampleDemoInput* demoInput = nullptr;
};

// One scene goes through the transitions in turn, so each block starts from the speed, tags and
// timer the block before left behind. Inserting or moving a Ramp call shifts the frame counts that
// follow.
TEST(LocomotionSpeedRamp, WalkRunSprintAndTheDowngradeDelay)
{
    CharacterScene scene;
    LocomotionSpeedRamp& ramp = *scene.ramp;
    ASSERT_EQ(ramp.RunTag(), ETags::Tag1);
    ASSERT_EQ(ramp.SprintTag(), ETags::Tag2);
    EXPECT_FLOAT_EQ(scene.animator->FavourMultiplier(), 0.6f);

    scene.Ramp(0.7f, 3);  // exactly 0.7 is not above the threshold
    EXPECT_EQ(ramp.CurrentSpeed(), LocomotionSpeedRamp::Walk);
    // A single frame above the threshold is enough to go up to run. Only the way back down to walk
    // is delayed.
    scene.Ramp(0.8f, 1);
    EXPECT_EQ(ramp.CurrentSpeed(), LocomotionSpeedRamp::Run);
    EXPECT_TRUE(scene.Favoured(ramp.RunTag()));

    // Low input for 12 frames (0.2 s), high for a second, low again: the dips add up.
    scene.Ramp(0.5f, 12);
    EXPECT_NEAR(ramp.SpeedTimer(), 12 * k_dt, 1e-4f);
    scene.Ramp(0.9f, 60);
    EXPECT_NEAR(ramp.SpeedTimer(), 12 * k_dt, 1e-4f);
    EXPECT_EQ(ramp.CurrentSpeed(), LocomotionSpeedRamp::Run);
    scene.Ramp(0.5f, 5);  // 0.283 s in all: not past the delay yet
    EXPECT_EQ(ramp.CurrentSpeed(), LocomotionSpeedRamp::Run);
    // Two frames rather than one: 17 low frames make 0.283 s and 19 make 0.317 s. The checks
    // bracket the delay without resting on the 18th frame, at 0.3 s, where float rounding could
    // decide.
    scene.Ramp(0.5f, 2);
    EXPECT_EQ(ramp.CurrentSpeed(), LocomotionSpeedRamp::Walk);
    EXPECT_FALSE(scene.Favoured(ramp.RunTag()));
    // -1 marks that no downgrade is being timed, as opposed to 0, which is a count that has just
    // started.
    EXPECT_EQ(ramp.SpeedTimer(), -1.0f);

    // Sprint from run drops the run tag; sprint ignores the stick.
    scene.Ramp(0.8f, 1);
    // No step follows before the checks: the speed and both favour tags must change within the
    // call itself.
    ramp.BeginSprint();
    EXPECT_EQ(ramp.CurrentSpeed(), LocomotionSpeedRamp::Sprint);
    EXPECT_FALSE(scene.Favoured(ramp.RunTag()));
    EXPECT_TRUE(scene.Favoured(ramp.SprintTag()));
    // A full second at zero stick, far longer than the delay that took run down to walk above.
    scene.Ramp(0.0f, 60);
    EXPECT_EQ(ramp.CurrentSpeed(), LocomotionSpeedRamp::Sprint);

    // Leaving sprint with the stick below 0.7: run without its tag, and the next frames count
    // toward walk.
    ramp.ResetFromSprint();
    EXPECT_EQ(ramp.CurrentSpeed(), LocomotionSpeedRamp::Run);
    EXPECT_FALSE(scene.Favoured(ramp.RunTag()));
    EXPECT_FALSE(scene.Favoured(ramp.SprintTag()));
    // Zero, not -1: the downgrade count is already open when sprint ends with a low stick. The 19
    // frames below, 0.317 s, then carry it past the delay.
    EXPECT_EQ(ramp.SpeedTimer(), 0.0f);
    scene.Ramp(0.3f, 19);
    EXPECT_EQ(ramp.CurrentSpeed(), LocomotionSpeedRamp::Walk);

    // Leaving sprint with the stick pushed: run with its tag.
    scene.Ramp(0.9f, 1);
    ramp.BeginSprint();
    // The stick is still at 0.9 from the Ramp call before the sprint, above 0.7, and that value
    // decides that run gets its tag this time.
    ramp.ResetFromSprint();
    EXPECT_TRUE(scene.Favoured(ramp.RunTag()));
}

TEST(ExampleDemoInput, SprintAndStrafeSwitchTheGeneratorAndTheAnimator)
{
    CharacterScene scene(true);
    Orvo::OrvoAnimator& animator = *scene.animator;
    Orvo::OrvoTrajectoryGenerator& generator = *scene.generator;
    scene.generator->SetInput({0.0f, 0.9f});
    // The constructor has already run a frame, so the script counts from the present frame. Shift
    // is held from +2 to +10, the mouse button from +20 to +30, and Space goes down at +35. The
    // steps below stop at +2, +10, +20, +30 and +40, so each check but the last falls on the very
    // frame of a change.
    const std::uint64_t now = scene.world.GetTime().FrameCount();
    scene.device.SetKey(now + 2, engine::EKey::LeftShift, true);
    scene.device.SetKey(now + 10, engine::EKey::LeftShift, false);
    scene.device.SetMouseButton(now + 20, 1, true);
    scene.device.SetMouseButton(now + 30, 1, false);
    scene.device.SetKey(now + 35, engine::EKey::Space, true);  // no jump definition: nothing

    scene.Step(2);
    EXPECT_FLOAT_EQ(generator.MaxSpeed(), OrvoGameplay::ExampleDemoInput::k_sprintMaxSpeed);
    EXPECT_FLOAT_EQ(generator.PositionBias(), 6.0f);
    EXPECT_FLOAT_EQ(generator.DirectionBias(), 6.0f);
    EXPECT_EQ(animator.m_curCalibData.CalibrationName, "Sprint");
    EXPECT_EQ(scene.ramp->CurrentSpeed(), LocomotionSpeedRamp::Sprint);

    scene.Step(8);
    EXPECT_FLOAT_EQ(generator.MaxSpeed(), OrvoGameplay::ExampleDemoInput::k_generalMaxSpeed);
    EXPECT_FLOAT_EQ(generator.PositionBias(), 10.0f);
    EXPECT_EQ(animator.m_curCalibData.CalibrationName, "General");
    // Shift is up again and the stick is at 0.9, above the 0.7 threshold, so sprint ends in run
    // and not in walk.
    EXPECT_EQ(scene.ramp->CurrentSpeed(), LocomotionSpeedRamp::Run);

    scene.Step(10);
    // Tag1 here is "Strafe", the first required tag. It has nothing to do with the favour tag
    // "Run", which uses the same bit in a separate set.
    EXPECT_EQ(animator.DesiredRequiredTags(), ETags::Tag1);
    EXPECT_EQ(animator.m_curCalibData.CalibrationName, "Strafe");
    EXPECT_FLOAT_EQ(animator.AngularErrorWarpRate(), 360.0f);
    EXPECT_FLOAT_EQ(animator.AngularErrorWarpThreshold(), 270.0f);
    EXPECT_EQ(animator.AngularErrorWarpMethod(), Orvo::EAngularErrorWarpMethod::TrajectoryFacing);
    EXPECT_TRUE(generator.Strafing());
    EXPECT_EQ(animator.PastTrajectoryMode(), Orvo::EPastTrajectoryMode::CopyFromCurrentPose);

    scene.Step(10);
    EXPECT_EQ(animator.DesiredRequiredTags(), ETags::None);
    // Leaving strafe goes back to the default set from the builder, whereas leaving sprint
    // selected "General".
    EXPECT_EQ(animator.m_curCalibData.CalibrationName, "Calibration 0");
    EXPECT_FLOAT_EQ(animator.AngularErrorWarpRate(), 60.0f);
    EXPECT_FLOAT_EQ(animator.AngularErrorWarpThreshold(), 90.0f);
    EXPECT_EQ(animator.AngularErrorWarpMethod(), Orvo::EAngularErrorWarpMethod::CurrentHeading);
    EXPECT_FALSE(generator.Strafing());
    EXPECT_EQ(animator.PastTrajectoryMode(), Orvo::EPastTrajectoryMode::ActualHistory);

    // Takes the run past the Space press at +35: the state must still be General and the capsule
    // still enabled.
    scene.Step(10);
    EXPECT_EQ(scene.demoInput->State(), OrvoGameplay::ExampleDemoInput::EState::General);
    EXPECT_TRUE(scene.capsule->IsEnabled());
}

// A navigation world over a floor of a_size metres centred on a_centre.
class NavScene
{
public:
    NavScene(const Vec3& a_centre, float a_size)
    {
        physics = std::make_unique<engine::PhysicsWorld>(world);
        engine::Node& floor = world.CreateNode("Floor");
        floor.SetPosition(a_centre + Vec3(0.0f, -0.5f, 0.0f));
        floor.AddComponent<engine::BoxCollider>().SetSize({a_size, 1.0f, a_size});
        nav = std::make_unique<engine::NavWorld>(world);
        // Kept in a member for the test to assert on, since gtest's ASSERT macros return from the
        // function and cannot be used in a constructor. The floor has to exist before this call,
        // as the mesh is built from it.
        built = nav->BuildNavMesh(engine::NavMeshBuildSettings());
        marker = &world.CreateNode("Marker");
        marker->SetPosition(a_centre + Vec3(1.0f, 0.0f, 1.0f));
        agentNode = &world.CreateNode("Agent");
        agentNode->SetPosition(a_centre);
        agent = &agentNode->AddComponent<engine::NavMeshAgent>();
        setter = &agentNode->AddComponent<OrvoGameplay::AIDestinationSetter>(&random);
    }
    // The agent is destroyed while the navigation world still exists, and the zero-length step
    // gives the world a frame without advancing time. Navigation then goes before physics, the
    // reverse of the order they were created in.
    ~NavScene()
    {
        world.Destroy(*agentNode);
        world.Step(0.0f);
        nav.reset();
        physics.reset();
    }

    // The fixed seed makes the chosen destinations repeatable. The setter holds a pointer to this
    // object, so it is declared before the world and outlives it.
    engine::Random random{5};
    engine::World world;
    std::unique_ptr<engine::PhysicsWorld> physics;
    std::unique_ptr<engine::NavWorld> nav;
    bool built = false;
    engine::Node* marker = nullptr;
    engine::Node* agentNode = nullptr;
    engine::NavMeshAgent* agent = nullptr;
    OrvoGameplay::AIDestinationSetter* setter = nullptr;
};

TEST(AIDestinationSetter, PicksReachablePointsEveryFewSeconds)
{
    NavScene scene(Vec3::Zero(), 20.0f);
    ASSERT_TRUE(scene.built);
    scene.setter->m_destinationTransform.Reset(scene.marker);
    scene.setter->m_patrolRadius = 8.0f;
    scene.setter->m_timeToChangeTarget = 1.0f;
    std::vector<Vec3> targets;
    // 400 frames are about 6.7 s. With a change each second that gives some six picks plus the
    // first place, and the check for at least 6 entries leaves one to spare.
    for (int frame = 0; frame < 400; ++frame)
    {
        scene.world.Step(k_dt);
        // Records a position only when the marker has moved. The empty test must come first,
        // because back() on an empty vector is undefined.
        if (targets.empty() || targets.back() != scene.marker->Position())
        {
            targets.push_back(scene.marker->Position());
        }
    }
    // The marker's first place, then one new point per second passed.
    EXPECT_GE(targets.size(), 6u);
    // Starts at 1, as entry 0 is where the scene put the marker and not a picked point.
    for (std::size_t i = 1; i < targets.size(); ++i)
    {
        EXPECT_LE(targets[i].Horizontal().Length(), 8.0f * 2.0f + 1e-3f);  // sphere plus search reach
        // The floor is 20 m wide around the origin, so its edges lie 10 m out on both axes.
        EXPECT_LE(std::fabs(targets[i].x), 10.0f);
        EXPECT_LE(std::fabs(targets[i].z), 10.0f);
        EXPECT_NEAR(targets[i].y, 0.0f, 0.3f);
    }
    // The timer starts again at each pick, and it can run over the interval by no more than one
    // frame.
    EXPECT_LT(scene.setter->MoveTimer(), 1.0f + k_dt);
    EXPECT_EQ(scene.agent->Destination().Horizontal(), targets.back().Horizontal());
}

TEST(AIDestinationSetter, FarFromAnyWalkableAreaSendsTheAgentToTheOrigin)
{
    // The agent stands in the middle of a walkable floor, yet the search is made around the
    // origin. With radius 30 the sphere plus the search reach ends at 60 m, while this floor
    // begins at x = 195, so nothing is found and the result is zero.
    NavScene scene({200.0f, 0.0f, 0.0f}, 10.0f);
    ASSERT_TRUE(scene.built);
    EXPECT_EQ(scene.setter->RandomNavmeshLocation(30.0f), Vec3::Zero());
}

// A template of one animated character (engine animation component, animator, generator).
std::shared_ptr<engine::Template> CharacterTemplate(std::shared_ptr<Orvo::OrvoAnimData> a_data)
{
    // The lambda captures the shared pointer by value, so the database lives as long as the
    // template does, and every spawned character uses the same one.
    return std::make_shared<engine::Template>(
        "Character",
        [a_data](engine::World& a_world, engine::Node* a_parent) -> engine::Node&
        {
            engine::Node& node = a_world.CreateNode("Spawned", a_parent);
            node.AddComponent<engine::AnimationComponent>();
            node.AddComponent<Orvo::OrvoAnimator>().m_animData.push_back(a_data);
            node.AddComponent<Orvo::OrvoConstantVelocityTrajectoryGenerator>();
            return node;
        });
}

// A spawner with a one-clip character template, plus the slider and text fields its hooks use. The
// fields are created but not attached: each test resets the references it needs.
class SpawnerScene
{
public:
    SpawnerScene()
    {
        engine::Node& ui = world.CreateNode("UI");
        slider = &world.CreateNode("Slider", &ui).AddComponent<engine::Slider>();
        columns = &world.CreateNode("Columns", &ui).AddComponent<engine::Text>();
        rows = &world.CreateNode("Rows", &ui).AddComponent<engine::Text>();
        fps = &world.CreateNode("FPS", &ui).AddComponent<engine::Text>();
        meanFps = &world.CreateNode("AveFPS", &ui).AddComponent<engine::Text>();
        intervalValue = &world.CreateNode("Interval", &ui).AddComponent<engine::Text>();
        engine::Node& node = world.CreateNode("Spawner");
        // The authored references exist before the spawner is created, as in a scene file.
        spawner = &node.AddComponent<OrvoGameplay::StressTestSpawner>();
        orvotest::DatabaseBuilder builder;
        builder.AddClip(1.0f, true);
        spawner->m_template = CharacterTemplate(builder.Build());
    }

    engine::JobSystem jobs{engine::JobBackend::Inline};
    engine::ScopedJobSystem scope{jobs};
    engine::World world;
    engine::Slider* slider = nullptr;
    engine::Text* columns = nullptr;
    engine::Text* rows = nullptr;
    engine::Text* fps = nullptr;
    engine::Text* meanFps = nullptr;
    engine::Text* intervalValue = nullptr;
    OrvoGameplay::StressTestSpawner* spawner = nullptr;
};

TEST(StressTestSpawner, GridAtOnceAndOnePerFrame)
{
    SpawnerScene scene;
    OrvoGameplay::StressTestSpawner& spawner = *scene.spawner;
    spawner.UpdateIntervalSlider.Reset(scene.slider);
    scene.slider->SetValue(0.25f);
    spawner.Spawn();
    // A copy of the list, whose pointers belong to the first grid. They must not be used once the
    // second Spawn has cleared it.
    const std::vector<Orvo::OrvoAnimator*> actors = spawner.Actors();
    // ASSERT and not EXPECT, since the checks below index up to 99.
    ASSERT_EQ(actors.size(), 100u);
    // A 10 x 10 grid with spacing 1 spans x 7.3 to 16.3 and z 12 to 21, row by row.
    const auto at = [&](std::size_t a_index) { return actors[a_index]->GetNode().Position(); };
    EXPECT_NEAR(at(0).x, 7.3f, 1e-4f);
    EXPECT_NEAR(at(0).z, 12.0f, 1e-4f);
    // The neighbour in the list is one step along z, and x moves on after ten characters. Index 99
    // is therefore 9 steps out on both axes: 7.3 + 9 = 16.3 and 12 + 9 = 21.
    EXPECT_NEAR(at(1).z, 13.0f, 1e-4f);
    EXPECT_NEAR(at(99).x, 16.3f, 1e-4f);
    EXPECT_NEAR(at(99).z, 21.0f, 1e-4f);
    EXPECT_FLOAT_EQ(actors[0]->UpdateInterval(), 0.25f);
    scene.world.Step(k_dt);

    // Spawning again clears the grid first; staggered, one character per frame.
    spawner.Rows = 2;
    spawner.Cols = 3;
    spawner.OffsetUpdates = true;
    spawner.Spawn();
    // The first character appears inside Spawn itself, and each later step adds one.
    EXPECT_EQ(spawner.Actors().size(), 1u);
    scene.world.Step(k_dt);
    EXPECT_EQ(spawner.Actors().size(), 2u);
    EXPECT_EQ(scene.world.FindAll<Orvo::OrvoAnimator>().size(), 2u);  // the first grid is gone
    for (int frame = 0; frame < 10; ++frame)
    {
        scene.world.Step(k_dt);
    }
    // Four characters were outstanding and ten frames have passed, so this also checks that
    // spawning stops at 2 x 3.
    EXPECT_EQ(spawner.Actors().size(), 6u);

    scene.slider->SetValue(0.5f);
    // Hands the slider's new value to characters that already exist; the first grid got its
    // interval when it was spawned.
    spawner.SetActorUpdateInterval();
    for (const Orvo::OrvoAnimator* actor : spawner.Actors())
    {
        EXPECT_FLOAT_EQ(actor->UpdateInterval(), 0.5f);
    }
    spawner.ClearActors();
    scene.world.Step(k_dt);
    EXPECT_TRUE(spawner.Actors().empty());
    EXPECT_TRUE(scene.world.FindAll<Orvo::OrvoAnimator>().empty());
}

TEST(StressTestSpawner, UiHooksAndFrameRateWindow)
{
    SpawnerScene scene;
    OrvoGameplay::StressTestSpawner& spawner = *scene.spawner;
    spawner.ColumnsInputField.Reset(scene.columns);
    spawner.RowsInputField.Reset(scene.rows);
    spawner.FPS.Reset(scene.fps);
    spawner.AveFPS.Reset(scene.meanFps);
    spawner.UpdateIntervalSlider.Reset(scene.slider);
    spawner.UpdateIntervalValue.Reset(scene.intervalValue);

    struct Row
    {
        const char* text;
        int expected;
    };
    // The rows build on each other. " 7 " is accepted with its spaces and sets 7, then "abc",
    // "3.5" and the empty text are refused and leave that 7 in place. "-2" is a whole number and
    // is taken as it is. Reordering the rows changes the expected values.
    for (const Row& row : {Row{"12", 12}, Row{" 7 ", 7}, Row{"abc", 7}, Row{"3.5", 7}, Row{"", 7}, Row{"-2", -2}})
    {
        scene.columns->m_text = row.text;
        spawner.SetColums();
        EXPECT_EQ(spawner.Cols, row.expected) << "'" << row.text << "'";
    }
    scene.rows->m_text = "4";
    spawner.SetRows();
    EXPECT_EQ(spawner.Rows, 4);
    // 0.125 is exact in binary, so the text compared below carries no rounding digits.
    scene.slider->SetValue(0.125f);
    spawner.SetUpdateIntervalValue();
    EXPECT_EQ(scene.intervalValue->m_text, "0.125");

    // 60 frames at 50 fps, then 30 at 25 fps: the mean of the last 60 is 37.5.
    for (int frame = 0; frame < 60; ++frame)
    {
        scene.world.Step(0.02f);
    }
    EXPECT_EQ(scene.fps->m_text, "50");
    EXPECT_EQ(scene.meanFps->m_text, "50");
    for (int frame = 0; frame < 30; ++frame)
    {
        scene.world.Step(0.04f);
    }
    EXPECT_EQ(scene.fps->m_text, "25");
    // The window holds 30 frames of each rate: (30 * 50 + 30 * 25) / 60 = 37.5. This is the mean
    // of the per-frame rates; 60 frames divided by their 1.8 s would give 33.3 instead.
    EXPECT_NEAR(spawner.MeanFps(), 37.5f, 1e-3f);
}

}  // namespace
