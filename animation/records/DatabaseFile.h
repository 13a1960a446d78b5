#pragma once
// Reading baked databases (format in AnimDatabase.h); the baker writes them (DatabaseWriter).
//
// Errors: nothing is thrown. A file that cannot be read, parsed or validated is rejected with one
// engine error line "<file>: <first problem>" and the loader returns nothing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "animation/records/AnimDatabase.h"

namespace Orvo
{

class DatabaseFile
{
public:
    // Makes the runtime clip for a stored reference; a_dir is the database file's folder. Return
    // null (and set a_why) to reject the file.
    using ClipResolver = std::function<OrvoClipAsset(
        const ClipReference& a_ref, const std::filesystem::path& a_dir, std::string& a_why)>;

    // A timed clip of the reference's length and looping flag (no joint data).
    static OrvoClipAsset TimedClip(const ClipReference& a_ref, const std::filesystem::path& a_dir,
                                   std::string& a_why);
    // The clip asset file at the reference's path (relative to a_dir), which must still have the
    // stored length and looping flag; a timed clip when the reference has no path.
    static OrvoClipAsset AssetClip(const ClipReference& a_ref, const std::filesystem::path& a_dir,
                                   std::string& a_why);

    // Parses and validates a file image; a_name names it in the error. On failure returns nothing
    // and sets a_why to "<a_name>: <problem>" (nothing is logged).
    static std::optional<AnimDatabase> Parse(std::span<const std::uint8_t> a_bytes, const std::string& a_name,
                                             std::string& a_why, const ClipResolver& a_resolver = TimedClip,
                                             const std::filesystem::path& a_dir = {});

    // Loads a file; on failure logs one error line and returns nothing.
    static std::optional<AnimDatabase> Load(const std::filesystem::path& a_path,
                                            const ClipResolver& a_resolver = AssetClip);

    // CRC-32 (IEEE 802.3, reflected) of a byte span.
    static std::uint32_t Crc32(std::span<const std::uint8_t> a_bytes);
};

}  // namespace Orvo
