/*
 * Turns a distance along a polyline into a world position and heading. PointAt and DirectionAt
 * both go through Locate, which wraps or clamps the distance and then walks the segments to the
 * one that holds it; PlaceAt applies both results to a node. No length is cached: corners and
 * segment lengths are worked out again from m_points and the node on each call, so edited points
 * take effect at once.
 */
#include "engine/city/MovePath.h"

#include <cmath>

#include "engine/city/SpawnPoint.h"
#include "engine/core/Quat.h"
#include "engine/scene/Node.h"

namespace engine
{

void MovePath::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_points", &MovePath::m_points);
    a_fields.Add("m_loop", &MovePath::m_loop);
    a_fields.Add("m_waitPoints", &MovePath::m_waitPoints);
    a_fields.Add("m_spawnPoints", &MovePath::m_spawnPoints);
}

Vec3 MovePath::Corner(std::size_t a_index) const
{
    // The modulo turns the index after the last point into the first one, which closes a loop;
    // m_points must not be empty.
    return GetNode().TransformPoint(m_points[a_index % m_points.size()]);
}

float MovePath::Length() const
{
    if (m_points.size() < 2)
    {
        return 0.0f;
    }
    const std::size_t segments = m_loop ? m_points.size() : m_points.size() - 1;
    float length = 0.0f;
    for (std::size_t i = 0; i < segments; ++i)
    {
        length += (Corner(i + 1) - Corner(i)).Length();
    }
    return length;
}

float MovePath::Wrap(float a_distance) const
{
    const float length = Length();
    if (!(length > 0.0f))
    {
        return 0.0f;
    }
    if (m_loop)
    {
        // fmod keeps the sign of its input: on a 10 m loop, -3 stays -3 and the next line makes it
        // 7.
        const float wrapped = std::fmod(a_distance, length);
        return wrapped < 0.0f ? wrapped + length : wrapped;
    }
    return Clamp(a_distance, 0.0f, length);
}

bool MovePath::Locate(float a_distance, std::size_t& a_segment, float& a_into) const
{
    if (m_points.size() < 2)
    {
        return false;
    }
    const std::size_t segments = m_loop ? m_points.size() : m_points.size() - 1;
    float remaining = Wrap(a_distance);
    for (std::size_t i = 0; i < segments; ++i)
    {
        const float length = (Corner(i + 1) - Corner(i)).Length();
        // The last segment takes whatever is left, so rounding in the subtractions cannot run past
        // the end. With segments of 4 m and 6 m, distance 7 gives segment 1, 3 m in; distance 4
        // still belongs to segment 0.
        if (remaining <= length || i + 1 == segments)
        {
            a_segment = i;
            a_into = std::min(remaining, length);
            return true;
        }
        remaining -= length;
    }
    return false;
}

Vec3 MovePath::PointAt(float a_distance) const
{
    if (m_points.empty())
    {
        return GetNode().Position();
    }
    std::size_t segment = 0;
    float into = 0.0f;
    if (!Locate(a_distance, segment, into))
    {
        return Corner(0);
    }
    const Vec3 from = Corner(segment);
    return from + (Corner(segment + 1) - from).Normalized() * into;
}

Vec3 MovePath::DirectionAt(float a_distance) const
{
    std::size_t segment = 0;
    float into = 0.0f;
    if (!Locate(a_distance, segment, into))
    {
        return Vec3::Zero();
    }
    return (Corner(segment + 1) - Corner(segment)).Normalized();
}

void MovePath::PlaceAt(Node& a_node, float a_distance) const
{
    a_node.SetPosition(PointAt(a_distance));
    const Vec3 direction = DirectionAt(a_distance);
    if (direction.SqrLength() > 0.0f)
    {
        a_node.SetRotation(Quat::LookRotation(direction));
    }
}

SpawnPoint* MovePath::FindSpawnPoint(int a_pathIndex) const
{
    for (const Handle<SpawnPoint>& point : m_spawnPoints)
    {
        if (point && point->m_pathIndex == a_pathIndex)
        {
            return point.Get();
        }
    }
    return nullptr;
}

}  // namespace engine
