/*
 * Stores a material's keywords, textures and colours by name, and builds a material from authored
 * data. FromAuthored walks the members of the object, reads each through a field codec and
 * prefixes a failure with the member it came from. The codec at the end serves material fields: it
 * takes null, an asset path or an inline object, and the inline case leads back to FromAuthored.
 */
#include "engine/render/Material.h"

#include "engine/render/InlineAsset.h"

namespace engine
{

void Material::EnableKeyword(std::string_view a_keyword)
{
    m_keywords.emplace(a_keyword);
}

void Material::DisableKeyword(std::string_view a_keyword)
{
    // The transparent std::less<> lets find take the string_view without building a std::string;
    // an absent keyword changes nothing.
    if (auto it = m_keywords.find(a_keyword); it != m_keywords.end())
    {
        m_keywords.erase(it);
    }
}

bool Material::IsKeywordEnabled(std::string_view a_keyword) const
{
    return m_keywords.contains(a_keyword);
}

void Material::SetTexture(std::string_view a_name, std::shared_ptr<Texture> a_texture)
{
    // A null pointer is never stored, so nullptr from GetTexture means that there is no entry.
    if (!a_texture)
    {
        if (auto it = m_textures.find(a_name); it != m_textures.end())
        {
            m_textures.erase(it);
        }
        return;
    }
    m_textures.insert_or_assign(std::string(a_name), std::move(a_texture));
}

std::shared_ptr<Texture> Material::GetTexture(std::string_view a_name) const
{
    auto it = m_textures.find(a_name);
    return it != m_textures.end() ? it->second : nullptr;
}

void Material::SetColor(std::string_view a_name, const Color& a_color)
{
    m_colors.insert_or_assign(std::string(a_name), a_color);
}

bool Material::HasColor(std::string_view a_name) const
{
    return m_colors.contains(a_name);
}

Color Material::GetColor(std::string_view a_name) const
{
    auto it = m_colors.find(a_name);
    // White can also be a stored colour, so only HasColor tells a missing entry from a white one.
    return it != m_colors.end() ? it->second : Color::White();
}

bool Material::FromAuthored(const AuthoredValue& a_value, Material& a_out, FieldContext& a_context,
                            std::string& a_error)
{
    if (a_value.Kind() != AuthoredValue::EKind::Object)
    {
        a_error = detail::Expected("material object", a_value);
        return false;
    }
    // Filled apart from a_out, so that a failure halfway leaves the caller's material as it was.
    Material material;
    for (const auto& [key, member] : a_value.Members())
    {
        if (key == "name")
        {
            if (!FieldCodec<std::string>::Read(member, material.m_name, a_context, a_error))
            {
                a_error = Str("material name: ", a_error);
                return false;
            }
        }
        else if (key == "keywords")
        {
            std::vector<std::string> keywords;
            if (!FieldCodec<std::vector<std::string>>::Read(member, keywords, a_context, a_error))
            {
                a_error = Str("material keywords: ", a_error);
                return false;
            }
            // The set drops repeats: ["_EMISSION", "_EMISSION"] gives one keyword.
            material.m_keywords.insert(keywords.begin(), keywords.end());
        }
        else if (key == "textures" || key == "colors")
        {
            if (member.Kind() != AuthoredValue::EKind::Object)
            {
                a_error = Str("material ", key, ": ", detail::Expected("object", member));
                return false;
            }
            for (const auto& [name, item] : member.Members())
            {
                if (key == "textures")
                {
                    std::shared_ptr<Texture> texture;
                    if (!FieldCodec<std::shared_ptr<Texture>>::Read(item, texture, a_context, a_error))
                    {
                        // Prefixes nest: a bad name inside a texture reads "material texture
                        // '_EmissionMap': texture name: ...".
                        a_error = Str("material texture '", name, "': ", a_error);
                        return false;
                    }
                    // A null item is read successfully as no texture, and SetTexture then stores
                    // nothing, so "_EmissionMap": null has the same effect as leaving it out.
                    material.SetTexture(name, std::move(texture));
                }
                else
                {
                    Color color;
                    if (!FieldCodec<Color>::Read(item, color, a_context, a_error))
                    {
                        a_error = Str("material colour '", name, "': ", a_error);
                        return false;
                    }
                    material.SetColor(name, color);
                }
            }
        }
        else
        {
            // Unknown members are errors, so a misspelt "keyword" fails the read instead of
            // silently leaving the keywords off.
            a_error = Str("material has no member '", key, "'");
            return false;
        }
    }
    a_out = std::move(material);
    return true;
}

bool FieldCodec<std::shared_ptr<Material>>::Read(const AuthoredValue& a_value, std::shared_ptr<Material>& a_out,
                                                 FieldContext& a_context, std::string& a_error)
{
    // T is deduced as Material from a_out. Null empties a_out and counts as success, while a
    // failure leaves it unchanged.
    return ReadInlineOrPath(a_value, a_out, a_context, a_error);
}

}  // namespace engine
