#include "tools/baker/bake/BakeOutput.h"

#include <set>

#include "engine/animation/AnimationAssets.h"
#include "tools/baker/database/DatabaseFile.h"

namespace OrvoBake
{

bool BakeOutput::Write(const BakeSpec& a_spec, const AnimDatabase& a_db, const std::filesystem::path& a_path)
{
    const std::filesystem::path dir = a_path.parent_path();
    std::set<std::string> written;
    for (const ClipSpec& c : a_spec.clips)
    {
        if (!c.runtimeClip || c.assetPath.empty() || !written.insert(c.assetPath).second)
        {
            continue;
        }
        std::error_code ec;
        std::filesystem::create_directories((dir / c.assetPath).parent_path(), ec);
        if (!engine::AnimationAssets::WriteClip(*c.runtimeClip, dir / c.assetPath))
        {
            return false;
        }
    }
    if (a_spec.skeleton && !a_spec.skeletonPath.empty())
    {
        std::error_code ec;
        std::filesystem::create_directories((dir / a_spec.skeletonPath).parent_path(), ec);
        if (!engine::AnimationAssets::WriteSkeleton(*a_spec.skeleton, dir / a_spec.skeletonPath))
        {
            return false;
        }
    }
    return DatabaseFile::Write(a_db, a_path);
}

}  // namespace OrvoBake
