#pragma once
// The path of the character's root over time: a ground position and a facing yaw, integrated on a
// fine grid from a speed profile, a turn rate and a travel direction relative to the facing. The
// root is at the origin facing +z at time 0. The grid may start before 0 and end after the clip,
// so that foot plans near the clip's ends see the motion that would come before and after.

#include <functional>
#include <vector>

#include "engine/core/Vec3.h"

namespace OrvoBake
{

struct RootSample
{
    engine::Vec3 position;  // world, y = 0
    float yaw = 0.0f;       // facing, degrees (unwrapped)
    float speed = 0.0f;     // metres per second along the travel direction
};

class RootPath
{
public:
    using Profile = std::function<float(float)>;

    // a_speed(t) m/s, a_turnRate(t) degrees per second, a_travelAngle degrees from the facing
    // (0 forward, 90 to the right, 180 backwards). Integrated over [a_from, a_to].
    static RootPath Integrate(float a_from, float a_to, const Profile& a_speed, const Profile& a_turnRate,
                              float a_travelAngle);

    // Interpolated; times outside the grid clamp to its ends.
    RootSample Sample(float a_time) const;
    float From() const { return m_from; }
    float To() const { return m_from + m_step * static_cast<float>(m_samples.size() - 1); }
    float TravelAngle() const { return m_travelAngle; }

private:
    float m_from = 0.0f;
    float m_step = 1.0f / 480.0f;
    float m_travelAngle = 0.0f;
    std::vector<RootSample> m_samples;
};

}  // namespace OrvoBake
