#pragma once
// The surface kind of a collider, which decides the impact effect a bullet leaves on it. Data
// only: put it on the collider's node; shots read TypeOfSurface.
//
// Authored fields: TypeOfSurface (Surface, metal). Main thread only.

#include <string_view>
#include <utility>

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

enum class Surface
{
    metal = 0,
    wood = 1,
    brick = 2,
    water = 3,
    glass = 4,
    dirt = 5,
};

template <>
struct engine::EnumNames<Surface>
{
    static constexpr std::string_view k_typeName = "Surface";
    static constexpr std::pair<std::string_view, Surface> k_values[] = {
        {"metal", Surface::metal}, {"wood", Surface::wood},   {"brick", Surface::brick},
        {"water", Surface::water}, {"glass", Surface::glass}, {"dirt", Surface::dirt}};
};

class SurfaceType : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    Surface TypeOfSurface = Surface::metal;
};
