// The viewer's parts that need no window: the cheapest-candidate pick, the search record on a
// real demo run, and the SDL input device and its profile on synthetic SDL events.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "animation/core/OrvoAnimator.h"
#include "apps/demo/DemoRun.h"
#include "apps/viewer/CityMode.h"
#include "apps/viewer/SdlInputDevice.h"
#include "apps/viewer/SearchRecorder.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/animation/Animator.h"
#include "engine/input/InputState.h"
#include "engine/input/ScriptedInputDevice.h"
#include "engine/scene/Node.h"
#include "engine/render/Camera.h"
#include "engine/scene/World.h"

namespace
{
using orvoviewer::CheapestCandidates;
using orvoviewer::SdlInputDevice;
using orvoviewer::SdlInputProfile;

// Each row feeds hand-made costs to the pick and expects pose indices, cheapest first. A pose's
// total is its pose cost plus its trajectory cost, times its favour; an empty favour list leaves
// the totals as they are.
TEST(CheapestCandidates, OrdersByTotalWithFavourKeepsIndexOrderOnTiesAndSkipsNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The last two fields have defaults so that rows without a clip rule can leave them out; an
    // empty clip list with -1 excludes nothing.
    struct Case
    {
        const char* name;
        std::vector<float> pose, traj, favour;
        int k;
        std::vector<int> expected;
        std::vector<std::int32_t> clips = {};
        int excludedClip = -1;
    };
    // In "terms add" the totals are 3, 1 and 2, hence 1, 2, 0. In the last row poses 0 and 3
    // belong to clip 7 and drop out, although pose 3 costs 0, so two results come back for a k of
    // 4. The row with two trajectory costs for three poses must not read a third cost, so pose 2
    // is no candidate.
    const Case cases[] = {
        {"plain", {3, 1, 2, 0.5f}, {0, 0, 0, 0}, {}, 3, {3, 1, 2}},
        {"terms add", {1, 1, 1}, {2, 0, 1}, {}, 3, {1, 2, 0}},
        {"favour scales the total", {1, 1, 1}, {0, 0, 0}, {1, 0.5f, 2}, 3, {1, 0, 2}},
        {"ties keep index order", {1, 1, 1, 1}, {0, 0, 0, 0}, {}, 2, {0, 1}},
        {"NaN never picked", {nan, 2, nan, 1}, {0, 0, 0, 0}, {}, 4, {3, 1}},
        {"fewer poses than k", {2, 1}, {0, 0}, {}, 10, {1, 0}},
        {"k of 0", {1, 2}, {0, 0}, {}, 0, {}},
        {"shorter trajectory costs bound the poses", {1, 0, 3}, {0, 0}, {}, 3, {1, 0}},
        {"an enforced clip change leaves the clip out", {1, 2, 3, 0}, {0, 0, 0, 0}, {}, 4, {1, 2}, {7, 5, 5, 7}, 7},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CheapestCandidates(c.pose, c.traj, c.favour, c.k, c.clips, c.excludedClip), c.expected) << c.name;
    }
}

