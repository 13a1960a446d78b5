#pragma once
// Assets loaded once per path and shared.
//
// Loaders are registered per asset type, process-wide (RegisterLoader), usually by the module
// that defines the type. Each AssetRegistry (the World owns one) keeps the assets it has loaded:
// a second Load of the same path returns the same object. Paths are compared after making them
// absolute and lexically normal. Assets are handed out as shared_ptr<T>: an asset lives while
// some component or the registry holds it; Clear drops the registry's references.
//
// Main thread only.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>

namespace engine
{

class AssetRegistry
{
public:
    // Returns the asset, or nullptr with a reason in a_error (no log line).
    template <class T>
    using Loader =
        std::function<std::shared_ptr<T>(const std::filesystem::path& a_path, std::string& a_error)>;

    template <class T>
    static void RegisterLoader(Loader<T> a_loader)
    {
        SetLoader(std::type_index(typeid(T)),
                  [loader = std::move(a_loader)](const std::filesystem::path& a_path,
                                                 std::string& a_error) -> std::shared_ptr<void>
                  { return loader(a_path, a_error); });
    }
    template <class T>
    static bool HasLoader()
    {
        return FindLoader(std::type_index(typeid(T))) != nullptr;
    }

    // Loads (once) and returns the asset; logs one error and returns nullptr on failure.
    template <class T>
    std::shared_ptr<T> Load(const std::filesystem::path& a_path)
    {
        std::string error;
        std::shared_ptr<T> asset = TryLoad<T>(a_path, error);
        if (!asset)
        {
            LogLoadError(a_path, error);
        }
        return asset;
    }
    // The same without logging: the reason goes to a_error.
    template <class T>
    std::shared_ptr<T> TryLoad(const std::filesystem::path& a_path, std::string& a_error)
    {
        return std::static_pointer_cast<T>(LoadErased(std::type_index(typeid(T)), a_path, a_error));
    }
    // Registers an asset made in code under a path (tests, generated data).
    template <class T>
    void Add(const std::filesystem::path& a_path, std::shared_ptr<T> a_asset)
    {
        AddErased(std::type_index(typeid(T)), a_path, std::move(a_asset));
    }

    std::size_t Count() const { return m_assets.size(); }
    void Clear() { m_assets.clear(); }

    using ErasedLoader = std::function<std::shared_ptr<void>(const std::filesystem::path&, std::string&)>;
    std::shared_ptr<void> LoadErased(std::type_index a_type, const std::filesystem::path& a_path,
                                     std::string& a_error);

private:
    static void SetLoader(std::type_index a_type, ErasedLoader a_loader);
    static const ErasedLoader* FindLoader(std::type_index a_type);
    static void LogLoadError(const std::filesystem::path& a_path, const std::string& a_error);
    void AddErased(std::type_index a_type, const std::filesystem::path& a_path,
                   std::shared_ptr<void> a_asset);

    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> m_assets;
};

}  // namespace engine
