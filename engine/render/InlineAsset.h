#pragma once
// Assets that scene files give either inline (a JSON object) or by path: textures, materials,
// sprites, audio clips. Each such type T has
//     static bool FromAuthored(const AuthoredValue&, T&, FieldContext&, std::string& a_error);
// and its field codec and file loader come from here:
//   ReadInlineOrPath<T>   null (none), an asset path (loaded once through the World's
//                         registry), or the inline object (an asset of its own).
//   LoadInlineAssetFile<T>  the AssetRegistry loader: a JSON file holding the inline object;
//                         nested references and asset paths are refused there.

#include <filesystem>
#include <memory>
#include <string>
#include <typeindex>

#include "engine/scene/FieldList.h"

namespace engine
{

// Reads a JSON file into a_out; false with the reason ("cannot read the file", "not valid JSON").
bool ReadAuthoredFile(const std::filesystem::path& a_path, AuthoredValue& a_out, std::string& a_error);

// The context of asset files: plain data only.
class AssetFileContext final : public FieldContext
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
        a_error = "asset files give their nested assets inline";
        return nullptr;
    }
};

template <class T>
bool ReadInlineOrPath(const AuthoredValue& a_value, std::shared_ptr<T>& a_out, FieldContext& a_context,
                      std::string& a_error)
{
    if (a_value.IsNull())
    {
        a_out.reset();
        return true;
    }
    if (a_value.Kind() == AuthoredValue::EKind::String)
    {
        std::shared_ptr<void> asset = a_context.LoadAsset(std::type_index(typeid(T)), a_value.AsString(), a_error);
        if (!asset)
        {
            return false;
        }
        a_out = std::static_pointer_cast<T>(asset);
        return true;
    }
    auto asset = std::make_shared<T>();
    if (!T::FromAuthored(a_value, *asset, a_context, a_error))
    {
        return false;
    }
    a_out = std::move(asset);
    return true;
}

template <class T>
std::shared_ptr<T> LoadInlineAssetFile(const std::filesystem::path& a_path, std::string& a_error)
{
    AuthoredValue value;
    if (!ReadAuthoredFile(a_path, value, a_error))
    {
        return nullptr;
    }
    AssetFileContext context;
    auto asset = std::make_shared<T>();
    if (!T::FromAuthored(value, *asset, context, a_error))
    {
        return nullptr;
    }
    return asset;
}

}  // namespace engine
