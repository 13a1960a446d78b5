#pragma once
// The shared motion capture baked by the project's manifest for it, for benchmarks and tools that
// measure on real data. The clips live outside the project (see tests/support/SharedData.h).

#include <filesystem>
#include <optional>
#include <string>

#include "animation/records/AnimDatabase.h"

namespace scenarios
{

// The manifest's clip folder under the shared data folder.
inline constexpr const char* k_mocapClipFolder = "mocap/bandai-namco-research-motion";

// Bakes the clips in a_clips (the folder named above) by data/manifests/; nothing and a_why when
// the folder, the manifest or a clip cannot be read or does not bake.
std::optional<Orvo::AnimDatabase> BakeMocapDatabase(const std::filesystem::path& a_clips, std::string& a_why);

}  // namespace scenarios
