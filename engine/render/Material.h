#pragma once
// A material as data: shader keywords that are switched on, named textures and named colours.
// Lamps are lit by enabling the "_EMISSION" keyword and setting "_EmissionMap"; a viewer draws
// a renderer with its emission colour when that keyword is on.
//
// Materials are shared between renderers by std::shared_ptr, exactly as authored; a renderer
// hands out its own copy of a slot on request (Renderer::GetMaterialInstance) so that changing
// it leaves every other renderer alone.
//
// Scene files give a material inline as
//     {"name": "Lens", "keywords": ["_EMISSION"], "textures": {"_EmissionMap": <texture>},
//      "colors": {"_Color": [1, 1, 1]}}
// (every member but "name" optional), a material of its own, or as an asset path (a JSON file of
// that form with inline textures, or an asset added to the World's registry in code), shared by
// every slot naming that path.
//
// Main thread only.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/render/Color.h"
#include "engine/render/Texture.h"
#include "engine/scene/FieldList.h"

namespace engine
{

class Material
{
public:
    Material() = default;
    explicit Material(std::string a_name) : m_name(std::move(a_name)) {}

    const std::string& Name() const { return m_name; }
    void SetName(std::string a_name) { m_name = std::move(a_name); }

    void EnableKeyword(std::string_view a_keyword);
    void DisableKeyword(std::string_view a_keyword);
    bool IsKeywordEnabled(std::string_view a_keyword) const;
    const std::set<std::string, std::less<>>& Keywords() const { return m_keywords; }

    // Setting none removes the texture.
    void SetTexture(std::string_view a_name, std::shared_ptr<Texture> a_texture);
    // The texture under that name, or nullptr.
    std::shared_ptr<Texture> GetTexture(std::string_view a_name) const;

    void SetColor(std::string_view a_name, const Color& a_color);
    bool HasColor(std::string_view a_name) const;
    // The colour under that name, or white.
    Color GetColor(std::string_view a_name) const;

    // An independent copy (textures stay shared: they are not changed through materials).
    std::shared_ptr<Material> Clone() const { return std::make_shared<Material>(*this); }

    // Reads the JSON form described above; false with the reason in a_error.
    static bool FromAuthored(const AuthoredValue& a_value, Material& a_out, FieldContext& a_context,
                             std::string& a_error);

private:
    std::string m_name;
    std::set<std::string, std::less<>> m_keywords;
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> m_textures;
    std::map<std::string, Color, std::less<>> m_colors;
};

template <>
struct FieldCodec<std::shared_ptr<Material>>
{
    static std::string TypeName() { return "material"; }
    static bool Read(const AuthoredValue& a_value, std::shared_ptr<Material>& a_out, FieldContext& a_context,
                     std::string& a_error);
};

}  // namespace engine
