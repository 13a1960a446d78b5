#pragma once
// Reading and writing baked databases (format in AnimDatabase.h).
//
// Errors: nothing is thrown. A file that cannot be read, parsed or validated is rejected with one
// engine error line "<file>: <first problem>" and the loader returns nothing. Writing validates
// first, then writes a temporary file beside the target and renames it over the target, so a
// crash never leaves half a database.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "animation/records/AnimDatabase.h"

namespace OrvoBake
{

class DatabaseFile
{
public:
    // Makes the runtime clip for a stored reference; a_dir is the database file's folder. Return
    // null (and set a_why) to reject the file.
    using ClipResolver = std::function<Orvo::OrvoClipAsset(
        const ClipReference& a_ref, const std::filesystem::path& a_dir, std::string& a_why)>;

    // A timed clip of the reference's length and looping flag (no joint data).
    static Orvo::OrvoClipAsset TimedClip(const ClipReference& a_ref, const std::filesystem::path& a_dir,
                                         std::string& a_why);
    // The clip asset file at the reference's path (relative to a_dir), which must still have the
    // stored length and looping flag; a timed clip when the reference has no path.
    static Orvo::OrvoClipAsset AssetClip(const ClipReference& a_ref, const std::filesystem::path& a_dir,
                                         std::string& a_why);

    // The complete file image. The database must be valid (see DatabaseValidator).
    static std::vector<std::uint8_t> Serialize(const AnimDatabase& a_db);

    // Parses and validates a file image; a_name names it in the error. On failure returns nothing
    // and sets a_why to "<a_name>: <problem>" (nothing is logged).
    static std::optional<AnimDatabase> Parse(std::span<const std::uint8_t> a_bytes, const std::string& a_name,
                                             std::string& a_why, const ClipResolver& a_resolver = TimedClip,
                                             const std::filesystem::path& a_dir = {});

    // Loads a file; on failure logs one error line and returns nothing.
    static std::optional<AnimDatabase> Load(const std::filesystem::path& a_path,
                                            const ClipResolver& a_resolver = AssetClip);

    // Validates and writes atomically; on failure logs one error line and returns false.
    static bool Write(const AnimDatabase& a_db, const std::filesystem::path& a_path);

    // Writes bytes through a temporary file and a rename; false with a_why on failure.
    static bool WriteAtomically(const std::filesystem::path& a_path, std::span<const std::uint8_t> a_bytes,
                                std::string& a_why);

    // CRC-32 (IEEE 802.3, reflected) of a byte span.
    static std::uint32_t Crc32(std::span<const std::uint8_t> a_bytes);
};

}  // namespace OrvoBake
