// orvo-viewer: the motion matcher in a window. The demo's level and characters (apps/demo) drawn
// with OpenGL, steered by the scripted stick timeline or a player's stick (keyboard or game
// controller), with the motion-matching inspector (Dear ImGui) over it.
//
//   orvo-viewer                                   default database, data/demo/stick.json
//   orvo-viewer --db out/mocap.orvodb --live      a baked database, steered by hand
//   orvo-viewer --frames 120 --screenshot a.png   render 120 frames, write the last, quit
//
// Exit codes: 0 done; 1 the run failed; 2 bad options or files; 3 the screenshot could not be
// written; 4 no window or OpenGL 3.3 context could be made (no display).

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <stb_image_write.h>

#include "apps/common/CommandLine.h"
#include "apps/viewer/CityMode.h"
#include "apps/viewer/CrossingMode.h"
#include "apps/viewer/DemoMode.h"
#include "apps/viewer/GlRenderer.h"
#include "apps/viewer/SearchPanel.h"
#include "apps/viewer/OrbitCamera.h"
#include "apps/viewer/SdlInputDevice.h"
#include "apps/viewer/UiOverlay.h"
#include "apps/viewer/WorldDrawer.h"
#include "engine/core/FileContents.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/scene/Node.h"
#include "engine/ui/UISystem.h"
#include "tools/baker/bake/DefaultDatabase.h"

namespace
{
constexpr int k_exitRun = orvoapp::k_exitFailed;
constexpr int k_exitUsage = orvoapp::k_exitUsage;
constexpr int k_exitWrite = 3;
constexpr int k_exitNoDisplay = 4;

// Settings for the window and the main loop only; what the simulation needs goes into DemoOptions.
// The values here are also the defaults used when an option is not given.
struct ViewerOptions
{
    int width = 1280;
    int height = 720;
    int frames = 0;  // 0: until the window is closed
    std::string screenshot;
    std::string profile;
    bool inspector = true;
    bool live = false;
};

// Encodes the whole image in memory before touching the disk, so a failed encoding leaves an
// existing file as it was. Either failure prints its reason and returns false, which main turns
// into exit code 3.
bool WriteScreenshot(const std::string& a_path, int a_width, int a_height, const std::vector<std::uint8_t>& a_rgb)
{
    std::vector<std::uint8_t> png;
    // The lambda captures nothing because the library takes a plain function pointer; the vector
    // travels through the context argument instead. Appending works however many pieces the data
    // arrives in.
    const auto append = [](void* a_context, void* a_data, int a_size)
    {
        auto* out = static_cast<std::vector<std::uint8_t>*>(a_context);
        const auto* bytes = static_cast<const std::uint8_t*>(a_data);
        out->insert(out->end(), bytes, bytes + a_size);
    };
    // The 3 is the number of bytes per pixel and the last argument is the length of a row: 1280
    // pixels make 3840 bytes. a_rgb must therefore hold width * height * 3 bytes without padding
    // between rows, top row first.
    if (stbi_write_png_to_func(append, &png, a_width, a_height, 3, a_rgb.data(), a_width * 3) == 0)
    {
        std::fprintf(stderr, "%s: the PNG could not be encoded\n", a_path.c_str());
        return false;
    }
    std::string error;
    if (!engine::WriteFileAtomically(a_path, png, error))
    {
        std::fprintf(stderr, "%s: %s\n", a_path.c_str(), error.c_str());
        return false;
    }
    return true;
}

// The window and its GL context; SDL is shut down with it.
struct Window
{
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    // The context is deleted before the window it was made for. The null checks let the same
    // destructor clean up after an Open that stopped halfway, so main can return early without
    // cleaning up itself.
    ~Window()
    {
        if (context != nullptr)
        {
            SDL_GL_DeleteContext(context);
        }
        if (window != nullptr)
        {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
    }

    // Stops at the first step that fails and puts the reason in a_why. Whatever was made by then
    // stays in the members for the destructor.
    bool Open(int a_width, int a_height, std::string& a_why)
    {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0)
        {
            a_why = std::string("no video: ") + SDL_GetError();
            return false;
        }
        // SDL reads these attributes when it creates the window and the context, so they have to
        // be set before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("orvo-viewer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, a_width, a_height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
        if (window == nullptr)
        {
            a_why = std::string("no window: ") + SDL_GetError();
            return false;
        }
        context = SDL_GL_CreateContext(window);
        if (context == nullptr)
        {
            a_why = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
            return false;
        }
        SDL_GL_MakeCurrent(window, context);
        // Makes the buffer swap wait for the display's refresh. This is what paces the main loop,
        // which has no delay call of its own.
        SDL_GL_SetSwapInterval(1);
        return true;
    }
};

// The viewer's own keys (the stick keys go to the engine's input instead).
void HandleViewerKey(SDL_Keycode a_key, orvoviewer::Playback& a_playback, orvoviewer::DemoMode* a_demo,
                     bool& a_inspector, bool& a_follow, bool& a_gameCamera, bool& a_quit)
{
    switch (a_key)
    {
    case SDLK_p: a_playback.paused = !a_playback.paused; break;
    case SDLK_n:
        // Stepping also pauses, because ViewerMode::FramesDue looks at stepOnce only while paused.
        // Pressing N during play therefore stops the run after one more frame.
        a_playback.paused = true;
        a_playback.stepOnce = true;
        break;
    // Each press halves the speed down to a floor of 0.05: 1, 0.5, 0.25, 0.125, 0.0625, 0.05.
    // Going up doubles from wherever it stands, so from the floor it passes 0.1, 0.2, 0.4 and 0.8
    // before stopping at 1.
    case SDLK_LEFTBRACKET: a_playback.speed = std::max(0.05f, a_playback.speed * 0.5f); break;
    case SDLK_RIGHTBRACKET: a_playback.speed = std::min(1.0f, a_playback.speed * 2.0f); break;
    case SDLK_l:
        // The pointer is null in the city and crossing modes, where this key does nothing.
        if (a_demo != nullptr)
        {
            a_demo->SetLiveStick(!a_demo->LiveStick());
        }
        break;
    case SDLK_i: a_inspector = !a_inspector; break;
    case SDLK_F1: a_follow = !a_follow; break;
    case SDLK_F2: a_gameCamera = !a_gameCamera; break;
    case SDLK_ESCAPE: a_quit = true; break;
    default: break;
    }
}
}  // namespace

