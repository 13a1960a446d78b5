#pragma once
// A lamp as data: kind, colour, intensity and range. A disabled light gives no light
// (Component::IsEnabled); intensity 0 gives none either, but keeps the light switched on.
//
// Authored fields: m_type (ELightType, Point), m_color (white), m_intensity (1),
// m_range (10 m), m_spotAngle (30 degrees). Main thread only.

#include <string_view>
#include <utility>

#include "engine/render/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

namespace engine
{

enum class ELightType
{
    Directional = 0,
    Point = 1,
    Spot = 2,
};

template <>
struct EnumNames<ELightType>
{
    static constexpr std::string_view k_typeName = "ELightType";
    static constexpr std::pair<std::string_view, ELightType> k_values[] = {
        {"Directional", ELightType::Directional}, {"Point", ELightType::Point}, {"Spot", ELightType::Spot}};
};

class Light : public Component
{
public:
    static void DescribeFields(FieldList& a_fields);

    // True when the light is switched on and its intensity is above 0.
    bool IsLit() const { return IsEnabled() && m_intensity > 0.0f; }

    ELightType m_type = ELightType::Point;
    Color m_color = Color::White();
    float m_intensity = 1.0f;
    float m_range = 10.0f;
    float m_spotAngle = 30.0f;
};

}  // namespace engine
