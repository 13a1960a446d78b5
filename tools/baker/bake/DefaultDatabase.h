#pragma once
// Where apps find the built-in default database, and a fallback that bakes it on first use.
//
// The build bakes it to <build>/data/default.orvodb (with its clip assets under data/default.clips/). An
// app started without that file (a fresh checkout run outside the build, or a deleted file) can
// call LoadOrBake, which bakes the procedural default into the path and loads it.

#include <filesystem>
#include <optional>

#include "animation/records/AnimDatabase.h"

namespace OrvoBake
{

class DefaultDatabase
{
public:
    // The file the build produces.
    static std::filesystem::path BuildPath();
    // Loads a_path; when it does not exist, bakes the default there first. Nothing (with one
    // error line) when the file exists but is invalid or cannot be written.
    static std::optional<Orvo::AnimDatabase> LoadOrBake(const std::filesystem::path& a_path = BuildPath());
};

}  // namespace OrvoBake
