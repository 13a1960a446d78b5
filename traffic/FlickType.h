#pragma once
// The lamp group that a traffic-light controller flashes in its current phase.

#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/scene/FieldList.h"

enum class FlickType : std::int32_t
{
    CarGreen = 0,
    Arrow = 1,
    PeopleGreen = 2,
};

template <>
struct engine::EnumNames<FlickType>
{
    static constexpr std::string_view k_typeName = "FlickType";
    static constexpr std::pair<std::string_view, FlickType> k_values[] = {
        {"CarGreen", FlickType::CarGreen},
        {"Arrow", FlickType::Arrow},
        {"PeopleGreen", FlickType::PeopleGreen}};
};
