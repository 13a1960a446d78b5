/*
 * Turns an authored object into a sprite, refusing unknown members and putting the failing
 * member's name in front of a nested error. The shared-pointer codec hands its value to
 * ReadInlineOrPath, so the inline and path forms share one entry point.
 */
#include "engine/ui/Sprite.h"

#include "engine/render/InlineAsset.h"

namespace engine
{

bool Sprite::FromAuthored(const AuthoredValue& a_value, Sprite& a_out, FieldContext& a_context, std::string& a_error)
{
    if (a_value.Kind() != AuthoredValue::EKind::Object)
    {
        a_error = detail::Expected("sprite {\"name\": .., \"texture\": ..}", a_value);
        return false;
    }
    // Filled locally and moved out only at the end, so a_out keeps its old content when a member
    // is refused.
    Sprite sprite;
    // Absent members are no error here: an empty object gives an empty name and a null texture.
    for (const auto& [key, member] : a_value.Members())
    {
        if (key == "name")
        {
            if (!FieldCodec<std::string>::Read(member, sprite.m_name, a_context, a_error))
            {
                a_error = Str("sprite name: ", a_error);
                return false;
            }
        }
        else if (key == "texture")
        {
            if (!FieldCodec<std::shared_ptr<Texture>>::Read(member, sprite.m_texture, a_context, a_error))
            {
                a_error = Str("sprite texture: ", a_error);
                return false;
            }
        }
        else
        {
            a_error = Str("sprite has no member '", key, "'");
            return false;
        }
    }
    a_out = std::move(sprite);
    return true;
}

bool FieldCodec<std::shared_ptr<Sprite>>::Read(const AuthoredValue& a_value, std::shared_ptr<Sprite>& a_out,
                                               FieldContext& a_context, std::string& a_error)
{
    return ReadInlineOrPath(a_value, a_out, a_context, a_error);
}

}  // namespace engine
