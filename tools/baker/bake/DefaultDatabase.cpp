/*
 * Reads the default database from a path; when nothing is there yet, it first builds the
 * procedural clips, plans and bakes them and writes the result, so a fresh bake comes back through
 * the same loader as an existing file.
 */
#include "tools/baker/bake/DefaultDatabase.h"

#include <system_error>

#include "animation/records/DatabaseFile.h"
#include "engine/core/Log.h"
#include "tools/baker/bake/BakeOutput.h"
#include "tools/baker/bake/DatabaseBaker.h"
#include "tools/baker/bake/ProceduralDatabase.h"
#include "tools/baker/procedural/ProceduralCharacter.h"

namespace OrvoBake
{

std::filesystem::path DefaultDatabase::BuildPath()
{
    return ORVO_DEFAULT_DATABASE_PATH;
}

std::optional<Orvo::AnimDatabase> DefaultDatabase::LoadOrBake(const std::filesystem::path& a_path)
{
    std::error_code ec;
    // The overload with an error code does not throw: a path that cannot be examined counts as
    // missing and leads to a bake.
    if (!std::filesystem::exists(a_path, ec))
    {
        const ProceduralClipSet set = ProceduralCharacter::Build();
        const BakePlan plan = ProceduralDatabase::Plan(set);
        std::string why;
        auto db = DatabaseBaker::Bake(plan, why);
        if (!db)
        {
            engine::Log::Error(engine::Str(a_path.string(), ": cannot bake the default database: ", why));
            return std::nullopt;
        }
        if (!BakeOutput::Write(plan, *db, a_path))
        {
            return std::nullopt;
        }
    }
    return Orvo::DatabaseFile::Load(a_path);
}

}  // namespace OrvoBake
