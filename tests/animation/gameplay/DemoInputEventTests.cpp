// The demo input's slide and jump on the built-in set: each key starts its event definition (the
// data/demo/events assets), the slide halves the capsule until its event ends, the jump switches
// gravity off, lands where the downward ray found the ground, and both hand back to matching.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>

#include "animation/core/OrvoAnimator.h"
#include "animation/core/OrvoEventDefinition.h"
#include "animation/gameplay/ExampleDemoInput.h"
#include "animation/gameplay/LocomotionSpeedRamp.h"
#include "animation/rootmotion/CapsuleControllerWrapper.h"
#include "animation/rootmotion/OrvoRootMotionApplicator.h"
#include "animation/trajectory/OrvoTrajectoryGenerator.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInputDevice.h"
#include "engine/jobs/JobSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "scenarios/databases/DefaultDatabase.h"

namespace
{
using engine::Vec3;
using OrvoGameplay::ExampleDemoInput;

constexpr float k_dt = 1.0f / 60.0f;
constexpr float k_height = 1.8f;

std::shared_ptr<Orvo::OrvoEventDefinition> LoadDefinition(const char* a_name,
                                                          const std::shared_ptr<Orvo::OrvoAnimData>& a_data)
{
    std::string error;
    auto d = Orvo::OrvoEventDefinition::LoadFile(std::string(ORVO_DATA_DIR) + "/demo/events/" + a_name + ".json", error);
    EXPECT_NE(d, nullptr) << error;
    if (d != nullptr)
    {
        d->SetTargetAnimData(a_data);
        EXPECT_GE(d->Id, 0) << a_name;
    }
    return d;
}

// A runner on a long floor (top at 0), driven north by the stick at 0.8; beyond a_platformFrom
// (metres north) a platform a_platformTop high, when that is above 0.
class Runner
{
public:
    explicit Runner(float a_platformFrom = 0.0f, float a_platformTop = 0.0f)
    {
        const scenarios::DefaultDatabase& baked = scenarios::BakedDefaultDatabase();
        input.SetDevice(&device);
        engine::Node& floor = world.CreateNode("Floor");
        floor.SetPosition({0.0f, -0.5f, 40.0f});
        floor.AddComponent<engine::BoxCollider>().SetSize({20.0f, 1.0f, 100.0f});
        if (a_platformTop > 0.0f)
        {
            engine::Node& platform = world.CreateNode("Platform");
            platform.SetPosition({0.0f, 0.5f * a_platformTop, a_platformFrom + 25.0f});
            platform.AddComponent<engine::BoxCollider>().SetSize({20.0f, a_platformTop, 50.0f});
        }
        hero = &world.CreateNode("Hero");
        capsule = &hero->AddComponent<engine::CapsuleController>();
        capsule->SetHeight(k_height);
        capsule->SetRadius(0.3f);
        capsule->SetCenter({0.0f, 0.5f * k_height, 0.0f});
        hero->AddComponent<OrvoGameplay::CapsuleControllerWrapper>();
        applicator = &hero->AddComponent<Orvo::OrvoRootMotionApplicator>();
        applicator->SetEnableGravity(true);
        hero->AddComponent<engine::AnimationComponent>().SetSkeleton(baked.skeleton);
        animator = &hero->AddComponent<Orvo::OrvoAnimator>();
        animator->m_animData.push_back(baked.data);
        animator->m_rootMotionMode = Orvo::EOrvoRootMotion::RootMotionApplicator;
        generator = &hero->AddComponent<Orvo::OrvoTrajectoryGenerator>();
        generator->SetMaxSpeed(ExampleDemoInput::k_generalMaxSpeed);
        generator->m_customInput = true;
        generator->SetInput({0.0f, 0.8f});
        hero->AddComponent<OrvoGameplay::LocomotionSpeedRamp>();
        demoInput = &hero->AddComponent<ExampleDemoInput>();
        demoInput->m_slideDefinition = LoadDefinition("slide", baked.data);
        demoInput->m_jumpDefinition = LoadDefinition("jump", baked.data);
    }
    ~Runner() { physics.reset(); }

    void Step(int a_frames = 1)
    {
        for (int i = 0; i < a_frames; ++i)
        {
            world.Step(k_dt);
        }
    }
    // Presses a_key on the next frame and releases it a few frames later.
    void Press(engine::EKey a_key)
    {
        const std::uint64_t next = world.GetTime().FrameCount() + 1;
        device.SetKey(next, a_key, true);
        device.SetKey(next + 5, a_key, false);
        Step();
    }
    // Runs until the demo input is back in its general state; returns the frames run.
    int RunUntilGeneral(int a_maxFrames)
    {
        int frames = 0;
        while (demoInput->State() != ExampleDemoInput::EState::General && frames < a_maxFrames)
        {
            Step();
            ++frames;
        }
        return frames;
    }
    int ChosenClip() const { return animator->m_chosenPose.PrimaryClipId; }