// The recorder on the demo's own run: every search recorded once, with its winner the cheapest
// of its candidates, and a switch recorded where the animator took the winner.
TEST(SearchRecorder, RecordsEverySearchOfTheDemoCharacterAndKeepsOnlyTheLastSeconds)
{
    engine::Log::SetQuiet(true);
    engine::LogCapture log;
    orvodemo::DemoOptions options;
    options.input = ORVO_DEMO_DATA_DIR "/stick.json";
    options.level = ORVO_DEMO_DATA_DIR "/demo-level.json";
    options.quiet = true;
    options.threads = 2;
    orvodemo::DemoRun run(options);
    ASSERT_TRUE(run.Load());
    // This step runs before the recorder is attached, so the recorder cannot have seen its
    // searches. The count taken below as searchesBefore removes them from the final comparison.
    ASSERT_TRUE(run.Step());
    orvodemo::DemoCharacter& character = *run.Characters().front();
    orvoviewer::SearchRecorder recorder(2.0);
    ASSERT_TRUE(recorder.Attach(character.Animator()));
    const int searchesBefore = character.Searches();
    int switches = 0;
    constexpr int k_frames = 600;  // 10 s: walking, jogging, turning
    for (int f = 0; f < k_frames; ++f)
    {
        ASSERT_TRUE(run.Step());
        const int before = recorder.TotalSearches();
        // The frame is closed after the step that produced it, with that step's frame number, time
        // and joints. A search is already on record by then, which is why the total must not move
        // across this call.
        recorder.EndFrame(run.Frames(), run.World().GetTime().FrameTime(), character.WorldJoints());
        ASSERT_EQ(recorder.TotalSearches(), before);  // searches are counted when they run
        // The newest record stays at the back through frames without a search. Without the frame
        // check it would be examined again each frame, and one switch would be counted several
        // times.
        if (!recorder.Searches().empty() && recorder.Searches().back().frame == run.Frames())
        {
            const orvoviewer::SearchRecord& s = recorder.Searches().back();
            ASSERT_FALSE(s.top.empty());
            for (std::size_t i = 1; i < s.top.size(); ++i)
            {
                EXPECT_LE(s.top[i - 1].total, s.top[i].total);
            }
            // No favour tags in the demo: the minima's winner is the cheapest candidate.
            EXPECT_EQ(s.winner.pose.poseId, s.top.front().pose.poseId) << "frame " << s.frame;
            // The tolerance is relative for totals above 1 and absolute below: a total of 50 may
            // differ by 0.005, a total of 0.2 by 0.0001.
            EXPECT_NEAR(s.winner.total, s.top.front().total, 1e-4f * std::max(1.0f, s.winner.total));
            EXPECT_EQ(s.desired.size(), s.winnerTrajectory.size());
            if (s.taken)
            {
                ++switches;
                // This holds only when read right after the step that searched, since a later
                // search may move the animator to another pose.
                EXPECT_EQ(character.Animator().m_chosenPose.PoseId, s.winner.pose.poseId);
            }
        }
    }
    // The total runs on for the whole recording even though old frames are dropped, so it can be
    // checked against the character's own counter.
    EXPECT_EQ(recorder.TotalSearches(), character.Searches() - searchesBefore);
    EXPECT_GT(recorder.TotalSearches(), 20);
    EXPECT_GT(switches, 3);
    const auto& frames = recorder.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().frame, run.Frames());
    EXPECT_LE(frames.back().time - frames.front().time, 2.0 + 1e-6);
    // The kept span runs from the first kept frame to the last, so it can fall short of 2 s by up
    // to a frame. The bound allows one and a half frames, which makes it 1.975 s.
    EXPECT_GE(frames.back().time - frames.front().time, 2.0 - 1.5 / 60.0);
    EXPECT_EQ(frames.back().joints.size(), character.WorldJoints().size());
    const orvoviewer::SearchRecord* latest = recorder.SearchAt(frames.back().frame);
    ASSERT_NE(latest, nullptr);
    // The last frame need not have searched itself: the lookup gives the latest search at or
    // before the frame. Comparing addresses shows that it points into the recorder's own list and
    // is not a copy.
    EXPECT_EQ(latest, &recorder.Searches().back());
    // Before the oldest kept search there is nothing to show, and the answer is null, so callers
    // have to check for it.
    EXPECT_EQ(recorder.SearchAt(recorder.Searches().front().frame - 1), nullptr);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

