#pragma once
// Linear RGBA colour, components nominally in [0, 1] (HDR values above 1 are allowed for glow).

#include <string>

#include "engine/scene/FieldList.h"

namespace engine
{

struct Color
{
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    static constexpr Color White() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color Black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    constexpr bool operator==(const Color&) const = default;
};

// Scene files write a colour as [r, g, b] or [r, g, b, a] (alpha 1 when left out).
template <>
struct FieldCodec<Color>
{
    static std::string TypeName() { return "Color"; }
    static bool Read(const AuthoredValue& a_value, Color& a_out, FieldContext& a_context,
                     std::string& a_error);
};

}  // namespace engine
