// Input: edges across frames, the one-physics-step rule for frames with 0, 1 and 2 steps,
// keys, mouse, axes, touches, unknown names, and scripts from JSON.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInputDevice.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace engine::test
{
namespace
{

using Lines = std::vector<std::string>;

// Dyadic times so that the fixed-step accumulator is exact.
constexpr float k_physicsDelta = 1.0f / 32.0f;

// Drives a world frame by frame with a scripted device and checks what game code reads from the
// input in physics steps, in updates and between frames. The scene holds the world, the input, the
// device and a shared log; a test scripts the device by frame number, counted from 1, and then
// calls Step, during which the device is sampled before components run. Probes append what they
// read to the log, so the order of its lines also proves the order of the calls. The script tests
// at the end feed the same device from JSON and compare the exact error texts.
struct InputScene
{
    World world;
    // Members are built in declaration order, so the world has to stand above the input that is
    // constructed from it.
    Input input{world};
    ScriptedInputDevice device;
    Lines log;

    InputScene()
    {
        world.SetPhysicsDelta(k_physicsDelta);
        input.SetDevice(&device);
    }
};

// Records "<frame>.<step> <what>" for each reading it makes, in updates and physics steps.
class Probe : public Component
{
public:
    // The scene is kept by reference, which suits a probe that lives in a world owned by that same
    // scene. The label tells several probes apart in the shared log.
    Probe(InputScene& a_scene, std::string a_label) : m_scene(a_scene), m_label(std::move(a_label)) {}
    void OnPhysicsStep() override { Read("step"); }
    void OnUpdate() override { Read("update"); }

private:
    // Asks for all three states on each call, so one line can carry two of them: a fresh press
    // reads as both down and held, a release as up alone.
    void Read(const char* a_where)
    {
        Input& input = m_scene.input;
        std::string what;
        if (input.GetButtonDown("Jump"))
        {
            what += " down";
        }
        if (input.GetButton("Jump"))
        {
            what += " held";
        }
        if (input.GetButtonUp("Jump"))
        {
            what += " up";
        }
        // A reading with nothing to report leaves no line, so the expected logs also prove that
        // the other frames were silent.
        if (!what.empty())
        {
            // The step index counts from 1 within a frame and is 0 during updates: "2.1" is the
            // first physics step of frame 2, "2.0" its update.
            m_scene.log.push_back(Str(GetTime().FrameCount(), ".", GetWorld().PhysicsStepIndex(), " ",
                                      m_label, " ", a_where, what));
        }
    }
    InputScene& m_scene;
    std::string m_label;
};

TEST(Input, DownHeldUpAcrossFrames)
{
    InputScene scene;
    scene.world.CreateNode("P").AddComponent<Probe>(scene, "p");
    // Down from frame 2, released in frame 4: held in frames 2 and 3, up in frame 4.
    scene.device.Press("Jump", 2, 4);
    for (int i = 0; i < 5; ++i)
    {
        scene.world.Step(k_physicsDelta);
    }
    // Within a frame the physics step runs before the update, and both see the same edge. Reading
    // it in the step does not use it up for the update.
    EXPECT_EQ(scene.log, (Lines{"2.1 p step down held", "2.0 p update down held", "3.1 p step held",
                                "3.0 p update held", "4.1 p step up", "4.0 p update up"}));
}

// A press at frame 3 and its release at frame 6, with frames of a quarter, a half, one and two
// physics steps: each edge reaches exactly one physics step, the first that runs after it.
TEST(Input, EachEdgeIsSeenByExactlyOnePhysicsStep)
{
    struct Case
    {
        const char* label;
        float frameDelta;
        int steps;       // physics steps in frames 1..8
        Lines expected;  // the steps that saw an edge
    };
    // With a quarter step per frame, steps run in frames 4 and 8 only. The press of frame 3 is
    // therefore kept for 4.1 and the release of frame 6 for 8.1; an edge that lived for just its
    // own frame would be lost to physics.
    const Case cases[] = {
        {"one step per frame", k_physicsDelta, 8, {"3.1 down", "6.1 up"}},
        {"two steps per frame", 2.0f * k_physicsDelta, 16, {"3.1 down", "6.1 up"}},
        // Steps in frames 2, 4, 6, 8: the press of frame 3 waits for frame 4's step.
        {"a step every other frame", 0.5f * k_physicsDelta, 4, {"4.1 down", "6.1 up"}},
        // Steps in frames 4 and 8.
        {"a step every fourth frame", 0.25f * k_physicsDelta, 2, {"4.1 down", "8.1 up"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        InputScene scene;
        // Logs edges only, without the held state, so each expected list names just the steps that
        // saw a change.
        struct StepProbe : Component
        {
            InputScene* scene = nullptr;
            int steps = 0;
            void OnPhysicsStep() override
            {
                ++steps;
                const std::string at = Str(GetTime().FrameCount(), ".", GetWorld().PhysicsStepIndex());
                if (scene->input.GetButtonDown("Jump"))
                {
                    scene->log.push_back(at + " down");
                }
                if (scene->input.GetButtonUp("Jump"))
                {
                    scene->log.push_back(at + " up");
                }
            }
        };
        auto& probe = scene.world.CreateNode("P").AddComponent<StepProbe>();
        // The probe is made without arguments, so its scene must be set before the first Step,
        // which dereferences the pointer.
        probe.scene = &scene;
        scene.device.Press("Jump", 3, 6);
        for (int frame = 1; frame <= 8; ++frame)
        {
            scene.world.Step(c.frameDelta);
        }
        // Guards the premise of the case: with a different number of steps the expected edge
        // positions would mean nothing.
        EXPECT_EQ(probe.steps, c.steps);
        EXPECT_EQ(scene.log, c.expected);
    }
}

TEST(Input, EveryReaderOfAStepSeesTheEdgeAndUpdatesSeeTheirFrame)
{
    // Two readers in the step and one in the update of a two-step frame.
    InputScene scene;
    scene.world.CreateNode("A").AddComponent<Probe>(scene, "a");
    scene.world.CreateNode("B").AddComponent<Probe>(scene, "b");
    // Sets the state from frame 1 on with no release, so the button stays held through both steps
    // and the update.
    scene.device.SetButton(1, "Jump", true);
    scene.world.Step(2.0f * k_physicsDelta);
    // The first step shows the edge to both readers, so reading does not consume it; the second
    // step shows only the held state. The updates run after both steps and still see the edge,
    // because they look at the whole frame.
    EXPECT_EQ(scene.log, (Lines{"1.1 a step down held", "1.1 b step down held", "1.2 a step held",
                                "1.2 b step held", "1.0 a update down held", "1.0 b update down held"}));
}

// The device is sampled in the frame-start slot, once per frame, whether the frame has no
// physics step, one or two, and whether anyone reads; frame-start code after the Input sees the
// frame's sample.
TEST(Input, SamplesOncePerFrameAtFrameStart)
{
    // Notes the frame and phase of each sample, then hands over to the base class so that the
    // scripted press still plays.
    struct PhaseDevice : ScriptedInputDevice
    {
        World* world = nullptr;
        Lines samples;
        void Sample(std::uint64_t a_frame, InputState& a_state) override
        {
            samples.push_back(Str(a_frame, " ", FramePhaseName(world->Phase())));
            ScriptedInputDevice::Sample(a_frame, a_state);
        }
    };
    InputScene scene;
    PhaseDevice device;
    device.world = &scene.world;
    // Takes the place of the device that the scene set up in its constructor.
    scene.input.SetDevice(&device);
    device.Press("Jump", 2, 3);
    Lines seen;
    // Registered after the scene has built its Input, so in the shared frame-start slot it runs
    // when the sample has been taken.
    scene.world.AddSystem(EFrameSlot::FrameStart,
                          [&](World& a_world)
                          {
                              // Only frame 2 reads: the other frames are sampled unread.
                              const std::uint64_t frame = a_world.GetTime().FrameCount();
                              if (frame == 2 && scene.input.GetButtonDown("Jump"))
                              {
                                  seen.push_back(Str(frame, " down"));
                              }
                          });
    // The accumulator holds 0.5, then 1.5, then 2.5 steps' worth of time, so the three frames run
    // zero, one and two physics steps.
    for (const float frameDelta : {0.5f * k_physicsDelta, k_physicsDelta, 2.0f * k_physicsDelta})
    {
        scene.world.Step(frameDelta);
    }
    EXPECT_EQ(device.samples, (Lines{"1 frame-start", "2 frame-start", "3 frame-start"}));
    EXPECT_EQ(seen, Lines{"2 down"});
}

TEST(Input, KeysMouseButtonsAndAxes)
{
    InputScene scene;
    // The first argument is the frame from which a value holds. Keys, buttons, axes and the
    // pointer position stay until they are set again.
    scene.device.SetKey(1, EKey::D, true);
    scene.device.SetKey(1, EKey::M, true);
    scene.device.SetMouseButton(1, 1, true);
    scene.device.SetMousePosition(1, {100, 100});
    scene.device.SetAxis(2, "Vertical", -0.25f);
    scene.device.SetKey(2, EKey::A, true);
    scene.device.SetMousePosition(2, {130, 80});
    scene.device.Scroll(2, {0, 2});
    // The readings below happen between calls to Step, so they show the state of the frame that
    // has just run.
    scene.world.Step(0.01f);
    EXPECT_TRUE(scene.input.GetKeyDown(EKey::M));
    EXPECT_TRUE(scene.input.GetKey(EKey::D));
    EXPECT_FALSE(scene.input.GetKeyDown(EKey::A));
    EXPECT_TRUE(scene.input.GetMouseButtonDown(1));
    EXPECT_TRUE(scene.input.GetButton("Fire2"));  // bound to mouse 1
    EXPECT_FALSE(scene.input.GetMouseButton(0));
    EXPECT_FALSE(scene.input.GetMouseButton(9));
    // Comes from the D key alone, as the device sets no Horizontal axis.
    EXPECT_EQ(scene.input.GetAxis("Horizontal"), 1.0f);
    EXPECT_EQ(scene.input.GetAxis("Mouse X"), 0.0f) << "no motion before the first frame";
    // In frame 2, M is still held but no longer newly down, and A joins the D held since frame 1:
    // -1 + 1 = 0.
    scene.world.Step(0.01f);
    EXPECT_FALSE(scene.input.GetKeyDown(EKey::M));
    EXPECT_TRUE(scene.input.GetKey(EKey::M));
    EXPECT_EQ(scene.input.GetAxis("Horizontal"), 0.0f) << "A and D cancel";
    EXPECT_EQ(scene.input.GetAxisRaw("Vertical"), -0.25f) << "the device's value wins";
    // The axis is a tenth of the pointer's motion: (130 - 100) * 0.1 = 3 and (80 - 100) * 0.1 =
    // -2.
    EXPECT_FLOAT_EQ(scene.input.GetAxis("Mouse X"), 3.0f);
    EXPECT_FLOAT_EQ(scene.input.GetAxis("Mouse Y"), -2.0f);
    EXPECT_EQ(scene.input.GetAxis("Mouse ScrollWheel"), 2.0f);
    EXPECT_EQ(scene.input.MousePosition(), Vec2(130, 80));
    scene.world.Step(0.01f);
    EXPECT_EQ(scene.input.GetAxis("Mouse ScrollWheel"), 0.0f) << "scroll is one frame's";
    // The position stays at (130, 80), so there is no motion although a position is known.
    EXPECT_EQ(scene.input.GetAxis("Mouse X"), 0.0f);
}

TEST(Input, TouchPhasesAndDeltas)
{
    InputScene scene;
    // Each call gives the full set of fingers for that frame; a finger missing from the next set
    // counts as lifted.
    scene.device.SetTouches(1, {{0, {10, 10}}});
    scene.device.SetTouches(2, {{0, {15, 10}}, {1, {50, 50}}});
    scene.device.SetTouches(3, {{1, {50, 50}}});
    scene.device.SetTouches(4, {});
    struct Expected
    {
        std::vector<std::pair<int, ETouchPhase>> touches;
    };
    // A lifted finger is reported as Ended for one more frame, listed after those still down. In
    // frame 3 finger 1 therefore comes first although finger 0 was there earlier, and frame 5 is
    // empty.
    const Expected frames[] = {
        {{{0, ETouchPhase::Began}}},
        {{{0, ETouchPhase::Moved}, {1, ETouchPhase::Began}}},
        {{{1, ETouchPhase::Stationary}, {0, ETouchPhase::Ended}}},
        {{{1, ETouchPhase::Ended}}},
        {{}},
    };
    for (std::size_t f = 0; f < std::size(frames); ++f)
    {
        SCOPED_TRACE(f + 1);
        scene.world.Step(0.01f);
        // Stops the test on a wrong count, since the loop below indexes touches by the expected
        // number.
        ASSERT_EQ(scene.input.TouchCount(), static_cast<int>(frames[f].touches.size()));
        for (std::size_t i = 0; i < frames[f].touches.size(); ++i)
        {
            const Touch touch = scene.input.GetTouch(static_cast<int>(i));
            EXPECT_EQ(touch.fingerId, frames[f].touches[i].first);
            EXPECT_EQ(touch.phase, frames[f].touches[i].second);
        }
    }
    LogCapture log;
    // An index out of range gives a default touch and one logged error, so the caller still gets a
    // value it can read.
    EXPECT_EQ(scene.input.GetTouch(0).fingerId, 0);
    EXPECT_EQ(log.Texts(LogLevel::Error), Lines{"Input: touch index 0 out of range (0 touches)"});
}

TEST(Input, TouchDeltaIsTheMotionSinceTheLastFrame)
{
    InputScene scene;
    // Finger id 7 sits at index 0: GetTouch takes the position in the list, not the id.
    scene.device.SetTouches(1, {{7, {10, 10}}});
    scene.device.SetTouches(2, {{7, {13, 6}}});
    scene.world.Step(0.01f);
    // A touch that has just begun has no earlier position, so its delta is zero. The next one is
    // (13 - 10, 6 - 10) = (3, -4).
    EXPECT_EQ(scene.input.GetTouch(0).deltaPosition, Vec2(0, 0));
    scene.world.Step(0.01f);
    EXPECT_EQ(scene.input.GetTouch(0).deltaPosition, Vec2(3, -4));
    EXPECT_EQ(scene.input.GetTouch(0).position, Vec2(13, 6));
}

TEST(Input, UnknownNamesWarnOnceAndReadNothing)
{
    InputScene scene;
    // A binding is enough to make a button name known even while its key is up, and a value from
    // the device is enough for an axis. Neither may warn below.
    scene.input.BindButton("Crouch", EKey::C);
    scene.device.SetAxis(1, "Strafe", 1.0f);
    scene.world.Step(0.01f);
    LogCapture log;
    EXPECT_FALSE(scene.input.GetButton("Crouch"));
    EXPECT_EQ(scene.input.GetAxis("Strafe"), 1.0f);
    EXPECT_FALSE(scene.input.GetButtonDown("Jum"));
    // The second read of the same wrong name goes through another method and still adds no second
    // warning.
    EXPECT_FALSE(scene.input.GetButton("Jum"));
    EXPECT_EQ(scene.input.GetAxis("Horizontel"), 0.0f);
    EXPECT_EQ(log.Texts(LogLevel::Warning),
              (Lines{"Input: unknown button 'Jum'", "Input: unknown axis 'Horizontel'"}));
}

TEST(Input, OfFindsTheWorldsInput)
{
    World world;
    EXPECT_EQ(Input::Of(world), nullptr);
    {
        // The inner scope ends the Input before its world, to show that the world forgets it and
        // does not hand out a dangling pointer.
        Input input(world);
        EXPECT_EQ(Input::Of(world), &input);
        // No device: nothing is held.
        world.Step(0.01f);
        EXPECT_FALSE(input.GetButton("Jump"));
        EXPECT_EQ(input.TouchCount(), 0);
    }
    EXPECT_EQ(Input::Of(world), nullptr);
}

TEST(ScriptedInputDevice, PlaysAJsonTimeline)
{
    // Frame 2 has no entry on purpose: it shows what carries over between keyframes and what lasts
    // a single frame.
    const char* text = R"({"frames": [
        {"frame": 1, "buttons": {"Jump": true}, "axes": {"Horizontal": 0.5}, "keys": {"LeftShift": true},
         "mouseButtons": {"0": true}, "mousePosition": [4, 5], "touches": [{"id": 3, "position": [1, 2]}]},
        {"frame": 3, "buttons": {"Jump": false}, "scroll": [0, -1], "touches": []}
    ]})";
    auto device = ScriptedInputDevice::LoadFromText(text, "script.json");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->KeyframeCount(), 2u);
    InputScene scene;
    scene.input.SetDevice(device.get());
    scene.world.Step(0.01f);
    EXPECT_TRUE(scene.input.GetButtonDown("Jump"));
    EXPECT_EQ(scene.input.GetAxis("Horizontal"), 0.5f);
    EXPECT_TRUE(scene.input.GetKey(EKey::LeftShift));
    // The script presses mouse button 0, which is what Fire1 is bound to.
    EXPECT_TRUE(scene.input.GetButton("Fire1"));
    EXPECT_EQ(scene.input.MousePosition(), Vec2(4, 5));
    EXPECT_EQ(scene.input.TouchCount(), 1);
    scene.world.Step(0.01f);
    // Held over from frame 1, as the script says nothing for this frame.
    EXPECT_TRUE(scene.input.GetButton("Jump"));
    EXPECT_EQ(scene.input.GetAxis("Mouse ScrollWheel"), 0.0f);
    scene.world.Step(0.01f);
    EXPECT_TRUE(scene.input.GetButtonUp("Jump"));
    EXPECT_EQ(scene.input.GetAxis("Mouse ScrollWheel"), -1.0f);
    EXPECT_EQ(scene.input.GetAxis("Horizontal"), 0.5f) << "kept until changed";
    // The empty list in frame 3 lifts finger 3, which is still reported once as Ended.
    ASSERT_EQ(scene.input.TouchCount(), 1);
    EXPECT_EQ(scene.input.GetTouch(0).phase, ETouchPhase::Ended);
}

