// The order of one frame and the fixed physics step.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/scene/World.h"
#include "tests/engine/scene/Recorder.h"

namespace
{
using scenetest::Recorder;

// Steps an engine::World through whole frames and checks the order in which component hooks and
// system slots run, how many fixed physics steps a frame gets, and which calls are refused.
// Components such as ClockReader and Recorder, and lambdas registered with AddSystem, write what
// they see into vectors or counters that the tests compare after World::Step. The physics delta,
// systems and components are set up before the step that is to show them. Refusals are checked
// through LogCapture, together with the clock or the setting that must stay unchanged.
struct StepCase
{
    const char* name;
    float frameDelta;
    // Expected physics steps for each frame. Its length also decides how many frames the test
    // runs.
    std::vector<int> stepsPerFrame;
};

class PhysicsSteps : public ::testing::TestWithParam<StepCase>
{
};

// A component that notes the clock as it sees it inside each physics step and frame.
class ClockReader : public engine::Component
{
public:
    std::vector<int> stepsPerFrame;
    std::vector<double> stepTimes;
    std::vector<float> stepDeltas;
    std::vector<float> frameDeltas;
    // Steps counted since the last OnUpdate. This matches one frame only because the physics steps
    // of a frame run before its update.
    int stepsThisFrame = 0;

