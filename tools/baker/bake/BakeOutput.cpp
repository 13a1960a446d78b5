/*
 * Turns a finished bake into files on disk. Write first refuses an unusable target, then maps the
 * asset paths of a copied database through AssetPath, writes clips and skeleton under the mapped
 * paths, and hands the same copy to DatabaseWriter. References and files agree because both come
 * from that one mapping. The first failed write ends the run with false, and files written before
 * it stay.
 */
#include "tools/baker/bake/BakeOutput.h"

#include <set>

#include "animation/records/DatabaseFile.h"
#include "engine/animation/AnimationAssets.h"
#include "engine/core/Log.h"
#include "tools/baker/database/DatabaseWriter.h"

namespace OrvoBake
{

std::string BakeOutput::ClipFolder(const std::filesystem::path& a_database)
{
    return a_database.stem().string() + ".clips";
}

std::string BakeOutput::AssetPath(const std::string& a_planPath, const std::filesystem::path& a_database)
{
    static const std::string k_planFolder = "clips/";
    // rfind with position 0 can match only at the very beginning: for mocap.orvodb, "clips/walk"
    // becomes "mocap.clips/walk", while "shared/clips/walk" comes back unchanged.
    return a_planPath.rfind(k_planFolder, 0) == 0
               ? ClipFolder(a_database) + "/" + a_planPath.substr(k_planFolder.size())
               : a_planPath;
}

bool BakeOutput::Write(const BakePlan& a_plan, const Orvo::AnimDatabase& a_db, const std::filesystem::path& a_path)
{
    // Refused before any clip asset is written, so a bad output leaves nothing behind.
    std::error_code error;
    if (a_path.empty() || a_path.filename().empty() || std::filesystem::is_directory(a_path, error))
    {
        engine::Log::Error(engine::Str("Database file '", a_path.string(), "': not a file name (an empty name or a folder)"));
        return false;
    }
    const std::filesystem::path dir = a_path.parent_path();
    Orvo::AnimDatabase db = a_db;
    for (Orvo::ClipReference& ref : db.clips)
    {
        ref.path = AssetPath(ref.path, a_path);
    }
    std::set<std::string> written;
    for (std::size_t i = 0; i < db.clips.size() && i < db.data->Clips.size(); ++i)
    {
        // Timed clips (no joints) and references to a source played mirrored have no asset of
        // their own.
        const Orvo::ClipReference& ref = db.clips[i];
        const auto& clip = db.data->Clips[i];
        // insert(...).second is false for a path seen before, so references sharing an asset write
        // it once. It is tested last so that a skipped reference does not claim a path.
        if (ref.path.empty() || ref.mirrored || !clip || clip->JointCount() == 0 ||
            !written.insert(ref.path).second)
        {
            continue;
        }
        std::error_code ec;
        std::filesystem::create_directories((dir / ref.path).parent_path(), ec);
        if (!engine::AnimationAssets::WriteClip(*clip, dir / ref.path))
        {
            return false;
        }
    }
    if (a_plan.skeleton && !a_plan.skeletonPath.empty())
    {
        const std::string skeletonPath = AssetPath(a_plan.skeletonPath, a_path);
        std::error_code ec;
        std::filesystem::create_directories((dir / skeletonPath).parent_path(), ec);
        if (!engine::AnimationAssets::WriteSkeleton(*a_plan.skeleton, dir / skeletonPath))
        {
            return false;
        }
    }
    return DatabaseWriter::Write(db, a_path);
}

}  // namespace OrvoBake
