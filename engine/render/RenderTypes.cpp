/*
 * Connects the render types to scene loading: it registers the components and asset loaders, and
 * turns JSON files into AuthoredValue trees. A registered loader is an instance of
 * LoadInlineAssetFile, which gets its tree from ReadAuthoredFile and passes it to the type's
 * FromAuthored. Registration must come before the first load of such an asset, because
 * AssetRegistry fails for a type without a loader.
 */
#include "engine/render/RenderTypes.h"

#include <nlohmann/json.hpp>

#include "engine/core/FileContents.h"
#include "engine/core/JsonText.h"
#include "engine/render/AudioClip.h"
#include "engine/render/AudioSource.h"
#include "engine/render/Camera.h"
#include "engine/render/InlineAsset.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Outline.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/AssetRegistry.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine
{
namespace
{
AuthoredValue ToAuthored(const nlohmann::json& a_json)
{
    switch (a_json.type())
    {
        case nlohmann::json::value_t::boolean:
            return AuthoredValue::MakeBool(a_json.get<bool>());
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return AuthoredValue::MakeInteger(a_json.get<std::int64_t>());
        // The notation decides: a parsed 1 takes the integer case above, while 1.0 comes here.
        case nlohmann::json::value_t::number_float:
            return AuthoredValue::MakeNumber(a_json.get<double>());
        case nlohmann::json::value_t::string:
            return AuthoredValue::MakeString(a_json.get<std::string>());
        case nlohmann::json::value_t::array:
        {
            std::vector<AuthoredValue> items;
            for (const auto& item : a_json)
            {
                items.push_back(ToAuthored(item));
            }
            return AuthoredValue::MakeArray(std::move(items));
        }
        case nlohmann::json::value_t::object:
        {
            // nlohmann::json keeps object members sorted by key by default, so they arrive in that
            // order and not as written: a material's "colors" come before its "name".
            std::vector<std::pair<std::string, AuthoredValue>> members;
            for (const auto& [key, item] : a_json.items())
            {
                members.emplace_back(key, ToAuthored(item));
            }
            return AuthoredValue::MakeObject(std::move(members));
        }
        // JSON null ends here and gives a default-constructed AuthoredValue.
        default:
            return {};
    }
}
}  // namespace

bool ReadAuthoredFile(const std::filesystem::path& a_path, AuthoredValue& a_out, std::string& a_error)
{
    std::string text;
    nlohmann::json json;
    // The || stops at the first failure, so text that could not be read is not parsed. a_out is
    // written only after both steps succeed.
    if (!ReadFileContents(a_path, text, a_error, k_maxTextFileBytes) || !ParseJson(text, json, a_error))
    {
        return false;
    }
    a_out = ToAuthored(json);
    return true;
}

void RegisterRenderTypes()
{
    ComponentRegistry::Register<Renderer>("Renderer");
    ComponentRegistry::Register<Light>("Light");
    ComponentRegistry::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer");
    ComponentRegistry::Register<Camera>("Camera");
    ComponentRegistry::Register<Outline>("Outline");
    ComponentRegistry::Register<ParticleSystem>("ParticleSystem");
    ComponentRegistry::Register<AudioSource>("AudioSource");
    // The template argument of RegisterLoader becomes the lookup key through typeid, so it must be
    // the same type that ReadInlineOrPath or Load later asks for.
    AssetRegistry::RegisterLoader<AudioClip>(&LoadInlineAssetFile<AudioClip>);
    AssetRegistry::RegisterLoader<Material>(&LoadInlineAssetFile<Material>);
    AssetRegistry::RegisterLoader<Texture>(&LoadInlineAssetFile<Texture>);
}

}  // namespace engine
