#pragma once
// Writing baked databases (format in animation/records/AnimDatabase.h; the runtime reads them
// with DatabaseFile).
//
// Errors: nothing is thrown. Writing validates first, then writes a temporary file beside the
// target and renames it over the target, so a crash never leaves half a database.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "animation/records/AnimDatabase.h"

namespace OrvoBake
{

class DatabaseWriter
{
public:
    // The complete file image. The database must be valid (see Orvo::DatabaseValidator).
    static std::vector<std::uint8_t> Serialize(const Orvo::AnimDatabase& a_db);

    // Validates and writes atomically; on failure logs one error line and returns false.
    static bool Write(const Orvo::AnimDatabase& a_db, const std::filesystem::path& a_path);

};

}  // namespace OrvoBake
