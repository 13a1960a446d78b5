// orvo-frames: loads a scene file, runs frames and prints the frame-order log, one line per
// hook call and per frame-loop slot.

#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "apps/common/CommandLine.h"
#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/FrameProbe.h"
#include "engine/scene/World.h"

// Options are parsed first, and a type listing or a usage error ends the run before a world
// exists. Otherwise the world gets its physics step, trace sink and slot markers before the scene
// loads, so lines traced during the load already reach stdout. The loop then steps the world with
// one constant delta; no clock is read here.
int main(int a_argc, char** a_argv)
{
    CLI::App app{"Runs a scene headless and prints the order of the frame loop's calls"};
    std::string scene;
    int frames = 3;
    float frameDelta = 1.0f / 60.0f;
    float physicsDelta = 0.02f;
    bool slots = true;
    bool listTypes = false;
    app.add_option("scene", scene, "Scene file (JSON)");
    app.add_flag("--types", listTypes, "List the component types a scene file can use, with their fields");
    // Zero passes the check: the scene then still loads, but no frame is stepped.
    app.add_option("--frames", frames, "Frames to run")->check(CLI::NonNegativeNumber);
    app.add_option("--dt", frameDelta, "Frame delta in seconds")->check(orvoapp::FiniteRange(0.0001, 1.0));
    app.add_option("--physics-dt", physicsDelta, "Fixed physics step in seconds")
        ->check(orvoapp::FiniteRange(0.0001, 1.0));
    // The leading ! makes CLI11 store false when the flag is given, so slots keeps its default of
    // true without it.
    app.add_flag("!--no-slots", slots, "Do not print the frame loop's module slots");
    app.footer("Exit codes: 0 done; 1 the scene did not load; 2 bad options.");
    // A negative result means carry on. Zero and above are exit codes, so a code of 0 ends the
    // program here as well.
    if (const int code = orvoapp::ParseCommandLine(app, a_argc, a_argv); code >= 0)
    {
        return code;
    }

    if (listTypes)
    {
        for (const std::string& name : engine::ComponentRegistry::Names())
        {
            std::printf("%s\n", name.c_str());
            for (const engine::FieldInfo& field : engine::ComponentRegistry::Find(name)->fields.Fields())
            {
                std::printf("  %s: %s\n", field.name.c_str(), field.typeName.c_str());
            }
        }
        return 0;
    }
    // The parser does not mark the scene as required, since --types works without one; the test
    // therefore waits until that branch has returned.
    if (scene.empty())
    {
        std::fprintf(stderr, "A scene file is required (or --types)\n");
        return orvoapp::k_exitUsage;
    }

    engine::Log::SetQuiet(true);
    engine::World world;
    world.SetPhysicsDelta(physicsDelta);
    world.SetTraceSink([](const std::string& a_line) { std::printf("%s\n", a_line.c_str()); });
    if (slots)
    {
        // No module fills the slots in this app; mark each one so the whole order is visible.
        for (engine::EFrameSlot slot : engine::k_frameSlots)
        {
            world.AddSystem(slot, [](engine::World& a_world)
                            { a_world.Trace(engine::FormatFrameLine(a_world, "-", "-", "slot")); });
        }
    }
    if (!world.LoadScene(scene))
    {
        return 1;
    }
    for (int frame = 0; frame < frames; ++frame)
    {
        world.Step(frameDelta);
    }
    return 0;
}
