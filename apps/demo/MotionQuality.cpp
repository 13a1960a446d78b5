/*
 * Collects motion-quality measurements frame by frame and reduces them to figures on request.
 * AddFrame compares each pose with the last one for pops and foot speeds, and AddTracking holds
 * wanted positions until the frame they were meant for. Sums that can be kept running are, but the
 * foot samples are stored whole because the ground height can only be estimated from all of them.
 * Figures changes nothing, so it can be called part-way, and it gives NaN for averages without
 * samples.
 */
#include "apps/demo/MotionQuality.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvodemo
{

void MotionQuality::AddFrame(float a_dt, std::span<const engine::Vec3> a_joints,
                             std::span<const std::uint8_t> a_body, std::pair<int, int> a_feet,
                             std::pair<bool, bool> a_plantedByTrack, bool a_poseSwitched)
{
    m_seconds += a_dt;
    m_switches += a_poseSwitched ? 1 : 0;
    // Speeds need a previous frame with the same joints; the first frame only sets it.
    if (m_lastJoints.size() == a_joints.size() && a_dt > 0.0f)
    {
        bool pop = false;
        for (std::size_t j = 0; j < a_joints.size(); ++j)
        {
            // A frame counts as one pop however many joints exceed the limit. Joints beyond the
            // end of a_body are treated as not part of the body.
            pop = pop || (j < a_body.size() && a_body[j] != 0 &&
                          engine::Distance(a_joints[j], m_lastJoints[j]) / a_dt > m_popSpeed);
        }
        m_pops += pop ? 1 : 0;

        const int feet[2] = {a_feet.first, a_feet.second};
        const bool planted[2] = {a_plantedByTrack.first, a_plantedByTrack.second};
        for (int f = 0; f < 2; ++f)
        {
            // A negative or out-of-range index leaves that foot out without affecting the other.
            if (feet[f] < 0 || static_cast<std::size_t>(feet[f]) >= a_joints.size())
            {
                continue;
            }
            const engine::Vec3& now = a_joints[static_cast<std::size_t>(feet[f])];
            const engine::Vec3& before = m_lastJoints[static_cast<std::size_t>(feet[f])];
            // Only ground-plane movement counts as skating, so lifting a foot straight up gives
            // zero.
            const float speed = engine::Distance(now.Horizontal(), before.Horizontal()) / a_dt;
            m_feet[f].push_back({now.y, speed});
            if (planted[f])
            {
                m_trackSkateSum += speed;
                ++m_trackPlanted;
            }
        }
    }
    m_lastJoints.assign(a_joints.begin(), a_joints.end());
}

void MotionQuality::AddTracking(int a_frame, int a_lookAheadFrames, const engine::Vec3& a_position,
                                const engine::Vec3& a_wantedAhead)
{
    // A position wanted at frame 10 with a look-ahead of 20 is compared at frame 30. Entries whose
    // frame was passed over are dropped uncounted. Looking only at the front relies on due frames
    // being queued in rising order.
    while (!m_wanted.empty() && m_wanted.front().first <= a_frame)
    {
        if (m_wanted.front().first == a_frame)
        {
            m_trackingSum += engine::Distance(m_wanted.front().second.Horizontal(), a_position.Horizontal());
            ++m_trackingCount;
        }
        m_wanted.pop_front();
    }
    m_wanted.emplace_back(a_frame + a_lookAheadFrames, a_wantedAhead);
}

QualityFigures MotionQuality::Figures() const
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    QualityFigures figures;
    figures.posePops = m_pops;
    figures.poseSwitches = m_switches;
    figures.seconds = m_seconds;
    figures.plantedTrackFrames = m_trackPlanted;
    figures.trackingSamples = m_trackingCount;
    figures.footSkateTrackCmPerS = m_trackPlanted > 0 ? 100.0 * m_trackSkateSum / m_trackPlanted : nan;
    figures.trackingErrorM = m_trackingCount > 0 ? m_trackingSum / m_trackingCount : nan;

    // The height test needs the whole run. The ground is where the feet are low most often: a
    // low percentile of both feet's heights, so that one foot dipping through the floor in a
    // glitch does not move it.
    std::vector<float> heights;
    for (const std::vector<FootSample>& samples : m_feet)
    {
        for (const FootSample& s : samples)
        {
            heights.push_back(s.height);
        }
    }
    float lowest = 0.0f;
    if (!heights.empty())
    {
        // The 5 % point: of 200 heights, index 10, the 11th lowest. nth_element puts just that
        // value in place, which is enough and cheaper than a full sort.
        const std::size_t index = heights.size() / 20;
        std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(index),
                         heights.end());
        lowest = heights[index];
    }
    double sum = 0.0;
    int count = 0;
    for (const std::vector<FootSample>& samples : m_feet)
    {
        for (const FootSample& s : samples)
        {
            // Contact is judged by height alone, for both feet against the same ground level, so
            // this figure needs no foot-step track.
            if (s.height <= lowest + k_contactHeight)
            {
                sum += s.speed;
                ++count;
            }
        }
    }
    figures.footSkateHeightCmPerS = count > 0 ? 100.0 * sum / count : nan;

    figures.rootOffsetSamples = static_cast<int>(m_rootOffsets.size());
    figures.rootOffsetMaxM = nan;
    figures.rootOffsetP99M = nan;
    if (!m_rootOffsets.empty())
    {
        // Sorts a copy, leaving the recorded order untouched. With 200 samples the 99 % index is
        // 0.99 * 199 = 197.01, cut to 197; a single sample gives index 0, so both figures are
        // equal.
        std::vector<float> offsets = m_rootOffsets;
        std::sort(offsets.begin(), offsets.end());
        figures.rootOffsetMaxM = offsets.back();
        figures.rootOffsetP99M = offsets[static_cast<std::size_t>(0.99 * static_cast<double>(offsets.size() - 1))];
    }
    return figures;
}

}  // namespace orvodemo
