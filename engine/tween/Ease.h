#pragma once
// Easing curves: progress t in [0, 1] to eased progress, 0 at 0 and 1 at 1 (OutBack overshoots
// on the way). Values of t outside [0, 1] are clamped.

#include <string_view>
#include <utility>

#include "engine/scene/FieldList.h"

namespace engine
{

enum class EEase
{
    Linear = 0,
    InQuad = 1,
    OutQuad = 2,
    InOutQuad = 3,
    InCubic = 4,
    OutCubic = 5,
    InOutCubic = 6,
    InSine = 7,
    OutSine = 8,
    InOutSine = 9,
    OutBack = 10,
};

template <>
struct EnumNames<EEase>
{
    static constexpr std::string_view k_typeName = "EEase";
    static constexpr std::pair<std::string_view, EEase> k_values[] = {
        {"Linear", EEase::Linear},       {"InQuad", EEase::InQuad},       {"OutQuad", EEase::OutQuad},
        {"InOutQuad", EEase::InOutQuad}, {"InCubic", EEase::InCubic},     {"OutCubic", EEase::OutCubic},
        {"InOutCubic", EEase::InOutCubic}, {"InSine", EEase::InSine},     {"OutSine", EEase::OutSine},
        {"InOutSine", EEase::InOutSine}, {"OutBack", EEase::OutBack}};
};

float Ease(EEase a_ease, float a_t);

}  // namespace engine
