#include "engine/city/Walker.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/scene/Node.h"

namespace engine
{
namespace
{
constexpr float k_pointTolerance = 1e-4f;  // metres
}  // namespace

void Walker::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_path", &Walker::m_path);
    a_fields.Add("m_pathIndex", &Walker::m_pathIndex);
    a_fields.Add("m_distance", &Walker::m_distance);
    a_fields.Add("m_speed", &Walker::m_speed);
    a_fields.Add("m_insideCrossing", &Walker::m_insideCrossing);
    a_fields.Add("m_redLight", &Walker::m_redLight);
    a_fields.Add("m_animationState", &Walker::m_animationState);
    a_fields.Add("m_lastState", &Walker::m_lastState);
}

void Walker::OnStart()
{
    Place();
}

void Walker::OnPhysicsStep()
{
    Advance(GetTime().DeltaTime());
}

int Walker::WaitPointBetween(float a_from, float a_to, float a_length) const
{
    int best = -1;
    float bestAhead = 0.0f;
    const std::vector<float>& points = m_path->m_waitPoints;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        float ahead = points[i] - a_from;
        if (m_path->m_loop && a_length > 0.0f)
        {
            ahead = std::fmod(ahead + a_length, a_length);
        }
        // A walker standing on a wait point has that point behind it (ahead 0 is excluded) so
        // that it can leave once the light changes.
        // A step that ends on the point within rounding reaches it: otherwise the next step
        // would start on it and walk through a red light.
        if (ahead > 0.0f && ahead <= a_to - a_from + k_pointTolerance && (best < 0 || ahead < bestAhead))
        {
            best = static_cast<int>(i);
            bestAhead = ahead;
        }
    }
    return best;
}

void Walker::Advance(float a_seconds)
{
    MovePath* path = m_path.Get();
    if (path == nullptr || !(a_seconds > 0.0f))
    {
        return;
    }
    const float length = path->Length();
    // The crossing sides write the inside flag after the first step: from the second step on,
    // a walker outside every crossing is not on the street.
    if (!m_insideCrossing && (m_wasInside || m_stepped))
    {
        m_onStreet = false;
    }
    m_wasInside = m_insideCrossing;
    m_stepped = true;
    if (m_waiting)
    {
        if (m_redLight)
        {
            m_currentSpeed = 0.0f;
            return;
        }
        m_waiting = false;
        m_animationState = EWalkerState::Walk;
        ++m_crossings;
        m_onStreet = true;
    }
    float step = m_speed * a_seconds;
    const int wait = WaitPointBetween(m_distance, m_distance + step, length);
    if (wait >= 0 && m_redLight)
    {
        float ahead = path->m_waitPoints[static_cast<std::size_t>(wait)] - m_distance;
        if (path->m_loop && length > 0.0f)
        {
            ahead = std::fmod(ahead + length, length);
        }
        step = ahead;
        m_waiting = true;
        m_onStreet = false;
        m_lastState = m_animationState;
        m_animationState = EWalkerState::Idle;
    }
    else if (wait >= 0)
    {
        ++m_crossings;
        m_onStreet = true;
    }
    m_currentSpeed = step / a_seconds;
    m_distance = path->m_loop ? path->Wrap(m_distance + step) : std::min(m_distance + step, length);
    if (!path->m_loop && m_distance >= length)
    {
        m_currentSpeed = 0.0f;
    }
    Place();
}

void Walker::Place()
{
    const MovePath* path = m_path.Get();
    if (path == nullptr)
    {
        return;
    }
    path->PlaceAt(GetNode(), m_distance);
}

}  // namespace engine
