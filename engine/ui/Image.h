#pragma once
// A UI picture: a sprite tinted by a colour, optionally filled only in part (health bars,
// cool-down rings). Enabled means drawn and hit by ray casts; without a sprite it is a plain
// coloured rectangle (panels).
//
// Authored fields: those of UIElement (m_raycastTarget true), m_sprite (none), m_color (white),
// m_type (Simple or Filled), m_fillAmount (0..1, 1: the part drawn when Filled). Main thread
// only.

#include <memory>
#include <string_view>
#include <utility>

#include "engine/render/Color.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UIElement.h"

namespace engine
{

enum class EImageType
{
    Simple = 0,
    Filled = 1,
};

template <>
struct EnumNames<EImageType>
{
    static constexpr std::string_view k_typeName = "EImageType";
    static constexpr std::pair<std::string_view, EImageType> k_values[] = {{"Simple", EImageType::Simple},
                                                                           {"Filled", EImageType::Filled}};
};

class Image : public UIElement
{
public:
    Image() { m_raycastTarget = true; }
    static void DescribeFields(FieldList& a_fields);

    // Clamped to [0, 1]; NaN reads as 0.
    void SetFillAmount(float a_amount);

    std::shared_ptr<Sprite> m_sprite;
    Color m_color = Color::White();
    EImageType m_type = EImageType::Simple;
    float m_fillAmount = 1.0f;
};

}  // namespace engine
