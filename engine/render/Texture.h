#pragma once
// A texture as the game code sees it: an identity with a name and a representative colour. No
// pixels are kept headless; a viewer may use the colour to tint what it draws.
//
// Textures are shared (std::shared_ptr) between the materials that use them and compared by
// identity. Scene files give a texture inline as {"name": "GreenGlow", "color": [0, 1, 0]}
// ("color" optional, white), a texture of its own, or as an asset path (a JSON file of that
// form, RegisterRenderTypes installs the loader; or an asset added to the World's registry in
// code), shared by every field naming that path.

#include <memory>
#include <string>

#include "engine/render/Color.h"
#include "engine/scene/FieldList.h"

namespace engine
{

class Texture
{
public:
    Texture() = default;
    explicit Texture(std::string a_name, Color a_color = Color::White())
        : m_name(std::move(a_name)), m_color(a_color)
    {
    }

    const std::string& Name() const { return m_name; }
    const Color& GetColor() const { return m_color; }

    // Reads the JSON form described above; false with the reason in a_error.
    static bool FromAuthored(const AuthoredValue& a_value, Texture& a_out, FieldContext& a_context,
                             std::string& a_error);

private:
    std::string m_name;
    Color m_color;
};

template <>
struct FieldCodec<std::shared_ptr<Texture>>
{
    static std::string TypeName() { return "texture"; }
    static bool Read(const AuthoredValue& a_value, std::shared_ptr<Texture>& a_out, FieldContext& a_context,
                     std::string& a_error);
};

}  // namespace engine
