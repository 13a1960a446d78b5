#pragma once
// Where a path makes new pedestrians. Requests (MovePathParams) queue in m_spawnQuery; each
// physics step the spawn point serves at most one of them by calling its builder, which
// creates the pedestrian (the city does not know what a pedestrian is made of). Without a
// builder the requests stay queued.
//
// Authored fields: m_pathIndex (0): the index that identifies this spawn point on its path;
// m_path (the path the new pedestrian walks); m_startDistance (metres along m_path, 0).
// Main thread only.

#include <deque>
#include <functional>

#include "engine/city/MovePathParams.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{

class MovePath;
class Node;

class SpawnPoint : public Component
{
public:
    // Makes one pedestrian for a_point; returns its root node (or nullptr when it made none).
    using Builder = std::function<Node*(SpawnPoint& a_point)>;

    static void DescribeFields(FieldList& a_fields);

    void OnPhysicsStep() override;

    void SetBuilder(Builder a_builder) { m_builder = std::move(a_builder); }
    // Pedestrians made so far.
    int SpawnedCount() const { return m_spawned; }

    int m_pathIndex = 0;
    Handle<MovePath> m_path;
    float m_startDistance = 0.0f;
    std::deque<MovePathParams> m_spawnQuery;

private:
    Builder m_builder;
    int m_spawned = 0;
};

}  // namespace engine
