#include "tools/baker/bake/BakeOutput.h"

#include <set>

#include "animation/records/DatabaseFile.h"
#include "engine/animation/AnimationAssets.h"
#include "tools/baker/database/DatabaseWriter.h"

namespace OrvoBake
{

bool BakeOutput::Write(const BakePlan& a_plan, const Orvo::AnimDatabase& a_db, const std::filesystem::path& a_path)
{
    const std::filesystem::path dir = a_path.parent_path();
    std::set<std::string> written;
    for (std::size_t i = 0; i < a_db.clips.size() && i < a_db.data->Clips.size(); ++i)
    {
        // Timed clips (no joints) and references to a source played mirrored have no asset of
        // their own.
        const Orvo::ClipReference& ref = a_db.clips[i];
        const auto& clip = a_db.data->Clips[i];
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
        std::error_code ec;
        std::filesystem::create_directories((dir / a_plan.skeletonPath).parent_path(), ec);
        if (!engine::AnimationAssets::WriteSkeleton(*a_plan.skeleton, dir / a_plan.skeletonPath))
        {
            return false;
        }
    }
    return DatabaseWriter::Write(a_db, a_path);
}

}  // namespace OrvoBake