    void OnPhysicsStep() override
    {
        ++stepsThisFrame;
        // GetTime() answers differently inside a physics step than in OnUpdate, so the clock has
        // to be read here, not after the frame.
        stepTimes.push_back(GetTime().GameTime());
        stepDeltas.push_back(GetTime().DeltaTime());
    }
    void OnUpdate() override
    {
        // Closes the count for the frame. A frame without a physics step pushes 0, which keeps the
        // vector aligned with the frame numbers.
        stepsPerFrame.push_back(stepsThisFrame);
        stepsThisFrame = 0;
        frameDeltas.push_back(GetTime().DeltaTime());
    }
};

TEST_P(PhysicsSteps, FallDueFromTheAccumulatedFrameTime)
{
    const StepCase& c = GetParam();
    engine::World world;
    world.SetPhysicsDelta(1.0f / 50.0f);
    auto& clock = world.CreateNode("Clock").AddComponent<ClockReader>();
    for (std::size_t i = 0; i < c.stepsPerFrame.size(); ++i)
    {
        world.Step(c.frameDelta);
    }
    EXPECT_EQ(clock.stepsPerFrame, c.stepsPerFrame);
    // Inside step k the game time is the step's own time and the delta is the physics delta.
    for (std::size_t k = 0; k < clock.stepTimes.size(); ++k)
    {
        // The first step carries time 0.02, not 0: step k stands for the end of its interval, so k
        // = 2 expects 0.06. The tolerance absorbs the rounding of the float delta.
        EXPECT_NEAR(clock.stepTimes[k], 0.02 * static_cast<double>(k + 1), 1e-6) << "step " << k;
        EXPECT_FLOAT_EQ(clock.stepDeltas[k], 0.02f);
    }
    for (float delta : clock.frameDeltas)
    {
        // By the time of the update the clock must show the frame delta again, after the steps had
        // shown the physics delta.
        EXPECT_FLOAT_EQ(delta, c.frameDelta);
    }
}

// A step runs in the frame whose end reaches its due time. At 1/60 s the first frame ends at
// 0.0167, before 0.02, and gets none; the sixth ends at 0.1 and gets the fifth step; the seventh
// ends at 0.1167, before 0.12, and gets none again. A step due exactly at the frame's end still
// counts, so a 0.1 s frame runs five.
INSTANTIATE_TEST_SUITE_P(FrameDeltas, PhysicsSteps,
                         ::testing::Values(StepCase{"Dt25", 1.0f / 25.0f, {2, 2, 2, 2, 2, 2}},
                                           StepCase{
                                               "Dt60", 1.0f / 60.0f, {0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1}},
                                           StepCase{"Dt100", 1.0f / 100.0f, {0, 1, 0, 1, 0, 1, 0, 1}},
                                           StepCase{"LongFrame", 0.1f, {5, 5}}),
                         [](const auto& a_info) { return std::string(a_info.param.name); });

TEST(FrameLoop, RunsEveryPhaseInOrder)
{
    // Declared before the world so that it is destroyed after it, since the systems and the
    // recorder keep a reference to it.
    std::vector<std::string> log;
    engine::World world;
    world.SetPhysicsDelta(0.02f);
    // Puts one logging system on each slot. The phase name is read while the system runs, so the
    // log shows the phase the world reports at that moment.
    for (engine::EFrameSlot slot : engine::k_frameSlots)
    {
        world.AddSystem(slot, [&log](engine::World& a_world)
                        { log.push_back(std::string(engine::FramePhaseName(a_world.Phase())) + " slot"); });
    }
    engine::Node& node = world.CreateNode("N");
    // The root-motion slot delivers to the node, as the animation module will.
    world.AddSystem(engine::EFrameSlot::RootMotion, [&node](engine::World&) { node.SendRootMotion(); });
    // The last argument makes the recorder put the phase name before the hook, as in "physics-step
    // r.OnStart".
    auto& recorder = node.AddComponent<Recorder>(log, "r", true);
    auto& caller = world.CreateNode("Caller").AddComponent<engine::Component>();
    caller.RegisterOperation(
        "Later", [&log, &world]
        { log.push_back(std::string(engine::FramePhaseName(world.Phase())) + " delayed call"); });
    // A delay of zero does not call at once: the operation waits for the sequences phase, which
    // comes after the update.
    caller.CallDelayed("Later", 0.0f);
    recorder.m_onUpdate = [](Recorder& a_self) { a_self.Destroy(); };
    // Drops the OnCreate and OnEnable lines that were logged while the recorder was being added.
    log.clear();

    world.Step(0.04f);  // two physics steps

    // A physics step finishes its three slots before the next step begins, so the block appears
    // twice. OnStart appears once, in the first physics step, because that is the first phase in
    // which the recorder takes part.
    const std::vector<std::string> expected = {
        "frame-start slot",
        "physics-step r.OnStart",
        "physics-step r.OnPhysicsStep",
        "physics-animation slot",
        "physics-simulation slot",
        "triggers slot",
        "physics-step r.OnPhysicsStep",
        "physics-animation slot",
        "physics-simulation slot",
        "triggers slot",
        "update r.OnUpdate",
        "sequences delayed call",
        "navigation slot",
        "animation slot",
        "root-motion slot",
        // r asked to be destroyed in its update: no root motion or after-animation any more.
        "tweens slot",
        "draw slot",
        "end-of-frame r.OnDisable",
        "end-of-frame r.OnDestroy",
    };
    EXPECT_EQ(log, expected);
}

TEST(FrameLoop, DeliversRootMotionAndAfterAnimationToRunningComponents)
{
    std::vector<std::string> log;
    engine::World world;
    engine::Node& node = world.CreateNode("N");
    world.AddSystem(engine::EFrameSlot::RootMotion, [&node](engine::World&) { node.SendRootMotion(); });
    node.AddComponent<Recorder>(log, "on", true);
    // Disabled before its first frame, so it must not even get OnStart. The clear below removes
    // the lines logged during setup.
    node.AddComponent<Recorder>(log, "off", true).SetEnabled(false);
    log.clear();
    // The frame is too short for a physics step, so OnStart falls into the update phase here.
    world.Step(0.01f);
    const std::vector<std::string> expected = {"update on.OnStart", "update on.OnUpdate",
                                               "root-motion on.OnRootMotion",
                                               "after-animation on.OnAfterAnimation"};
    EXPECT_EQ(log, expected);
}

TEST(FrameLoop, RemovedSystemsNoLongerRun)
{
    engine::World world;
    int calls = 0;
    const auto id = world.AddSystem(engine::EFrameSlot::Navigation, [&calls](engine::World&) { ++calls; });
    world.Step(0.01f);
    world.RemoveSystem(id);
    world.Step(0.01f);
    // The first step made the one call; the second, after the removal, must add none.
    EXPECT_EQ(calls, 1);
}

TEST(FrameLoop, AddSystemRefusesAnEmptySystemAndASlotThatDoesNotExist)
{
    engine::World world;
    engine::LogCapture capture;
    // Zero is the id returned for a refused system.
    EXPECT_EQ(world.AddSystem(engine::EFrameSlot::Draw, nullptr), 0u);
    // The slots count from 0, so the slot count itself is the first value past the end, here 9.
    EXPECT_EQ(
        world.AddSystem(static_cast<engine::EFrameSlot>(engine::k_frameSlotCount), [](engine::World&) {}),
        0u);
    EXPECT_EQ(
        capture.Texts(engine::LogLevel::Error),
        (std::vector<std::string>{"World::AddSystem: empty system", "World::AddSystem: no frame slot 9"}));
    // A frame must still run after the refusals. Had the empty system been stored, this step would
    // reach it.
    world.Step(0.01f);
}

TEST(FrameLoop, RefusesDeltasThatAreNegativeOrNotFinite)
{
    engine::World world;
    int steps = 0;
    // This slot runs once per physics step, so the counter shows whether a refused delta started
    // any.
    world.AddSystem(engine::EFrameSlot::PhysicsSimulation, [&steps](engine::World&) { ++steps; });
    engine::LogCapture capture;
    // An infinite delta used to leave the physics steps chasing the frame clock for ever.
    for (const float delta :
         {-0.01f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        world.Step(delta);
    }
    EXPECT_EQ(capture.Count(engine::LogLevel::Error), 3u);
    EXPECT_EQ(capture.Texts(engine::LogLevel::Error).back(), "Frame delta must be finite");
    // A refused delta must not count as a frame either, so the clock stays where it was.
    EXPECT_EQ(world.GetTime().FrameCount(), 0u);
    EXPECT_EQ(steps, 0);
}

struct StepCapCase
{
    const char* name;
    float physicsDelta;
    float frameDelta;
    int frames;
    int expectedSteps;      // physics steps run over all frames
    double expectedDropped; // seconds of physics time skipped
};

class PhysicsStepCap : public ::testing::TestWithParam<StepCapCase>
{
};

// A huge frame or a tiny step used to run steps without bound (or for ever, once the step no
// longer moved the double clock); the cap bounds the steps and keeps the step grid.
TEST_P(PhysicsStepCap, BoundsTheStepsOfAFrameAndReportsTheDroppedTime)
{
    const StepCapCase& c = GetParam();
    engine::World world;
    world.SetPhysicsDelta(c.physicsDelta);
    auto& clock = world.CreateNode("Clock").AddComponent<ClockReader>();
    engine::LogCapture capture;
    for (int i = 0; i < c.frames; ++i)
    {
        world.Step(c.frameDelta);
    }
    EXPECT_EQ(static_cast<int>(clock.stepTimes.size()), c.expectedSteps);
    // The tolerance grows with the expected value: 1e-6 s when nothing is dropped, about 1000 s
    // for the frame of 1e9 s.
    EXPECT_NEAR(world.DroppedPhysicsTime(), c.expectedDropped, 1e-6 * (1.0 + c.expectedDropped));
    // Never more than one step behind the frame clock after a frame.
    EXPECT_LE(world.GetTime().FrameTime() - world.GetTime().PhysicsTime(), c.physicsDelta * 1.0001);
    // The warning comes once per world, not once per frame: OneSecondFrame drops time in both of
    // its frames and still expects a single one.
    EXPECT_EQ(capture.Count(engine::LogLevel::Warning), c.expectedDropped > 0.0 ? 1u : 0u);
    EXPECT_EQ(capture.Count(engine::LogLevel::Error), 0u);
}

// The cap is 16 steps. A frame of 0.32 s needs exactly 16, so nothing is dropped. A frame of 1 s
// needs 50, runs 16 and drops 34 * 0.02 = 0.68 s, which makes 1.36 s over two frames. With a step
// of 1e-30 s the 48 steps cover next to nothing, so the whole 0.06 s counts as dropped.
INSTANTIATE_TEST_SUITE_P(
    Frames, PhysicsStepCap,
    ::testing::Values(StepCapCase{"SixteenStepsFit", 0.02f, 0.32f, 1, 16, 0.0},
                      StepCapCase{"OneSecondFrame", 0.02f, 1.0f, 2, 32, 1.36},
                      StepCapCase{"HugeFrame", 0.02f, 1e9f, 1, 16, 1e9 - 0.32},
                      StepCapCase{"TinyStep", 1e-30f, 0.02f, 3, 48, 0.06}),
    [](const auto& a_info) { return std::string(a_info.param.name); });

TEST(FrameLoop, RefusesAStepCapBelowOne)
{
    engine::World world;
    engine::LogCapture capture;
    world.SetMaxPhysicsStepsPerFrame(0);
    EXPECT_EQ(capture.Texts(engine::LogLevel::Error),
              std::vector<std::string>{"At least one physics step per frame is needed, got 0"});
    // The refused value leaves the default cap in place.
    EXPECT_EQ(world.MaxPhysicsStepsPerFrame(), 16);
}

TEST(FrameLoop, RefusesToStepFromInsideAFrame)
{
    engine::World world;
    // The inner call comes while the outer frame is still running. It must be refused without
    // harming that frame, which then counts as the only one.
    world.AddSystem(engine::EFrameSlot::Draw, [](engine::World& a_world) { a_world.Step(0.01f); });
    engine::LogCapture capture;
    world.Step(0.01f);
    EXPECT_EQ(capture.Texts(engine::LogLevel::Error),
              std::vector<std::string>{"World::Step called from inside a frame"});
    EXPECT_EQ(world.GetTime().FrameCount(), 1u);
}

}  // namespace
