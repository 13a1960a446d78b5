// Feeds arbitrary text to the scene loader with every engine component type registered. A scene
// is either loaded or refused with exactly one error line, and a refused scene adds nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/RenderTypes.h"
#include "engine/scene/World.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* a_data, std::size_t a_size)
{
    static const bool s_registered = []
    {
        engine::RegisterPhysicsComponents();
        engine::RegisterRenderTypes();
        engine::Log::SetQuiet(true);
        return true;
    }();
    (void)s_registered;
    const std::string_view text(reinterpret_cast<const char*>(a_data), a_size);
    engine::World world;
    engine::LogCapture log;
    if (!world.LoadSceneFromText(text, "fuzz.json"))
    {
        if (log.Count(engine::LogLevel::Error) != 1 || world.NodeCount() != 0)
        {
            std::abort();
        }
        return 0;
    }
    world.Step(1.0f / 60.0f);
    return 0;
}