// The city level played through the viewer's device: the level's own Input reads it, so the
// game's player controller takes the pushed stick (its animator leaves standing for the movement
// state at the stick's speed), and the world goes on (traffic, strollers) without an error.
TEST(CityMode, TheGamesPlayerControllerTakesTheViewersInput)
{
    engine::Log::SetQuiet(true);
    engine::LogCapture log;
    engine::ScriptedInputDevice device;
    // Frame 61 is the first one after the 60 that runSeconds(1) plays, so the standing check below
    // still sees a centred stick.
    device.SetAxis(61, "Vertical", 0.5f);  // stand for a second, then walk
    orvocity::CityRunOptions options;
    options.level = ORVO_CITY_DATA_DIR "/city.json";
    options.seconds = 10.0;
    options.threads = 2;
    options.strollers = 4;
    options.quiet = true;
    orvoviewer::CityMode city(options, device);
    ASSERT_TRUE(city.Load());
    ASSERT_NE(city.GameCamera(), nullptr);
    const engine::Animator* animator = city.World().FindWithTag("Player")->GetComponent<engine::Animator>();
    ASSERT_NE(animator, nullptr);
    orvoviewer::Playback playback;
    // Plays whole seconds at 60 frames each. A failed ASSERT in here leaves only the lambda, not
    // the test, so the checks after the call still run.
    const auto runSeconds = [&](int a_seconds)
    {
        for (int f = 0; f < 60 * a_seconds; ++f)
        {
            ASSERT_TRUE(city.Update(playback, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}));
        }
    };
    runSeconds(1);
    EXPECT_NEAR(animator->GetFloat("SPD"), 0.0f, 1e-3f);
    const engine::Node& player = *city.World().FindWithTag("Player");
    // Taken by value: the node moves on during the next two seconds, and the distance check needs
    // the place where it stood.
    const engine::Vec3 standing = player.Position();
    runSeconds(2);
    // The walk's root motion reaches the capsule: the player really moves, not just its animator.
    EXPECT_GT(engine::Distance(player.Position().Horizontal(), standing.Horizontal()), 1.0f);
    // The game camera sits behind the shoulder, not at the pivot inside the player's head.
    EXPECT_GT(engine::Distance(city.GameCamera()->GetNode().Position(), player.Position()), 2.5f);
    // An exact comparison works because 0.5 has an exact float form and the scripted value reaches
    // the level's Input unscaled.
    EXPECT_EQ(engine::Input::Of(city.World())->GetAxis("Vertical"), 0.5f);
    EXPECT_NEAR(animator->GetFloat("SPD"), 1.0f, 0.05f);  // walking (a stick past 0.8 sprints: 2)
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Movement"));
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

// Only the type and the scancode are set and the rest stays zero, so the key tests pass only if
// the device goes by scancode and not by keycode.
SDL_Event KeyEvent(SDL_Scancode a_code, bool a_down)
{
    SDL_Event e{};
    e.type = a_down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = a_code;
    return e;
}

// The value must lie in -32768 to 32767, the range of the 16-bit field it is cast to. On the Y
// axes SDL counts up as negative.
SDL_Event AxisEvent(SDL_GameControllerAxis a_axis, int a_value)
{
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(a_axis);
    e.caxis.value = static_cast<Sint16>(a_value);
    return e;
}

// SDL gives finger positions as fractions of the window, 0 to 1 from the top left, so the pixel
// results depend on the window size set on the device.
SDL_Event FingerEvent(Uint32 a_type, SDL_FingerID a_id, float a_x, float a_y)
{
    SDL_Event e{};
    e.type = a_type;
    e.tfinger.fingerId = a_id;
    e.tfinger.x = a_x;
    e.tfinger.y = a_y;
    return e;
}

// Starts from an empty state, so what a test finds in it was put there by the device. Sampling
// uses up the wheel movement, so two calls in a row can differ.
engine::InputState Sample(SdlInputDevice& a_device)
{
    engine::InputState state;
    a_device.Sample(1, state);
    return state;
}

