// Feeds arbitrary text to the demo's stick-timeline reader: a timeline is read or refused with a
// reason, and a read one can be sampled anywhere on its clock.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "apps/demo/StickTimeline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* a_data, std::size_t a_size)
{
    const std::string_view text(reinterpret_cast<const char*>(a_data), a_size);
    std::string why;
    const auto timeline = orvodemo::StickTimeline::Parse(text, "fuzz.json", why);
    if (!timeline)
    {
        if (why.empty())
        {
            std::abort();
        }
        return 0;
    }
    for (const double time : {-1.0, 0.0, 0.5, 7.25, 1e6})
    {
        const orvodemo::StickSample sample = timeline->Sample(time);
        (void)sample;
    }
    return 0;
}
