#pragma once
// Locates the real motion-capture data that lives beside the project. It is present on CI and on
// developers' machines, absent on users' machines: tests that need it call this and skip.

#include <filesystem>
#include <optional>

namespace orvotest
{

// The shared data folder (ORVO_SHARED_DATA, set by CTest), or nothing when it does not exist.
std::optional<std::filesystem::path> SharedDataDir();

// A subfolder of the shared data, e.g. "mocap/bandai-namco-research-motion"; nothing if absent.
std::optional<std::filesystem::path> SharedDataPath(const std::filesystem::path& a_relative);

}  // namespace orvotest

// Skips the current test with a clear message when the shared data folder is missing.
#define ORVO_REQUIRE_SHARED_DATA(var, relative)                                                   \
    const auto var##Opt = ::orvotest::SharedDataPath(relative);                                   \
    if (!var##Opt)                                                                                \
    {                                                                                             \
        GTEST_SKIP() << "shared data not found: " << (relative) << " (set ORVO_SHARED_DATA)";     \
    }                                                                                             \
    const std::filesystem::path var = *var##Opt
