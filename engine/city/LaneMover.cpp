#include "engine/city/LaneMover.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace engine
{
namespace
{
// The vehicles of each world, in creation order. Every vehicle looks at the others in each
// physics step; a search over all components of the world there cost most of a busy crossing's
// frame time.
std::unordered_map<const World*, std::vector<LaneMover*>>& Vehicles()
{
    static std::unordered_map<const World*, std::vector<LaneMover*>> s_vehicles;
    return s_vehicles;
}
}  // namespace

LaneMover::~LaneMover()
{
    // Here rather than in OnDestroy: a component freed without its hooks must not stay listed.
    if (m_listedIn == nullptr)
    {
        return;
    }
    const auto it = Vehicles().find(m_listedIn);
    if (it != Vehicles().end())
    {
        std::erase(it->second, this);
        if (it->second.empty())
        {
            Vehicles().erase(it);
        }
    }
}

void LaneMover::OnCreate()
{
    if (m_listedIn == nullptr)
    {
        m_listedIn = &GetWorld();
        Vehicles()[m_listedIn].push_back(this);
    }
}

void LaneMover::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_path", &LaneMover::m_path);
    a_fields.Add("m_distance", &LaneMover::m_distance);
    a_fields.Add("m_speed", &LaneMover::m_speed);
    a_fields.Add("m_acceleration", &LaneMover::m_acceleration);
    a_fields.Add("m_braking", &LaneMover::m_braking);
    a_fields.Add("m_length", &LaneMover::m_length);
    a_fields.Add("m_minGap", &LaneMover::m_minGap);
    a_fields.Add("m_restartAtEnd", &LaneMover::m_restartAtEnd);
    a_fields.Add("m_turning", &LaneMover::m_turning);
    a_fields.Add("m_signals", &LaneMover::m_signals);
    a_fields.Add("m_stopLines", &LaneMover::m_stopLines);
}

void LaneMover::OnStart()
{
    Place();
}

void LaneMover::OnPhysicsStep()
{
    Advance(GetTime().DeltaTime());
}

bool LaneMover::IsHeldBy(std::size_t a_index) const
{
    if (a_index >= m_signals.size())
    {
        return false;
    }
    const ICrossingSignal* signal = m_signals[a_index].Get();
    if (signal == nullptr)
    {
        return false;
    }
    const bool go = m_turning ? signal->ArrowMoveState() : signal->ForwardMoveState();
    // Pedestrians are yielded to even inside the junction: while their green is lit they may
    // step out at any moment, so the crosswalk is not entered at all. Only those walking on
    // the street hold a car: counting those walking to or from the curb kept cars stuck in the
    // junction until the pedestrians' green was about to come.
    return (!go && !IgnoresSignal()) || signal->PeopleMoveState() || signal->IsPassersbyCrossing();
}

bool LaneMover::Wraps() const
{
    const MovePath* path = m_path.Get();
    return path != nullptr && (path->m_loop || m_restartAtEnd);
}

float LaneMover::AlongTo(float a_at, float a_from, float a_length) const
{
    // The front runs up to half a vehicle past the wrap point before the centre wraps: a line
    // just after that point is ahead of it, not a lap behind.
    if (Wraps() && a_length > 0.0f)
    {
        const float ahead = std::fmod(a_at - a_from, a_length);
        return ahead < 0.0f ? ahead + a_length : ahead;
    }
    return a_at - a_from;
}

float LaneMover::FreeDistance(float a_length) const
{
    float free = std::numeric_limits<float>::infinity();
    const float front = FrontDistance();
    const std::size_t stops = std::min(m_signals.size(), m_stopLines.size());
    for (std::size_t i = 0; i < stops; ++i)
    {
        const float ahead = AlongTo(m_stopLines[i], front, a_length);
        if (ahead >= 0.0f && IsHeldBy(i))
        {
            // Held vehicles rest a little short of the line, never on it.
            free = std::min(free, std::max(0.0f, ahead - k_stopMargin));
        }
    }
    const auto listed = Vehicles().find(&GetWorld());
    const std::vector<LaneMover*> none;
    for (const LaneMover* other : listed != Vehicles().end() ? listed->second : none)
    {
        // As World::FindAll sees them: dying ones and those on inactive nodes are gone.
        if (other == this || other->m_path.Get() != m_path.Get() || other->IsPendingDestroy() ||
            !other->GetNode().ActiveInHierarchy())
        {
            continue;
        }
        float gap = (other->m_distance - 0.5f * other->m_length) - front;
        if (Wraps() && a_length > 0.0f)
        {
            // The vehicle ahead is the nearest one in the direction of travel, across the wrap.
            gap = std::fmod(other->m_distance - m_distance + a_length, a_length) -
                  0.5f * (other->m_length + m_length);
            if (other->m_distance == m_distance)
            {
                continue;
            }
        }
        else if (other->m_distance <= m_distance)
        {
            continue;
        }
        free = std::min(free, std::max(0.0f, gap - m_minGap));
    }
    return free;
}

void LaneMover::Advance(float a_seconds)
{
    MovePath* path = m_path.Get();
    if (path == nullptr || !(a_seconds > 0.0f))
    {
        return;
    }
    const float length = path->Length();
    const float free = FreeDistance(length);
    // The fastest speed from which the vehicle still comes to rest within the free distance.
    const float stoppable = std::isinf(free) ? m_speed : std::sqrt(2.0f * m_braking * free);
    m_currentSpeed = std::min({m_currentSpeed + m_acceleration * a_seconds, m_speed, stoppable});
    m_currentSpeed = std::max(0.0f, m_currentSpeed);
    float advance = std::min(m_currentSpeed * a_seconds, free);
    // Within a millimetre of the rest point the approach would only creep: arrive and stop.
    if (free - advance < k_arrivalTolerance)
    {
        advance = free;
        m_currentSpeed = 0.0f;
    }

    const float frontBefore = FrontDistance();
    const std::size_t stops = std::min(m_signals.size(), m_stopLines.size());
    for (std::size_t i = 0; i < stops; ++i)
    {
        const float ahead = AlongTo(m_stopLines[i], frontBefore, length);
        if (ahead >= 0.0f && ahead < advance)
        {
            ++m_stopLineCrossings;
        }
    }
    m_distance += advance;
    if (Wraps() && length > 0.0f)
    {
        m_distance = std::fmod(m_distance, length);
    }
    else if (m_distance >= length)
    {
        m_distance = length;
        m_currentSpeed = 0.0f;
    }
    Place();
}

void LaneMover::Place()
{
    const MovePath* path = m_path.Get();
    if (path == nullptr)
    {
        return;
    }
    path->PlaceAt(GetNode(), m_distance);
}

}  // namespace engine