TEST(SdlInputDevice, StickAndKeysMakeTheDefaultProfilesAxes)
{
    // This device gets no events; it serves only the declaration checks at the end.
    SdlInputDevice device;
    struct Case
    {
        const char* name;
        std::vector<SDL_Event> events;
        float horizontal, vertical;
    };
    // The dead-zone row reads 3000 / 32767, about 0.09, which is under 0.2 and gives 0. In the
    // last row stick and key give 1 each, and the sum of 2 is cut back to 1.
    const Case cases[] = {
        {"nothing", {}, 0.0f, 0.0f},
        {"W forwards", {KeyEvent(SDL_SCANCODE_W, true)}, 0.0f, 1.0f},
        {"A and D cancel", {KeyEvent(SDL_SCANCODE_A, true), KeyEvent(SDL_SCANCODE_D, true)}, 0.0f, 0.0f},
        {"stick up is forwards", {AxisEvent(SDL_CONTROLLER_AXIS_LEFTY, -32768)}, 0.0f, 1.0f},
        {"inside the dead zone", {AxisEvent(SDL_CONTROLLER_AXIS_LEFTX, 3000)}, 0.0f, 0.0f},
        // 0.6 of full tilt past a 0.2 zone reads (0.6 - 0.2) / 0.8.
        {"past the dead zone, rescaled", {AxisEvent(SDL_CONTROLLER_AXIS_LEFTX, -19660)}, -0.5f, 0.0f},
        {"stick plus key clamps", {AxisEvent(SDL_CONTROLLER_AXIS_LEFTY, -32767), KeyEvent(SDL_SCANCODE_W, true)}, 0.0f,
         1.0f},
    };
    for (const Case& c : cases)
    {
        // Held keys and stick positions stay in a device until another event changes them, so a
        // shared device would carry W from one row into the next.
        SdlInputDevice fresh;
        for (const SDL_Event& e : c.events)
        {
            fresh.HandleEvent(e);
        }
        const engine::InputState state = Sample(fresh);
        // at() throws for a missing name, so the row without events also shows that a declared
        // axis is reported while it rests at 0.
        EXPECT_NEAR(state.axes.at("Horizontal"), c.horizontal, 1e-3f) << c.name;
        EXPECT_NEAR(state.axes.at("Vertical"), c.vertical, 1e-3f) << c.name;
    }
    EXPECT_TRUE(device.DeclaresAxis("Horizontal"));
    EXPECT_FALSE(device.DeclaresAxis("Throttle"));
}

TEST(SdlInputDevice, KeysMouseWheelAndButtonsAsTheEngineReadsThem)
{
    SdlInputDevice device;
    // The height is needed to turn SDL's y, counted from the top, into the engine's, counted from
    // the bottom: 600 - 50 = 550.
    device.SetWindowSize(800, 600);
    device.HandleEvent(KeyEvent(SDL_SCANCODE_LSHIFT, true));
    device.HandleEvent(KeyEvent(SDL_SCANCODE_F5, true));
    SDL_Event button{};
    button.type = SDL_CONTROLLERBUTTONDOWN;
    button.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    device.HandleEvent(button);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 100;
    motion.motion.y = 50;
    device.HandleEvent(motion);
    SDL_Event right{};
    right.type = SDL_MOUSEBUTTONDOWN;
    // SDL numbers the right button 3, while the engine's state has it at index 1, after the left
    // one at 0.
    right.button.button = SDL_BUTTON_RIGHT;
    right.button.x = 100;
    right.button.y = 50;
    device.HandleEvent(right);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    device.HandleEvent(wheel);
    // A mouse event SDL made up from a touch is not the mouse.
    SDL_Event fake = motion;
    fake.motion.which = SDL_TOUCH_MOUSEID;
    // The x differs from the real motion's 100, so the position check below would fail if this
    // event got through.
    fake.motion.x = 700;
    device.HandleEvent(fake);

    const engine::InputState first = Sample(device);
    EXPECT_TRUE(first.keys.test(static_cast<std::size_t>(engine::EKey::LeftShift)));
    EXPECT_TRUE(first.keys.test(static_cast<std::size_t>(engine::EKey::F5)));
    EXPECT_TRUE(first.buttons.at("Jump"));
    // The button is present and false, not absent, since at() would throw otherwise.
    EXPECT_FALSE(first.buttons.at("Fire1"));
    EXPECT_TRUE(first.mouseButtons.test(1));
    EXPECT_FALSE(first.mouseButtons.test(0));
    EXPECT_FLOAT_EQ(first.mousePosition.x, 100.0f);
    EXPECT_FLOAT_EQ(first.mousePosition.y, 550.0f);  // origin bottom-left
    EXPECT_FLOAT_EQ(first.scrollDelta.y, 2.0f);
    // No event comes between the two samples: a movement such as the wheel must fall back to 0,
    // while a held button must stay down.
    const engine::InputState second = Sample(device);
    EXPECT_FLOAT_EQ(second.scrollDelta.y, 0.0f);  // the wheel is handed out once
    EXPECT_TRUE(second.mouseButtons.test(1));

    device.HandleEvent(KeyEvent(SDL_SCANCODE_LSHIFT, false));
    EXPECT_FALSE(Sample(device).keys.test(static_cast<std::size_t>(engine::EKey::LeftShift)));
}

