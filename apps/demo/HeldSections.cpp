/*
 * Splits the stick timeline into stretches of constant input and measures each against the frame
 * trace. Runs of equal keys give the sections, and a binary search by time gives each one its
 * frames, so the trace must be in time order. Standing sections are then scanned backwards for the
 * moment of rest, while moving ones are averaged over a settled window.
 */
#include "apps/demo/HeldSections.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvodemo
{

std::vector<HeldSection> HeldSections::Measure(const StickTimeline& a_stick, std::span<const FrameTrace> a_trace)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<HeldSection> sections;
    const std::vector<StickTimeline::Key>& keys = a_stick.Keys();
    if (a_trace.empty())
    {
        return sections;
    }
    const double frameTime = a_trace.size() > 1 ? a_trace[1].time - a_trace[0].time : 1.0 / 60.0;
    // The averaging window in frames, taken from the first frame step: 0.1 s at 60 frames per
    // second is 6. It is at least 1, so the backward walk always has a frame to average.
    const auto window = static_cast<std::ptrdiff_t>(std::max(1.0, std::round(k_speedWindow / frameTime)));
    std::size_t i = 0;
    while (i + 1 < keys.size())
    {
        // The longest run of keys with the same stick.
        std::size_t j = i;
        // The label is not compared, so a run spanning several labels takes its first key's; a
        // change of strafe does end it.
        while (j + 1 < keys.size() && keys[j + 1].stick.x == keys[i].stick.x && keys[j + 1].stick.y == keys[i].stick.y &&
               keys[j + 1].strafe == keys[i].strafe)
        {
            ++j;
        }
        if (j == i)
        {
            ++i;
            continue;
        }
        HeldSection s;
        s.label = keys[i].label;
        s.start = keys[i].time;
        s.end = keys[j].time;
        // Continues from the run's last key, not the one after, because that key may also open the
        // next run. Since j > i here, the loop still advances.
        i = j;
        if (s.end - s.start < k_minHeld - 1e-4f)
        {
            continue;
        }
        s.standing = keys[i].stick.x == 0.0f && keys[i].stick.y == 0.0f;
        // Frames of the section (a frame's time is the end of its step).
        const auto first = std::lower_bound(a_trace.begin(), a_trace.end(), s.start,
                                            [](const FrameTrace& a_f, float a_t) { return a_f.time <= a_t; });
        const auto last = std::lower_bound(first, a_trace.end(), s.end,
                                           [](const FrameTrace& a_f, float a_t) { return a_f.time <= a_t; });
        if (s.standing)
        {
            s.askedMps = 0.0;
            s.restAfterS = nan;
            // Walk back from the end while the averaged speed stays below the rest speed.
            auto restFrom = last;
            for (auto f = last; f != first; --f)
            {
                // The window ends just before f and shrinks near the section's start. When it is
                // slow enough, rest is dated from its first frame; if the very last window is too
                // fast, restAfterS stays NaN.
                const auto from = std::max(first, f - window);
                double sum = 0.0;
                for (auto g = from; g != f; ++g)
                {
                    sum += g->speed;
                }
                if (sum / static_cast<double>(f - from) >= k_restSpeed)
                {
                    break;
                }
                restFrom = from;
            }
            if (restFrom != last)
            {
                s.restAfterS = std::max(0.0, static_cast<double>(restFrom->time - s.start));
            }
            double sum = 0.0;
            for (auto f = first; f != last; ++f)
            {
                sum += f->speed;
            }
            s.achievedMps = last != first ? sum / static_cast<double>(last - first) : nan;
        }
        else
        {
            // A 3 s section is measured from 1 s in; a 1 s section from 0.8 s in, which keeps its
            // last 0.2 s.
            const float from = std::min(s.start + k_settle, s.end - k_minWindow);
            double asked = 0.0;
            double achieved = 0.0;
            int count = 0;
            for (auto f = first; f != last; ++f)
            {
                if (f->time > from)
                {
                    asked += f->desiredSpeed;
                    achieved += f->speed;
                    ++count;
                }
            }
            s.askedMps = count > 0 ? asked / count : nan;
            s.achievedMps = count > 0 ? achieved / count : nan;
            s.restAfterS = nan;
        }
        sections.push_back(std::move(s));
    }
    return sections;
}

}  // namespace orvodemo
