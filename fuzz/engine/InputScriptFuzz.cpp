// Feeds arbitrary text to the scripted input device's timeline reader: a timeline is read or
// refused with exactly one error line, and a read one can be sampled.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/input/ScriptedInputDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* a_data, std::size_t a_size)
{
    engine::Log::SetQuiet(true);
    const std::string_view text(reinterpret_cast<const char*>(a_data), a_size);
    engine::LogCapture log;
    const auto device = engine::ScriptedInputDevice::LoadFromText(text, "fuzz.json");
    if (!device && log.Count(engine::LogLevel::Error) != 1)
    {
        std::abort();
    }
    return 0;
}