TEST(SdlInputDevice, FingersKeepTheirIdsAndTakeTheLowestFreeOne)
{
    SdlInputDevice device;
    // With this size the first finger at (0.1, 0.2) lands at x = 0.1 * 1000 = 100 and y = (1 -
    // 0.2) * 500 = 400.
    device.SetWindowSize(1000, 500);
    device.HandleEvent(FingerEvent(SDL_FINGERDOWN, 77, 0.1f, 0.2f));
    device.HandleEvent(FingerEvent(SDL_FINGERDOWN, 91, 0.5f, 0.5f));
    engine::InputState state = Sample(device);
    ASSERT_EQ(state.touches.size(), 2u);
    EXPECT_EQ(state.touches[0].id, 0);
    EXPECT_EQ(state.touches[1].id, 1);
    EXPECT_FLOAT_EQ(state.touches[0].position.x, 100.0f);
    EXPECT_FLOAT_EQ(state.touches[0].position.y, 400.0f);

    // All three events arrive between two samples, so the id of the lifted finger is free again at
    // once. The list keeps the order in which the fingers came down, so finger 91 with id 1 now
    // stands before finger 12 with id 0. Code that follows a finger must go by id, not by index.
    device.HandleEvent(FingerEvent(SDL_FINGERUP, 77, 0.1f, 0.2f));
    device.HandleEvent(FingerEvent(SDL_FINGERMOTION, 91, 0.6f, 0.5f));
    device.HandleEvent(FingerEvent(SDL_FINGERDOWN, 12, 0.9f, 0.9f));
    state = Sample(device);
    ASSERT_EQ(state.touches.size(), 2u);
    EXPECT_EQ(state.touches[0].id, 1);
    EXPECT_FLOAT_EQ(state.touches[0].position.x, 600.0f);
    EXPECT_EQ(state.touches[1].id, 0);  // the freed id
}

TEST(SdlInputProfile, ReadsButtonsAndAxes)
{
    engine::LogCapture log;
    const auto profile = SdlInputProfile::Parse(R"({
        "buttons": {"Crouch": {"keys": ["C"], "gamepad": ["b", "dpdown"], "mouse": [2]}},
        "axes": {"Throttle": {"gamepad": "righttrigger", "scale": 0.5, "deadZone": 0.1},
                 "Turn": {"keys": ["Q", "E"], "invert": true}}})",
                                                "p.json");
    // The message looks at the log only if it has a line, because front() on an empty list is
    // undefined.
    ASSERT_NE(profile, nullptr) << (log.Lines().empty() ? "" : log.Lines().front().text);
    SdlInputDevice device(*profile);
    EXPECT_TRUE(device.DeclaresButton("Crouch"));
    EXPECT_FALSE(device.DeclaresButton("Jump"));  // a profile replaces the default one
    // Full travel stays 1 after the dead zone, (1 - 0.1) / 0.9, and the scale then makes it 0.5.
    device.HandleEvent(AxisEvent(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767));
    device.HandleEvent(KeyEvent(SDL_SCANCODE_E, true));
    SDL_Event b{};
    b.type = SDL_CONTROLLERBUTTONDOWN;
    // Crouch is bound to a key, two gamepad buttons and a mouse button; pressing one of them is
    // enough.
    b.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
    device.HandleEvent(b);
    const engine::InputState state = Sample(device);
    EXPECT_NEAR(state.axes.at("Throttle"), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(state.axes.at("Turn"), 1.0f);  // invert applies to the stick, not the keys
    EXPECT_TRUE(state.buttons.at("Crouch"));
    EXPECT_EQ(log.Count(), 0u);
}

