// Feeds arbitrary bytes to the glTF importer (through a file, the importer's only entry): a clip
// set is imported or refused with exactly one error line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/animation/import/ClipImporter.h"
#include "engine/core/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* a_data, std::size_t a_size)
{
    engine::Log::SetQuiet(true);
    // glTF text or binary: assimp picks the reader from the extension and the magic.
    static const std::filesystem::path s_file =
        std::filesystem::temp_directory_path() / ("orvo_fuzz_" + std::to_string(::getpid()) + ".gltf");
    {
        std::ofstream out(s_file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(a_data), static_cast<std::streamsize>(a_size));
    }
    engine::LogCapture log;
    engine::ImportedMotion motion;
    if (!engine::ClipImporter::ImportGltf(s_file, {}, motion) && log.Count(engine::LogLevel::Error) != 1)
    {
        std::abort();
    }
    return 0;
}
