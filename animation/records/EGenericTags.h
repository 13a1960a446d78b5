#pragma once
// Per-pose switches that the animator itself reads from its current interpolated pose.

#include <cstdint>
#include <string>

#include "animation/records/OrvoFlags.h"

namespace Orvo
{

enum class EGenericTags : std::int32_t
{
    None = 0,
    FootStep_Left = 1,
    FootStep_Right = 2,
    DisableWarp_Position = 4,
    DisableWarp_Rotation = 8,
    // No search while the current pose carries it.
    DisableMatching = 16,
    PoseFavour = 32,
    // Angular trajectory-error warping is off while the current pose carries it.
    DisableWarp_TrajLat = 64,
    // Longitudinal trajectory-error warping is off while the current pose carries it.
    DisableWarp_TrajLong = 128,
    GenericTag9 = 1 << 8,
    GenericTag10 = 1 << 9,
    GenericTag11 = 1 << 10,
    GenericTag12 = 1 << 11,
    GenericTag13 = 1 << 12,
    GenericTag14 = 1 << 13,
    GenericTag15 = 1 << 14,
    GenericTag16 = 1 << 15,
    GenericTag17 = 1 << 16,
    GenericTag18 = 1 << 17,
    GenericTag19 = 1 << 18,
    GenericTag20 = 1 << 19,
    GenericTag21 = 1 << 20,
    GenericTag22 = 1 << 21,
    GenericTag23 = 1 << 22,
    GenericTag24 = 1 << 23,
    GenericTag25 = 1 << 24,
    GenericTag26 = 1 << 25,
    GenericTag27 = 1 << 26,
    GenericTag28 = 1 << 27,
    GenericTag29 = 1 << 28,
    GenericTag30 = 1 << 29,
    GenericTag31 = 1 << 30,
    GenericTag32 = INT32_MIN,
};

template <>
struct OrvoFlagSet<EGenericTags> : std::true_type
{
};

std::string ToString(EGenericTags a_tags);

}  // namespace Orvo