TEST(SdlInputProfile, TheShippedGamepadProfileLoads)
{
    engine::LogCapture log;
    const auto profile = SdlInputProfile::Load(ORVO_VIEWER_DATA_DIR "/gamepad.json");
    ASSERT_NE(profile, nullptr) << (log.Lines().empty() ? "" : log.Lines().front().text);
    SdlInputDevice device(*profile);
    device.HandleEvent(AxisEvent(SDL_CONTROLLER_AXIS_RIGHTX, 32767));
    SDL_Event b{};
    b.type = SDL_CONTROLLERBUTTONDOWN;
    b.cbutton.button = SDL_CONTROLLER_BUTTON_LEFTSTICK;
    device.HandleEvent(b);
    const engine::InputState state = Sample(device);
    EXPECT_FLOAT_EQ(state.axes.at("Mouse X"), 1.0f);  // 1.5 x full tilt, clamped
    EXPECT_TRUE(state.buttons.at("Sprint"));
    // Found but not pressed: the shipped profile must declare Jump as well, or at() would throw.
    EXPECT_FALSE(state.buttons.at("Jump"));
}

TEST(SdlInputProfile, RefusesABadProfileWithOneLineNamingWhere)
{
    engine::Log::SetQuiet(true);
    struct Case
    {
        const char* text;
        const char* line;
    };
    // Each row breaks one rule, and the expected line gives the path down to the bad member or
    // array index. The dead zone has to stay below 1 because the rescaling divides by 1 minus the
    // zone. The last text ends after 9 characters, so the error is reported at column 10.
    const Case cases[] = {
        {"[1]", "Input profile 'bad.json': top level: expected an object"},
        {R"({"button": {}})", "Input profile 'bad.json': top level: unknown member \"button\""},
        {R"({"buttons": {"Jump": {"keys": ["Spacebar"]}}})",
         "Input profile 'bad.json': buttons.Jump.keys[0]: unknown key 'Spacebar'"},
        {R"({"buttons": {"Jump": {"gamepad": ["z"]}}})",
         "Input profile 'bad.json': buttons.Jump.gamepad[0]: expected a game-controller button name"},
        {R"({"buttons": {"Jump": {"mouse": [8]}}})",
         "Input profile 'bad.json': buttons.Jump.mouse[0]: expected a mouse button from 0 to 7"},
        {R"({"axes": {"X": {"gamepad": "leftz"}}})",
         "Input profile 'bad.json': axes.X.gamepad: expected a game-controller axis name"},
        {R"({"axes": {"X": {"deadZone": 1.0}}})",
         "Input profile 'bad.json': axes.X.deadZone: expected a number from 0.000000 to 0.950000"},
        {R"({"axes": {"X": {"keys": ["A"]}}})",
         "Input profile 'bad.json': axes.X.keys: expected two key names (negative, positive)"},
        {R"({"axes": {"X": {"invert": 1}}})", "Input profile 'bad.json': axes.X.invert: expected true or false"},
        {"{\"axes\": ", "Input profile 'bad.json': not valid JSON at line 1, column 10"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row keeps the count at one and makes the first line the one of
        // this profile.
        engine::LogCapture log;
        EXPECT_EQ(SdlInputProfile::Parse(c.text, "bad.json"), nullptr) << c.text;
        ASSERT_EQ(log.Count(engine::LogLevel::Error), 1u) << c.text;
        EXPECT_EQ(log.Lines().front().text, c.line);
    }
    // A file that cannot be read is reported by the path given to Load, and the result is null
    // just as for bad content.
    engine::LogCapture log;
    EXPECT_EQ(SdlInputProfile::Load("/nonexistent/profile.json"), nullptr);
    EXPECT_TRUE(log.Has("Input profile '/nonexistent/profile.json': cannot read the file"));
}

}  // namespace
