/*
 * Reads textures from authored data: FromAuthored takes the inline object, and the codec also
 * accepts null or an asset path. The object is read into a local Texture that replaces a_out only
 * when every member was accepted.
 */
#include "engine/render/Texture.h"

#include "engine/render/InlineAsset.h"

namespace engine
{

bool Texture::FromAuthored(const AuthoredValue& a_value, Texture& a_out, FieldContext& a_context,
                           std::string& a_error)
{
    if (a_value.Kind() != AuthoredValue::EKind::Object)
    {
        a_error = detail::Expected("texture {\"name\": .., \"color\": ..}", a_value);
        return false;
    }
    Texture texture;
    // No member is required here: an empty object gives a texture with an empty name.
    for (const auto& [key, member] : a_value.Members())
    {
        if (key == "name")
        {
            if (!FieldCodec<std::string>::Read(member, texture.m_name, a_context, a_error))
            {
                a_error = Str("texture name: ", a_error);
                return false;
            }
        }
        else if (key == "color")
        {
            if (!FieldCodec<Color>::Read(member, texture.m_color, a_context, a_error))
            {
                a_error = Str("texture color: ", a_error);
                return false;
            }
        }
        else
        {
            a_error = Str("texture has no member '", key, "'");
            return false;
        }
    }
    a_out = std::move(texture);
    return true;
}

bool FieldCodec<std::shared_ptr<Texture>>::Read(const AuthoredValue& a_value, std::shared_ptr<Texture>& a_out,
                                                FieldContext& a_context, std::string& a_error)
{
    // Material::FromAuthored reaches this for each item under "textures"; null succeeds with an
    // empty pointer.
    return ReadInlineOrPath(a_value, a_out, a_context, a_error);
}

}  // namespace engine
