/*
 * Caches assets under their type and normalized path, while the loaders sit in one table shared by
 * all registries. Load and TryLoad both end in LoadErased, which tries the cache first, then runs
 * the loader and stores its result. The header's casts back to T rely on the type in the key
 * matching the stored object.
 */
#include "engine/scene/AssetRegistry.h"

#include <system_error>

#include "engine/core/Log.h"

namespace engine
{
namespace
{
std::map<std::type_index, AssetRegistry::ErasedLoader>& Loaders()
{
    static std::map<std::type_index, AssetRegistry::ErasedLoader> s_loaders;
    return s_loaders;
}

std::string Key(const std::filesystem::path& a_path)
{
    // "a/../b.json" and "b.json" give the same key. The work is on the path text, so symbolic
    // links are not resolved; if absolute fails, the path is used as given.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(a_path, error);
    return (error ? a_path : absolute).lexically_normal().generic_string();
}
}  // namespace

void AssetRegistry::SetLoader(std::type_index a_type, ErasedLoader a_loader)
{
    Loaders()[a_type] = std::move(a_loader);
}

const AssetRegistry::ErasedLoader* AssetRegistry::FindLoader(std::type_index a_type)
{
    const auto it = Loaders().find(a_type);
    return it != Loaders().end() ? &it->second : nullptr;
}

void AssetRegistry::LogLoadError(const std::filesystem::path& a_path, const std::string& a_error)
{
    Log::Error(Str("Cannot load asset '", a_path.generic_string(), "': ", a_error));
}

std::shared_ptr<void> AssetRegistry::LoadErased(std::type_index a_type, const std::filesystem::path& a_path,
                                                std::string& a_error)
{
    const auto key = std::make_pair(a_type, Key(a_path));
    if (const auto it = m_assets.find(key); it != m_assets.end())
    {
        return it->second;
    }
    const ErasedLoader* loader = FindLoader(a_type);
    if (loader == nullptr)
    {
        a_error = "no loader is registered for this asset type";
        return nullptr;
    }
    std::shared_ptr<void> asset = (*loader)(a_path, a_error);
    if (!asset)
    {
        if (a_error.empty())
        {
            a_error = "the loader failed";
        }
        // Failures are not cached, so the next request runs the loader again.
        return nullptr;
    }
    m_assets.emplace(key, asset);
    return asset;
}

void AssetRegistry::AddErased(std::type_index a_type, const std::filesystem::path& a_path,
                              std::shared_ptr<void> a_asset)
{
    // Replaces an existing entry; whoever holds the old asset keeps it.
    m_assets[std::make_pair(a_type, Key(a_path))] = std::move(a_asset);
}

}  // namespace engine
