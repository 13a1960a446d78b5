#include "engine/render/RenderTypes.h"

#include <nlohmann/json.hpp>

#include "engine/core/FileContents.h"
#include "engine/core/JsonText.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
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
            std::vector<std::pair<std::string, AuthoredValue>> members;
            for (const auto& [key, item] : a_json.items())
            {
                members.emplace_back(key, ToAuthored(item));
            }
            return AuthoredValue::MakeObject(std::move(members));
        }
        default:
            return {};
    }
}

// Asset files hold plain data: nested references and assets are refused.
class FileContext final : public FieldContext
{
public:
    Node* ResolveNode(const std::string&, std::string& a_error) override
    {
        a_error = "node references are not allowed in asset files";
        return nullptr;
    }
    std::span<const std::unique_ptr<Component>> ComponentsOf(const Node&) override { return {}; }
    std::string_view NodeName(const Node&) override { return ""; }
    std::shared_ptr<void> LoadAsset(std::type_index, const std::string&, std::string& a_error) override
    {
        a_error = "asset files give their textures inline";
        return nullptr;
    }
};

bool ReadFile(const std::filesystem::path& a_path, AuthoredValue& a_out, std::string& a_error)
{
    std::string text;
    nlohmann::json json;
    if (!ReadFileContents(a_path, text, a_error, k_maxTextFileBytes) || !ParseJson(text, json, a_error))
    {
        return false;
    }
    a_out = ToAuthored(json);
    return true;
}

template <class T>
std::shared_ptr<T> LoadFile(const std::filesystem::path& a_path, std::string& a_error)
{
    AuthoredValue value;
    if (!ReadFile(a_path, value, a_error))
    {
        return nullptr;
    }
    FileContext context;
    auto asset = std::make_shared<T>();
    if (!T::FromAuthored(value, *asset, context, a_error))
    {
        return nullptr;
    }
    return asset;
}
}  // namespace

void RegisterRenderTypes()
{
    ComponentRegistry::Register<Renderer>("Renderer");
    ComponentRegistry::Register<Light>("Light");
    AssetRegistry::RegisterLoader<Material>(&LoadFile<Material>);
    AssetRegistry::RegisterLoader<Texture>(&LoadFile<Texture>);
}

}  // namespace engine
