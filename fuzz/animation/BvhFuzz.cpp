// Feeds arbitrary text to the BVH importer: a clip is imported or refused with exactly one error
// line; never a crash, a sanitizer report or a runaway allocation.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/animation/import/ClipImporter.h"
#include "engine/core/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* a_data, std::size_t a_size)
{
    engine::Log::SetQuiet(true);
    const std::string_view text(reinterpret_cast<const char*>(a_data), a_size);
    engine::LogCapture log;
    engine::ImportedMotion motion;
    if (!engine::ClipImporter::ImportBvhText(text, "fuzz.bvh", {}, motion) &&
        log.Count(engine::LogLevel::Error) != 1)
    {
        for (const engine::LogCapture::Line& line : log.Lines())
        {
            std::fprintf(stderr, "log: %s\n", line.text.c_str());
        }
        std::abort();
    }
    return 0;
}
