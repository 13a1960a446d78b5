#include "engine/city/SpawnPoint.h"

#include "engine/city/MovePath.h"

namespace engine
{

void SpawnPoint::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_pathIndex", &SpawnPoint::m_pathIndex);
    a_fields.Add("m_path", &SpawnPoint::m_path);
    a_fields.Add("m_startDistance", &SpawnPoint::m_startDistance);
}

void SpawnPoint::OnPhysicsStep()
{
    // One per step keeps a burst of requests from stacking pedestrians on one spot.
    if (m_spawnQuery.empty() || !m_builder)
    {
        return;
    }
    m_spawnQuery.pop_front();
    if (m_builder(*this) != nullptr)
    {
        ++m_spawned;
    }
}

}  // namespace engine
