// The probe scene that orvo-frames runs (data/scenes/frame-order.json): its whole output for
// three frames of 1/60 s with 1/50 s physics steps, the project's reference frame order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/FrameProbe.h"
#include "engine/scene/World.h"

namespace
{

// Loads a scene into a world whose trace sink collects lines, runs three frames and compares the
// complete trace with the expected one. The probes in the scene trace their own hooks, while a
// system on each slot adds a line for the slot itself. The sink has to be set before the scene is
// loaded, because the OnCreate and OnEnable lines are traced during the load, as frame 0 in the
// idle phase. A line reads frame, phase, node, component and event.
TEST(FrameProbeScene, PrintsTheWholeFrameOrder)
{
    // Lives outside the block below, so the lines can still be compared once the world is gone.
    std::vector<std::string> lines;
    {
        engine::World world;
        world.SetPhysicsDelta(0.02f);
        world.SetTraceSink([&lines](const std::string& a_line) { lines.push_back(a_line); });
        for (engine::EFrameSlot slot : engine::k_frameSlots)
        {
            // A slot belongs to no node or component, so both columns hold a dash.
            world.AddSystem(slot, [](engine::World& a_world)
                            { a_world.Trace(engine::FormatFrameLine(a_world, "-", "-", "slot")); });
        }
        // Stops the test here if the scene cannot be loaded, as the frames would then have nothing
        // to show. The path is joined by the compiler from two string literals.
        ASSERT_TRUE(world.LoadScene(ORVO_SCENES_DIR "/frame-order.json"));
        for (int frame = 0; frame < 3; ++frame)
        {
            // The frames end at 0.0167, 0.0333 and 0.05 s. The steps due at 0.02 and 0.04
            // therefore fall into frames 2 and 3, and frame 1 has none.
            world.Step(1.0f / 60.0f);
        }
        // The world is destroyed at the end of this block. Detaching the sink first keeps the
        // teardown hooks of the remaining probes out of the lines.
        world.SetTraceSink(nullptr);
    }
    // The probe on the inactive Lamp is created but never enabled or started. Without a physics
    // step in frame 1, OnStart falls into the update there; c+ is spawned in the update of frame
    // 2, sits out the rest of that frame and starts in the physics step of frame 3. When c
    // destroys itself, c+ still gets its update, and the disable and destroy hooks of c wait for
    // the end of the frame. The number after a physics phase counts steps within the frame, so it
    // begins at #1 again in frame 3.
    const std::vector<std::string> expected = {
        "frame 0 | idle | Player | FrameProbe(a) | OnCreate",
        "frame 0 | idle | Model | FrameProbe(c) | OnCreate",
        "frame 0 | idle | Lamp | FrameProbe(inactive) | OnCreate",
        "frame 0 | idle | Player | FrameProbe(a) | OnEnable",
        "frame 0 | idle | Model | FrameProbe(c) | OnEnable",
        "frame 1 | frame-start | - | - | slot",
        "frame 1 | update | Player | FrameProbe(a) | OnStart",
        "frame 1 | update | Player | FrameProbe(b) | OnStart",
        "frame 1 | update | Model | FrameProbe(c) | OnStart",
        "frame 1 | update | Player | FrameProbe(a) | OnUpdate",
        "frame 1 | update | Player | FrameProbe(b) | OnUpdate",
        "frame 1 | update | Model | FrameProbe(c) | OnUpdate",
        "frame 1 | navigation | - | - | slot",
        "frame 1 | animation | - | - | slot",
        "frame 1 | root-motion | - | - | slot",
        "frame 1 | after-animation | Player | FrameProbe(a) | OnAfterAnimation",
        "frame 1 | tweens | - | - | slot",
        "frame 1 | draw | - | - | slot",
        "frame 2 | frame-start | - | - | slot",
        "frame 2 | physics-step #1 | Player | FrameProbe(a) | OnPhysicsStep",
        "frame 2 | physics-step #1 | Model | FrameProbe(c) | OnPhysicsStep",
        "frame 2 | physics-animation #1 | - | - | slot",
        "frame 2 | physics-simulation #1 | - | - | slot",
        "frame 2 | triggers #1 | - | - | slot",
        "frame 2 | update | Player | FrameProbe(a) | OnUpdate",
        "frame 2 | update | Player | FrameProbe(b) | OnUpdate",
        "frame 2 | update | Model | FrameProbe(c) | OnUpdate",
        "frame 2 | update | Model | FrameProbe(c) | spawning a probe",
        "frame 2 | update | Model | FrameProbe(c+) | OnCreate",
        "frame 2 | update | Model | FrameProbe(c+) | OnEnable",
        "frame 2 | navigation | - | - | slot",
        "frame 2 | animation | - | - | slot",
        "frame 2 | root-motion | - | - | slot",
        "frame 2 | after-animation | Player | FrameProbe(a) | OnAfterAnimation",
        "frame 2 | tweens | - | - | slot",
        "frame 2 | draw | - | - | slot",
        "frame 3 | frame-start | - | - | slot",
        "frame 3 | physics-step #1 | Model | FrameProbe(c+) | OnStart",
        "frame 3 | physics-step #1 | Player | FrameProbe(a) | OnPhysicsStep",
        "frame 3 | physics-step #1 | Model | FrameProbe(c) | OnPhysicsStep",
        "frame 3 | physics-step #1 | Model | FrameProbe(c+) | OnPhysicsStep",
        "frame 3 | physics-animation #1 | - | - | slot",
        "frame 3 | physics-simulation #1 | - | - | slot",
        "frame 3 | triggers #1 | - | - | slot",
        "frame 3 | update | Player | FrameProbe(a) | OnUpdate",
        "frame 3 | update | Player | FrameProbe(b) | OnUpdate",
        "frame 3 | update | Model | FrameProbe(c) | OnUpdate",
        "frame 3 | update | Model | FrameProbe(c) | destroying itself",
        "frame 3 | update | Model | FrameProbe(c+) | OnUpdate",
        "frame 3 | sequences | Player | FrameProbe(a) | delayed call Probe",
        "frame 3 | sequences | Player | FrameProbe(b) | sequence resumed",
        "frame 3 | navigation | - | - | slot",
        "frame 3 | animation | - | - | slot",
        "frame 3 | root-motion | - | - | slot",
        "frame 3 | after-animation | Player | FrameProbe(a) | OnAfterAnimation",
        "frame 3 | tweens | - | - | slot",
        "frame 3 | draw | - | - | slot",
        "frame 3 | end-of-frame | Model | FrameProbe(c) | OnDisable",
        "frame 3 | end-of-frame | Model | FrameProbe(c) | OnDestroy",
    };
    // Comparing the whole vector makes a missing, extra or moved line fail.
    EXPECT_EQ(lines, expected);
}

}  // namespace