// Parses the options, loads one of three modes, opens the window and then loops over events,
// simulation, drawing and UI until a quit, a failed run or the frame limit. Loading comes before
// the window, so bad input files give exit code 2 even on a machine without a display. Once the
// loop is reached, every way out of it passes through the shutdown at the end.
int main(int a_argc, char** a_argv)
{
    CLI::App app{"The motion matcher in a window: the demo level and characters, with the search inspector"};
    orvodemo::DemoOptions demo;
    ViewerOptions viewer;
    std::string database;
    std::string skeleton;
    // The data folders are macros that expand to string literals, which the compiler joins with
    // the file name after them.
    std::string input = ORVO_DEMO_DATA_DIR "/stick.json";
    std::string level = ORVO_DEMO_DATA_DIR "/demo-level.json";
    std::string hud = ORVO_VIEWER_DATA_DIR "/demo-hud.json";
    // The default path appears only in the help text. Without the option the string stays empty,
    // and that empty path is what the demo options receive.
    app.add_option(
        "--db", database,
        "Animation database (default: the build's " + OrvoBake::DefaultDatabase::BuildPath().string() + ")");
    app.add_option("--skeleton", skeleton, "Skeleton file (default: the one baked beside the database)");
    app.add_option("--input", input, "Stick timeline (JSON) steering the characters until the stick is used")
        ->capture_default_str();
    app.add_option("--level", level, "Level scene file (JSON)")->capture_default_str();
    app.add_option("--hud", hud, "UI scene file (JSON) over the demo: an on-screen stick and a status line (\"\": none)")
        ->capture_default_str();
    app.add_option("--profile", viewer.profile, "Input profile (JSON) mapping game-controller buttons and axes");
    app.add_option("--characters", demo.characters, "Characters, on a grid")->capture_default_str()->check(CLI::Range(1, 256));
    app.add_option("--threads", demo.threads, "Job-system worker threads (0: all)")
        ->capture_default_str()
        ->check(CLI::Range(0, 256));
    app.add_option("--seed", demo.seed, "Seed of the crowd's clock offsets")->capture_default_str()->check(CLI::NonNegativeNumber);
    app.add_option("--frames", viewer.frames, "Quit after this many drawn frames (0: run until closed)")
        ->capture_default_str()
        ->check(CLI::Range(0, 10000000));
    app.add_option("--screenshot", viewer.screenshot, "Write the last drawn frame to this PNG on quitting");
    std::vector<float> startView;
    app.add_option("--camera", startView, "The camera's start: yaw, pitch (degrees) and distance (m) from the followed point")
        ->expected(3)
        ->check(orvoapp::FiniteRange(-360.0, 360.0));
    bool freeCamera = false;
    app.add_flag("--free-camera", freeCamera, "Start with the free camera where the game has its own (the city level)");
    app.add_option("--width", viewer.width, "Window width, pixels")->capture_default_str()->check(CLI::Range(160, 7680));
    app.add_option("--height", viewer.height, "Window height, pixels")->capture_default_str()->check(CLI::Range(120, 4320));
    // The exclamation mark makes the second name a negated flag, so --no-inspector stores false in
    // the same variable.
    app.add_flag("--inspector,!--no-inspector", viewer.inspector, "Show the motion-matching inspector (default: on)");
    app.add_flag("--live", viewer.live, "Steer by keyboard or game controller from the start");
    std::string crossingKind;
    // The option's pointer is kept so that --city can exclude it below; giving both is then
    // rejected while parsing.
    CLI::Option* crossingOption =
        app.add_option("--crossing", crossingKind,
                       "Instead of the demo: a traffic crossing with its signals, cars and pedestrians")
            ->check(CLI::IsMember({"standard", "arrow", "oneway"}));
    bool city = false;
    std::string cityLevel = ORVO_CITY_DATA_DIR "/city.json";
    app.add_flag("--city", city, "Instead of the demo: the city level, played")
        ->excludes(crossingOption);
    app.add_option("--city-level", cityLevel, "The city level file (JSON)")->capture_default_str();
    app.footer("Exit codes: 0 done; 1 the run failed; 2 bad options or input files; 3 the screenshot could not be "
               "written; 4 no window or OpenGL 3.3 context (no display).\n"
               "Keys: W A S D / arrows or the left stick move (camera-relative); P pause; N one frame; [ ] slower / "
               "faster; L live stick on/off; I inspector; F1 camera follow; F2 the game's camera / the free camera; Esc "
               "quit. Mouse: left drag orbits, right drag pans, wheel zooms (the free camera).");
    // Zero or more is an exit code to return at once, zero included; a negative value means the
    // program should go on.
    if (const int code = orvoapp::ParseCommandLine(app, a_argc, a_argv); code >= 0)
    {
        return code;
    }
    demo.database = database;
    demo.skeleton = skeleton;
    demo.input = input;
    demo.level = level;
    demo.quiet = true;

    engine::Log::SetQuiet(true);
    // Collects the log for the whole run. It is needed at the very end too, where the number of
    // errors can change the exit code.
    engine::LogCapture log;
    // Prints warnings and errors and leaves out the informational lines. It reads the capture when
    // called, so each early return below calls it to show why loading failed.
    const auto printLog = [&log]
    {
        for (const engine::LogCapture::Line& line : log.Lines())
        {
            if (line.level != engine::LogLevel::Info)
            {
                std::fprintf(stderr, "%s: %s\n", line.level == engine::LogLevel::Error ? "error" : "warning",
                             line.text.c_str());
            }
        }
    };

    orvoviewer::SdlInputProfile profile = orvoviewer::SdlInputProfile::Default();
    if (!viewer.profile.empty())
    {
        // A profile that was asked for but does not load ends the program; it does not fall back
        // to the default one.
        std::unique_ptr<orvoviewer::SdlInputProfile> loaded = orvoviewer::SdlInputProfile::Load(viewer.profile);
        if (loaded == nullptr)
        {
            printLog();
            return k_exitUsage;
        }
        profile = std::move(*loaded);
    }
    // Declared before the mode so that it is destroyed after it: WorldControls hands the device's
    // address to the world's Input, and the device must outlive that.
    orvoviewer::SdlInputDevice device(std::move(profile));
    std::unique_ptr<orvoviewer::ViewerMode> mode;
    // This pointer owns nothing. It refers to the same object as mode and is valid for as long as
    // mode holds it.
    orvoviewer::DemoMode* demoMode = nullptr;  // the inspector's; null in the other modes
    if (city)
    {
        orvocity::CityRunOptions options;
        options.level = cityLevel;
        options.seconds = 24.0 * 3600.0;
        // The option check refuses negative seeds, so the cast cannot turn one into a huge number.
        options.seed = static_cast<unsigned>(demo.seed);
        options.threads = demo.threads;
        options.quiet = true;
        options.stopAtEnd = false;  // a win or a loss shows its panel; its restart plays again
        auto cityMode = std::make_unique<orvoviewer::CityMode>(options, device);
        // Load is not part of the ViewerMode interface, so it is called on the concrete type
        // before ownership moves to mode. The other two branches follow the same order.
        if (!cityMode->Load())
        {
            printLog();
            return k_exitUsage;
        }
        mode = std::move(cityMode);
    }
    else if (!crossingKind.empty())
    {
        // The option accepts only three names, so the last branch can only mean "oneway".
        const crossing::ECrossingKind kind = crossingKind == "standard" ? crossing::ECrossingKind::Standard
                                             : crossingKind == "arrow"  ? crossing::ECrossingKind::TogetherArrow
                                                                        : crossing::ECrossingKind::OneWay;
        auto crossingMode = std::make_unique<orvoviewer::CrossingMode>(kind, static_cast<unsigned>(demo.seed));
        if (!crossingMode->Load())
        {
            printLog();
            return k_exitUsage;
        }
        mode = std::move(crossingMode);
        viewer.inspector = false;
    }
    else
    {
        auto demoRun = std::make_unique<orvoviewer::DemoMode>(demo, device, hud);
        if (!demoRun->Load())
        {
            printLog();
            return k_exitUsage;
        }
        demoRun->SetLiveStick(viewer.live);
        // Taken before the move, since demoRun is null afterwards.
        demoMode = demoRun.get();
        mode = std::move(demoRun);
    }

    Window window;
    std::string why;
    if (!window.Open(viewer.width, viewer.height, why))
    {
        std::fprintf(stderr, "orvo-viewer: %s\n", why.c_str());
        return k_exitNoDisplay;
    }
    orvoviewer::GlRenderer renderer;
    // Needs the context that Window::Open made current, so it cannot run any earlier.
    if (!renderer.Init(why))
    {
        std::fprintf(stderr, "orvo-viewer: %s\n", why.c_str());
        return k_exitNoDisplay;
    }
    IMGUI_CHECKVERSION();
    // The ImGui context has to exist before its style, its settings and the two backends are
    // touched. The shader version given to the OpenGL backend matches the 3.3 core context.
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini left in the working folder
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(window.window, window.context);
    ImGui_ImplOpenGL3_Init("#version 330 core");

    orvoviewer::OrbitCamera camera;
    // Places the target straight on the mode's focus, so the first view does not have to travel
    // there.
    camera.SetTarget(mode->Focus());
    if (!crossingKind.empty())
    {
        camera.SetDistance(34.0f);
        camera.Orbit(0.0f, 14.0f);
    }
    else if (city)
    {
        camera.SetDistance(12.0f);
        camera.Orbit(80.0f, 4.0f);  // from the plaza's corner towards the junction
    }
    // The list is empty unless --camera was given, and then it holds exactly three values. They
    // replace the starting view chosen for the mode above.
    if (startView.size() == 3)
    {
        // Orbit takes a change of angle, so the current angles are subtracted: asking for a yaw of
        // 90 while at 80 turns by 10.
        camera.Orbit(startView[0] - camera.Yaw(), startView[1] - camera.Pitch());
        camera.SetDistance(startView[2]);
    }
    orvoviewer::WorldDrawer drawer;
    orvoviewer::SearchPanel inspector;
    orvoviewer::Playback playback;
    bool follow = true;
    // The game's camera is the first choice wherever the mode has one, unless --free-camera was
    // given; F2 switches later.
    bool gameCamera = !freeCamera && mode->GameCamera() != nullptr;  // the game's camera rig where there is one
    bool trajectories = true;
    bool quit = false;
    bool uiDrag = false;  // the left button went down on the UI: it drags a control, not the camera
    int exitCode = 0;
    // These begin as the requested size and are replaced by the real drawable size in every frame.
    // Events handled in the first frame still see the requested one.
    int width = viewer.width;
    int height = viewer.height;
    using Clock = std::chrono::steady_clock;
    double simulationSeconds = 0.0;
    double drawingSeconds = 0.0;
    int drawn = 0;
    // Counting starts at 1, so --frames 120 draws frames 1 to 120 and the last one compares equal
    // to the limit.
    for (int frame = 1; !quit; ++frame)
    {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
        {
            // ImGui gets every event, including those it does not capture, because it needs them
            // to decide what it wants. Its capture flags are worked out in NewFrame, so here they
            // reflect the previous frame.
            ImGui_ImplSDL2_ProcessEvent(&event);
            const ImGuiIO& io = ImGui::GetIO();
            // Presses and motion over the inspector are its own; releases always reach the device,
            // so nothing stays held when the inspector takes the focus in between.
            const bool keyPress = event.type == SDL_KEYDOWN;
            const bool mousePress = event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
                                    event.type == SDL_MOUSEWHEEL;
            // The third case lets through everything that is neither a press nor motion: key and
            // button releases, controller events and window events.
            if ((keyPress && !io.WantCaptureKeyboard) || (mousePress && !io.WantCaptureMouse) ||
                (!keyPress && !mousePress))
            {
                device.HandleEvent(event);
            }
            if (event.type == SDL_QUIT)
            {
                quit = true;
            }
            else if (event.type == SDL_CONTROLLERDEVICEADDED)
            {
                // SDL also sends this event for controllers already plugged in at the start, so
                // this one place covers both cases. A controller has to be opened before it
                // reports its buttons and axes.
                SDL_GameControllerOpen(event.cdevice.which);
            }
            else if (event.type == SDL_KEYDOWN && !io.WantCaptureKeyboard && event.key.repeat == 0)
            {
                // Repeats are filtered out above, otherwise holding P would keep switching the
                // pause on and off.
                HandleViewerKey(event.key.keysym.sym, playback, demoMode, viewer.inspector, follow, gameCamera, quit);
            }
            else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT)
            {
                // Mouse y counts down from the top while the UI counts up from the bottom: in a
                // window 720 high, y 100 becomes 620.
                const engine::Vec2 point{static_cast<float>(event.button.x),
                                         static_cast<float>(height - event.button.y)};
                // Decided once at the press and kept for the whole drag, so a joystick pulled
                // beyond its edge does not start turning the camera. The next left press decides
                // again.
                uiDrag = engine::UISystem::RaycastTop(mode->World(), point) != nullptr;
            }
            // With the game's camera the mouse is the game's: its rig turns with "Mouse X" / "Mouse Y".
            else if (event.type == SDL_MOUSEMOTION && !io.WantCaptureMouse && !(gameCamera && mode->GameCamera()))
            {
                if ((event.motion.state & SDL_BUTTON_LMASK) != 0 && !uiDrag)
                {
                    // Degrees per pixel: a drag of 100 pixels turns the camera by 30 degrees.
                    camera.Orbit(0.3f * static_cast<float>(event.motion.xrel), 0.3f * static_cast<float>(event.motion.yrel));
                }
                else if ((event.motion.state & SDL_BUTTON_RMASK) != 0)
                {
                    // Following would pull the target back to the focus in each frame and undo the
                    // pan. F1 turns it on again.
                    follow = false;
                    camera.Pan(-0.01f * static_cast<float>(event.motion.xrel), 0.01f * static_cast<float>(event.motion.yrel));
                }
            }
            else if (event.type == SDL_MOUSEWHEEL && !io.WantCaptureMouse)
            {
                camera.Zoom(event.wheel.y > 0 ? 0.9f : 1.1f);
            }
        }
        // The window can be resized at any time, so the size is read afresh and passed on before
        // the update. Input, UI layout and drawing then agree on it within the frame.
        SDL_GL_GetDrawableSize(window.window, &width, &height);
        device.SetWindowSize(width, height);
        mode->SetScreenSize(width, height);

        const Clock::time_point simulationStart = Clock::now();
        // A failed run leaves the loop at once, before anything is drawn or a screenshot is
        // written, and ends with exit code 1.
        if (!mode->Update(playback, camera.GroundForward(), camera.GroundRight()))
        {
            exitCode = k_exitRun;
            break;
        }
        const Clock::time_point drawingStart = Clock::now();
        simulationSeconds += std::chrono::duration<double>(drawingStart - simulationStart).count();
        if (follow)
        {
            // Comes after the update so that the camera follows this frame's position. It runs
            // even while the game's camera is shown, which keeps the grid, centred on this
            // camera's target, near the action and the free camera ready for F2.
            camera.Follow(mode->Focus(), 0.15f);
        }

        // The height is raised to at least 1 to avoid dividing by zero if the drawable has no
        // height; the width gets the same guard below.
        const float aspect = static_cast<float>(width) / static_cast<float>(std::max(1, height));
        const bool inspecting = viewer.inspector && demoMode != nullptr;
        const float panel = inspecting ? orvoviewer::SearchPanel::PanelWidth(static_cast<float>(width)) : 0.0f;
        orvoviewer::Mat4 view = camera.View();
        engine::Vec3 eye = camera.Eye();
        // Shifts the image to make room for the inspector. A panel of 320 pixels in a window of
        // 1280 gives a shift of -0.25, and without the inspector the shift is zero.
        orvoviewer::Mat4 projection = orvoviewer::Mat4::Perspective(50.0f, aspect, 0.05f, 500.0f)
                                          .ShiftedX(-panel / static_cast<float>(std::max(1, width)));
        // The mode is asked again in every frame, and a null answer simply keeps the free camera's
        // view. With a game camera all three of eye, view and projection are replaced; the eye
        // matters because WorldDrawer leaves out the character capsule that contains it.
        if (const engine::Camera* game = gameCamera ? mode->GameCamera() : nullptr)
        {
            const engine::Node& node = game->GetNode();
            eye = node.Position();
            view = orvoviewer::Mat4::LookAt(eye, eye + node.Forward(), node.Up());
            projection = orvoviewer::Mat4::Perspective(game->m_fieldOfView, aspect, game->m_nearClipPlane,
                                                       game->m_farClipPlane);
        }
        renderer.BeginFrame(width, height, view, projection, orvoviewer::WorldColours::k_background);
        mode->Draw(renderer, drawer, camera.Target(), eye, playback, inspecting && trajectories);
        renderer.EndFrame();

        // Both backends must start their frame before ImGui::NewFrame, which uses the size and
        // input they provide. All of this follows EndFrame, so the UI is painted over the finished
        // 3D picture.
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        orvoviewer::UiOverlay::Draw(mode->World(), static_cast<float>(height));
        if (inspecting)
        {
            inspector.Draw(*demoMode, playback, trajectories);
        }
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

        const bool last = viewer.frames > 0 && frame >= viewer.frames;
        if (last && !viewer.screenshot.empty())
        {
            // Read after the UI is drawn, so that it is in the picture, and before the swap, after
            // which the back buffer's contents are undefined. A failed write changes only the exit
            // code, since this is the last frame anyway.
            if (!WriteScreenshot(viewer.screenshot, width, height, renderer.ReadPixels(width, height)))
            {
                exitCode = k_exitWrite;
            }
        }
        SDL_GL_SwapWindow(window.window);
        // The swap is included, so the drawing time also contains any wait for the display's
        // refresh.
        drawingSeconds += std::chrono::duration<double>(Clock::now() - drawingStart).count();
        ++drawn;
        // A quit request from the event loop lets the current frame finish; the loop condition
        // then ends the run.
        quit = quit || last;
    }
    // The check on drawn avoids dividing by zero when the very first update fails. With 0.24
    // seconds over 120 frames the line shows 2.00 ms. It must print before the shutdown, because
    // glGetString needs the GL context.
    if (viewer.frames > 0 && drawn > 0)
    {
        std::printf("%d frames at %dx%d: simulation %.2f ms, drawing %.2f ms per frame (%s)\n", drawn, width, height,
                    1e3 * simulationSeconds / drawn, 1e3 * drawingSeconds / drawn,
                    reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    }

    // The backends go before the ImGui context they belong to. The renderer is shut down by hand
    // here, while the GL context still exists; Window's destructor deletes that when main returns.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    renderer.Shutdown();
    const bool errors = log.Count(engine::LogLevel::Error) > 0;
    printLog();
    // A logged error turns an otherwise successful run into exit code 1, while a code that is
    // already set, such as 3 for the screenshot, is kept.
    return exitCode == 0 && errors ? k_exitRun : exitCode;
}
