/*
 * Turns a folder of motion capture clips into a database by loading the project's manifest against
 * it and baking the resulting plan.
 */
#include "scenarios/databases/MocapDatabase.h"

#include "tools/baker/bake/DatabaseBaker.h"
#include "tools/baker/bake/ManifestLoader.h"

namespace scenarios
{

std::optional<Orvo::AnimDatabase> BakeMocapDatabase(const std::filesystem::path& a_clips, std::string& a_why)
{
    const std::filesystem::path manifest =
        std::filesystem::path(ORVO_SCENARIOS_SOURCE_DIR) / "data/manifests/bandai-namco-research-motion.json";
    // Both stages write to the same a_why, so the caller gets the reason from whichever one
    // failed.
    auto plan = OrvoBake::ManifestLoader::Load(manifest, a_clips, a_why);
    return plan ? OrvoBake::DatabaseBaker::Bake(*plan, a_why) : std::nullopt;
}

}  // namespace scenarios
