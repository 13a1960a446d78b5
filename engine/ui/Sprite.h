#pragma once
// A sprite: a named picture (a texture, or a part of one) that UI images show. Headless it is
// an identity with a name and an optional texture.
//
// Scene files give a sprite inline as {"name": "PistolIcon", "texture": <texture>} ("texture"
// optional, inline or by path) or as an asset path (a JSON file of that form). Shared by
// std::shared_ptr and compared by identity.

#include <memory>
#include <string>

#include "engine/render/Texture.h"
#include "engine/scene/FieldList.h"

namespace engine
{

class Sprite
{
public:
    Sprite() = default;
    explicit Sprite(std::string a_name, std::shared_ptr<Texture> a_texture = nullptr)
        : m_name(std::move(a_name)), m_texture(std::move(a_texture))
    {
    }

    const std::string& Name() const { return m_name; }
    const std::shared_ptr<Texture>& GetTexture() const { return m_texture; }

    static bool FromAuthored(const AuthoredValue& a_value, Sprite& a_out, FieldContext& a_context,
                             std::string& a_error);

private:
    std::string m_name;
    std::shared_ptr<Texture> m_texture;
};

template <>
struct FieldCodec<std::shared_ptr<Sprite>>
{
    static std::string TypeName() { return "sprite"; }
    static bool Read(const AuthoredValue& a_value, std::shared_ptr<Sprite>& a_out, FieldContext& a_context,
                     std::string& a_error);
};

}  // namespace engine