TEST(ScriptedInputDevice, BadScriptsAreOneErrorAndNothing)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Errors name the path to the bad element, with indices from 0. Frame numbers must be whole,
    // start at 1 and strictly increase, so a repeated 2 is refused. 1e39 and -1e300 are valid
    // doubles but exceed the float range of about 3.4e38, so they are refused as values here
    // rather than by the JSON parser.
    const Case cases[] = {
        {"{\"frames\": [\n  {\"frame\": 1,}\n]}",
         "Input script 'bad.json': not valid JSON at line 2, column 15"},
        {"[]", "Input script 'bad.json': expected an object at the top"},
        {R"({"frame": []})", "Input script 'bad.json': unknown field 'frame'"},
        {R"({})", "Input script 'bad.json': \"frames\" must be an array"},
        {R"({"frames": [{"frame": 0}]})",
         "Input script 'bad.json': frames[0]: \"frame\" must be a whole number from 1"},
        {R"({"frames": [{"frame": 1.5}]})",
         "Input script 'bad.json': frames[0]: \"frame\" must be a whole number from 1"},
        {R"({"frames": [{"frame": 2}, {"frame": 2}]})",
         "Input script 'bad.json': frames[1]: frame 2 is not after frame 2"},
        {R"({"frames": [{"frame": 1, "keys": {"Shift": true}}]})",
         "Input script 'bad.json': frames[0].keys: unknown key 'Shift'"},
        {R"({"frames": [{"frame": 1, "buttons": {"Jump": 1}}]})",
         "Input script 'bad.json': frames[0].buttons.Jump: expected true or false"},
        {R"({"frames": [{"frame": 1, "axes": {"Horizontal": "left"}}]})",
         "Input script 'bad.json': frames[0].axes.Horizontal: expected a number"},
        {R"({"frames": [{"frame": 1, "mouseButtons": {"8": true}}]})",
         "Input script 'bad.json': frames[0].mouseButtons: unknown mouse button '8'"},
        {R"({"frames": [{"frame": 1, "axes": {"Horizontal": 1e39}}]})",
         "Input script 'bad.json': frames[0].axes.Horizontal: expected a number"},
        {R"({"frames": [{"frame": 1, "mousePosition": [1]}]})",
         "Input script 'bad.json': frames[0].mousePosition: expected [x, y]"},
        {R"({"frames": [{"frame": 1, "scroll": [0, -1e300]}]})",
         "Input script 'bad.json': frames[0].scroll: expected [x, y]"},
        {R"({"frames": [{"frame": 1, "touches": [{"id": 1, "position": [0, 0]}, {"id": 1, "position": [1, 1]}]}]})",
         "Input script 'bad.json': frames[0].touches[1]: touch id 1 appears twice"},
        {R"({"frames": [{"frame": 1, "touches": [{"id": 1}]}]})",
         "Input script 'bad.json': frames[0].touches[0]: expected {\"id\": whole number, \"position\": [x, "
         "y]}"},
        {R"({"frames": [{"frame": 1, "jump": true}]})",
         "Input script 'bad.json': frames[0]: unknown field 'jump'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        LogCapture log;
        EXPECT_EQ(ScriptedInputDevice::LoadFromText(c.text, "bad.json"), nullptr);
        EXPECT_EQ(log.Texts(LogLevel::Error), Lines{c.error});
        // Counts messages of all levels, so a warning next to the one error would fail the case
        // too.
        EXPECT_EQ(log.Count(), 1u);
    }
}

