#pragma once
// Writes a bake's results: the database's runtime clips and the BakePlan's skeleton as assets (at
// their paths relative to the database), then the database itself, each through a temporary file
// and a rename. The database comes last so it never refers to an asset that is not there yet.

#include <filesystem>

#include "animation/records/AnimDatabase.h"
#include "tools/baker/bake/BakePlan.h"

namespace OrvoBake
{

class BakeOutput
{
public:
    // False (with one error line logged) when something cannot be written.
    static bool Write(const BakePlan& a_plan, const Orvo::AnimDatabase& a_db, const std::filesystem::path& a_path);
};

}  // namespace OrvoBake
