/*
 * Turns tag sets into readable text: each ToString hands its raw bits and a per-bit naming
 * function to the shared JoinBits, which joins the names of the set bits with '|', lowest bit
 * first.
 */
#include <cstdint>
#include <string>

#include "animation/records/EGenericTags.h"
#include "animation/records/ETags.h"
#include "animation/records/EUserTags.h"

namespace Orvo
{
namespace
{

template <class TName>
std::string JoinBits(std::uint32_t a_bits, TName a_name)
{
    if (a_bits == 0u)
    {
        return "None";
    }
    std::string text;
    for (int bit = 0; bit < 32; ++bit)
    {
        // The shifted one is an unsigned 32-bit value, so reaching bit 31 stays well defined.
        if ((a_bits & (std::uint32_t{1} << bit)) != 0u)
        {
            if (!text.empty())
            {
                text += '|';
            }
            text += a_name(bit);
        }
    }
    return text;
}

}  // namespace

std::string ToString(ETags a_tags)
{
    return JoinBits(ToBits(a_tags),
                    [](int a_bit) -> std::string
                    {
                        // Bits 30 and 31 have fixed names; the others are numbered from one, so
                        // bits 0 and 2 together give "Tag1|Tag3".
                        if (a_bit == 30)
                        {
                            return "DoNotUse";
                        }
                        if (a_bit == 31)
                        {
                            return "Reserved";
                        }
                        return "Tag" + std::to_string(a_bit + 1);
                    });
}

std::string ToString(EUserTags a_tags)
{
    return JoinBits(ToBits(a_tags), [](int a_bit) { return "UserTag" + std::to_string(a_bit + 1); });
}

std::string ToString(EGenericTags a_tags)
{
    static constexpr const char* k_named[] = {
        "FootStep_Left",   "FootStep_Right", "DisableWarp_Position", "DisableWarp_Rotation",
        "DisableMatching", "PoseFavour",     "DisableWarp_TrajLat",  "DisableWarp_TrajLong"};
    return JoinBits(ToBits(a_tags),
                    [](int a_bit) -> std::string
                    {
                        // The table names bits 0 to 7, so this test also keeps the index inside
                        // it; bit 8 becomes "GenericTag9".
                        if (a_bit < 8)
                        {
                            return k_named[a_bit];
                        }
                        return "GenericTag" + std::to_string(a_bit + 1);
                    });
}

}  // namespace Orvo
