// Feeds arbitrary text to the input-profile reader: a profile is read or refused with a reason.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "animation/trajectory/OrvoInputProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* a_data, std::size_t a_size)
{
    const std::string_view text(reinterpret_cast<const char*>(a_data), a_size);
    std::string why;
    if (!Orvo::OrvoInputProfile::Parse(text, "fuzz.json", why) && why.empty())
    {
        std::abort();
    }
    return 0;
}