TEST(ScriptedInputDevice, LoadsFilesAndReportsMissingOnes)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvo_input_tests";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "script.json";
    {
        // The stream's own scope closes the file, so the text is on disk before Load reads it.
        std::ofstream out(file);
        out << R"({"frames": [{"frame": 2, "keys": {"Space": true}}]})";
    }
    auto device = ScriptedInputDevice::Load(file);
    ASSERT_NE(device, nullptr);
    InputState state;
    // The device is sampled directly, without an Input or a world. The same state object is passed
    // each time, so going back to frame 1 must also clear the Space key set by frame 2.
    device->Sample(1, state);
    EXPECT_FALSE(state.keys.test(static_cast<std::size_t>(EKey::Space)));
    device->Sample(2, state);
    EXPECT_TRUE(state.keys.test(static_cast<std::size_t>(EKey::Space)));
    device->Sample(1, state);  // replayed from the start
    EXPECT_FALSE(state.keys.test(static_cast<std::size_t>(EKey::Space)));
    std::filesystem::remove_all(dir);

    LogCapture log;
    EXPECT_EQ(ScriptedInputDevice::Load(dir / "missing.json"), nullptr);
    EXPECT_EQ(log.Texts(LogLevel::Error),
              Lines{"Input script '" + (dir / "missing.json").string() + "': cannot read the file"});
}

}  // namespace
}  // namespace engine::test