    engine::JobSystem jobs{engine::JobBackend::Inline};
    engine::ScopedJobSystem scope{jobs};
    engine::World world;
    std::unique_ptr<engine::PhysicsWorld> physics = std::make_unique<engine::PhysicsWorld>(world);
    engine::Input input{world};
    engine::ScriptedInputDevice device;
    engine::Node* hero = nullptr;
    engine::CapsuleController* capsule = nullptr;
    Orvo::OrvoRootMotionApplicator* applicator = nullptr;
    Orvo::OrvoAnimator* animator = nullptr;
    Orvo::OrvoTrajectoryGenerator* generator = nullptr;
    ExampleDemoInput* demoInput = nullptr;
};

// What a jump did, from the press to the demo input's return to its general state.
struct JumpRun
{
    bool started = false;
    Vec3 asked;               // the landing asked for, right after the press
    float closest = 1e9f;     // the root's nearest horizontal approach to it
    float heightThere = 0.0f; // the root's height on that frame
    float highest = -1e9f;
    bool gravityEverOn = false;
    int frames = 0;
    float heightAfter = 0.0f;  // half a second after the jump
    std::size_t logLines = 0;
};

JumpRun Jump(float a_platformFrom, float a_platformTop)
{
    JumpRun j;
    engine::LogCapture log;
    Runner run(a_platformFrom, a_platformTop);
    run.Step(150);  // up to a run
    run.Press(engine::EKey::Space);
    j.started = run.demoInput->State() == ExampleDemoInput::EState::Jumping && run.animator->IsEventPlaying() &&
                run.animator->CurrentEvent().EventId == run.animator->CurrentAnimData()->EventIdFromName("jump") &&
                !run.applicator->EnableGravity();
    j.asked = run.animator->NextEventContact_Desired_World().Position;
    while (run.demoInput->State() == ExampleDemoInput::EState::Jumping && j.frames < 300)
    {
        run.Step();
        ++j.frames;
        const Vec3 root = run.hero->Position();
        j.highest = std::max(j.highest, root.y);
        j.gravityEverOn = j.gravityEverOn || (run.applicator->EnableGravity() &&
                                              run.demoInput->State() == ExampleDemoInput::EState::Jumping);
        const float gap = engine::Distance(root.Horizontal(), j.asked.Horizontal());
        if (gap < j.closest)
        {
            j.closest = gap;
            j.heightThere = root.y;
        }
    }
    EXPECT_TRUE(run.applicator->EnableGravity());
    run.Step(30);
    j.heightAfter = run.hero->Position().y;
    j.logLines = log.Count();
    return j;
}

TEST(ExampleDemoInput, SlideHalvesTheCapsuleWhileItsEventPlaysAndHandsBackToMatching)
{
    ASSERT_NE(scenarios::BakedDefaultDatabase().data, nullptr);
    engine::LogCapture log;
    Runner run;
    run.Step(150);  // up to a run
    const float before = run.hero->Position().z;
    run.Press(engine::EKey::LeftControl);
    EXPECT_EQ(run.demoInput->State(), ExampleDemoInput::EState::Sliding);
    ASSERT_TRUE(run.animator->IsEventPlaying());
    EXPECT_EQ(run.animator->CurrentEvent().EventId, run.animator->CurrentAnimData()->EventIdFromName("slide"));
    const int slideClip = run.ChosenClip();
    EXPECT_FLOAT_EQ(run.capsule->Height(), 0.5f * k_height);
    EXPECT_FLOAT_EQ(run.capsule->Center().y, 0.25f * k_height + 0.05f);

    const int frames = run.RunUntilGeneral(300);
    EXPECT_LT(frames, 300);
    EXPECT_FALSE(run.animator->IsEventPlaying());
    EXPECT_FLOAT_EQ(run.capsule->Height(), k_height);
    EXPECT_FLOAT_EQ(run.capsule->Center().y, 0.5f * k_height);
    // It slid on along the ground, and the search takes it out of the slide into the run.
    EXPECT_GT(run.hero->Position().z - before, 2.0f);
    EXPECT_NEAR(run.hero->Position().y, 0.0f, 0.05f);
    run.Step(60);
    EXPECT_NE(run.ChosenClip(), slideClip);
    EXPECT_EQ(log.Count(), 0u);
}

TEST(ExampleDemoInput, JumpFliesWithoutGravityAndLandsOnTheGroundTheRayFound)
{
    ASSERT_NE(scenarios::BakedDefaultDatabase().data, nullptr);
    const JumpRun flat = Jump(0.0f, 0.0f);
    EXPECT_TRUE(flat.started);
    // The asked root stands on the ground found (up to the clip's root a frame before touchdown).
    EXPECT_NEAR(flat.asked.y, 0.0f, 0.02f);
    // The same run with a platform 0.2 m high from half a metre short of that landing: the ray
    // finds its top, and the landing is raised onto it (the clip itself lands at its start height).
    const JumpRun raised = Jump(flat.asked.z - 0.5f, 0.2f);
    EXPECT_TRUE(raised.started);
    EXPECT_NEAR(raised.asked.y, 0.2f, 0.02f);
    EXPECT_NEAR(raised.asked.z, flat.asked.z, 1e-3f);
    for (const auto& [name, j, ground] : {std::tuple<const char*, const JumpRun&, float>{"flat", flat, 0.0f},
                                          {"raised", raised, 0.2f}})
    {
        SCOPED_TRACE(name);
        EXPECT_LT(j.frames, 300);
        EXPECT_FALSE(j.gravityEverOn);       // off until the event is over
        EXPECT_GT(j.highest, ground + 0.15f);  // it left the ground
        EXPECT_LT(j.closest, 0.06f);         // passes within a frame of travel of the landing
        EXPECT_NEAR(j.heightThere, ground, 0.05f);
        EXPECT_NEAR(j.heightAfter, ground, 0.05f);
        EXPECT_EQ(j.logLines, 0u);
    }
}

}  // namespace
