/*
 * Marks the frames in which a joint is low and slow, then cleans the flags up and turns them into
 * time ranges. Detect needs two passes over the clip, because the height limit depends on the
 * lowest height found in the first. Ranges takes the flags as Detect returns them, with the same
 * sample rate.
 */
#include "tools/baker/bake/FootContactDetector.h"

#include <algorithm>
#include <limits>

namespace OrvoBake
{

std::vector<bool> FootContactDetector::Detect(const BakeClip& a_clip, int a_joint,
                                              const FootContactSettings& a_settings)
{
    if (a_joint < 0 || a_clip.frameCount < 2)
    {
        return {};
    }
    const auto n = static_cast<std::size_t>(a_clip.frameCount);
    std::vector<float> height(n);
    float lowest = std::numeric_limits<float>::max();
    for (std::size_t f = 0; f < n; ++f)
    {
        const float t = static_cast<float>(f) / a_clip.sampleRate;
        height[f] = a_clip.JointAt(a_joint, t).y - a_clip.RootAt(t).position.y;
        lowest = std::min(lowest, height[f]);
    }
    std::vector<bool> flags(n);
    const float h = 1.0f / a_clip.sampleRate;
    for (std::size_t f = 0; f < n; ++f)
    {
        const float t = static_cast<float>(f) * h;
        // Central difference over one frame, half a frame to each side, so the speed belongs to
        // frame f itself. At the clip's ends this asks JointAt for times just outside the clip.
        const engine::Vec3 v =
            (a_clip.JointAt(a_joint, t + 0.5f * h) - a_clip.JointAt(a_joint, t - 0.5f * h)) / h;
        flags[f] = height[f] <= lowest + a_settings.heightAboveLowest &&
                   v.Horizontal().Length() <= a_settings.maxSpeed;
    }
    // Close short gaps first, then drop short contacts.
    const int minRun = std::max(1, a_settings.minFrames);
    // Calls a_apply for each run [f, e) of a_value. The run's end is found before the callback
    // changes any flags, and the scan goes on from e.
    auto runs = [&](bool a_value, auto&& a_apply)
    {
        std::size_t f = 0;
        while (f < n)
        {
            if (flags[f] != a_value)
            {
                ++f;
                continue;
            }
            std::size_t e = f;
            while (e < n && flags[e] == a_value)
            {
                ++e;
            }
            a_apply(f, e);
            f = e;
        }
    };
    // The order matters. With minFrames 3, the flags 110011 become one contact of six frames;
    // dropping short contacts first would erase both halves. Gaps that touch either end of the
    // clip stay open.
    runs(false,
         [&](std::size_t a_s, std::size_t a_e)
         {
             if (a_s > 0 && a_e < n && static_cast<int>(a_e - a_s) < minRun)
             {
                 std::fill(flags.begin() + static_cast<std::ptrdiff_t>(a_s),
                           flags.begin() + static_cast<std::ptrdiff_t>(a_e), true);
             }
         });
    runs(true,
         [&](std::size_t a_s, std::size_t a_e)
         {
             if (static_cast<int>(a_e - a_s) < minRun)
             {
                 std::fill(flags.begin() + static_cast<std::ptrdiff_t>(a_s),
                           flags.begin() + static_cast<std::ptrdiff_t>(a_e), false);
             }
         });
    return flags;
}

std::vector<engine::Vec2> FootContactDetector::Ranges(const std::vector<bool>& a_flags, float a_sampleRate)
{
    std::vector<engine::Vec2> ranges;
    std::size_t f = 0;
    while (f < a_flags.size())
    {
        if (!a_flags[f])
        {
            ++f;
            continue;
        }
        std::size_t e = f;
        while (e < a_flags.size() && a_flags[e])
        {
            ++e;
        }
        // The end is the time of the last planted frame: frames 3 to 6 at 30 frames per second
        // give 0.1 to 0.2 s, and a single frame gives a range of zero length.
        ranges.push_back({static_cast<float>(f) / a_sampleRate, static_cast<float>(e - 1) / a_sampleRate});
        f = e;
    }
    return ranges;
}

}  // namespace OrvoBake
