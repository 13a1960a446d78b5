/*
 * Generates the stealth clips and copies the controller files into a temporary folder of this
 * process, then serves assets loaded from it. Player, Guard and Skeleton all go through Root,
 * whose first call writes the folder, so no setup call is needed. Each result is kept in a
 * function-local static, and a failure is kept too: an empty root makes the three loaders return
 * null. The folder is removed when the statics are destroyed at exit.
 */
#include "scenarios/stealth/StealthAssets.h"

#include <string>
#include <system_error>
#include <unistd.h>

#include "engine/animation/AnimationAssets.h"
#include "engine/core/Log.h"
#include "tools/baker/procedural/StealthCharacter.h"

namespace scenarios
{
namespace
{
// Removes the per-process tree at exit.
struct TempTree
{
    std::filesystem::path path;
    // An empty path means there is no tree to remove. The error_code overload keeps a failed
    // removal from throwing out of a destructor.
    ~TempTree()
    {
        std::error_code ec;
        if (!path.empty())
        {
            std::filesystem::remove_all(path, ec);
        }
    }
};

std::shared_ptr<const engine::AnimatorControllerAsset> LoadController(const char* a_name)
{
    const std::filesystem::path& root = StealthAssets::Root();
    if (root.empty())
    {
        return nullptr;
    }
    return engine::AnimatorControllerAsset::LoadFile(root / "controllers" / a_name);
}
}  // namespace

// Writes the clips first, then the controllers, and stops at the first failure; files already
// written stay in a_root.
bool StealthAssets::WriteTo(const std::filesystem::path& a_root)
{
    if (!OrvoBake::StealthCharacter::Write(OrvoBake::StealthCharacter::Build(), a_root / "clips" / "stealth"))
    {
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(a_root / "controllers", ec);
    for (const char* name : {"player.json", "guard.json"})
    {
        const std::filesystem::path source = std::filesystem::path(ORVO_CONTROLLER_DIR) / name;
        // An error from creating the folder is still in ec on the first pass; the copy is then
        // skipped and the error is reported below with the first file's name.
        if (!ec)
        {
            std::filesystem::copy_file(source, a_root / "controllers" / name,
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
        if (ec)
        {
            engine::Log::Error("StealthAssets: cannot copy '" + source.string() + "' into '" + a_root.string() +
                               "': " + ec.message());
            return false;
        }
    }
    return true;
}

const std::filesystem::path& StealthAssets::Root()
{
    static TempTree tree;
    // Initialised after the tree it fills, and just once, so a failed write is not tried again.
    static const bool written = [&]
    {
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        tree.path = std::filesystem::temp_directory_path() / ("orvo-stealth-" + std::to_string(::getpid()));
        if (!WriteTo(tree.path))
        {
            // The empty path is how callers learn of the failure, so they must test for it before
            // appending to it.
            tree.path.clear();
            return false;
        }
        return true;
    }();
    (void)written;
    return tree.path;
}

std::shared_ptr<const engine::AnimatorControllerAsset> StealthAssets::Player()
{
    static const auto asset = LoadController("player.json");
    return asset;
}

std::shared_ptr<const engine::AnimatorControllerAsset> StealthAssets::Guard()
{
    static const auto asset = LoadController("guard.json");
    return asset;
}

std::shared_ptr<const engine::Skeleton> StealthAssets::Skeleton()
{
    // The root is tested first, since an empty one would turn the file name into a path relative
    // to the working directory.
    static const std::shared_ptr<const engine::Skeleton> skeleton =
        Root().empty() ? nullptr : engine::AnimationAssets::LoadSkeleton(Root() / "clips" / "stealth" / "humanoid.orvoskel");
    return skeleton;
}

}  // namespace scenarios
