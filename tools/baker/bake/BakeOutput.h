#pragma once
// Writes a bake's results: the database's runtime clips and the BakePlan's skeleton as assets (at
// their paths relative to the database), then the database itself, each through a temporary file
// and a rename. The database comes last so it never refers to an asset that is not there yet.
// Plans put their assets under "clips/"; they are written into a folder named after the database
// ("<stem>.clips/", e.g. mocap.orvodb -> mocap.clips/), so that two databases baked into one
// folder keep their own clips, and the stored paths say so.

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
    // The asset folder of a database file, relative to the file's folder.
    static std::string ClipFolder(const std::filesystem::path& a_database);
    // A plan's asset path as written for a_database ("clips/x" -> "<stem>.clips/x").
    static std::string AssetPath(const std::string& a_planPath, const std::filesystem::path& a_database);
};

}  // namespace OrvoBake
