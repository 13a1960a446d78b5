#pragma once
// A walled room for the navigation tests: a 20 x 20 m floor (top at y = 0) with box obstacles,
// in a World with physics and navigation.

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/Vec3.h"
#include "engine/navigation/NavMeshBuildSettings.h"
#include "engine/navigation/NavWorld.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace navtest
{

// An upright box on the floor; Clearance is how far a point keeps from it on the ground plane
// (negative inside).
struct Box
{
    engine::Vec3 center;
    engine::Vec3 size;

    float Clearance(const engine::Vec3& a_point) const
    {
        const float dx = std::fabs(a_point.x - center.x) - size.x * 0.5f;
        const float dz = std::fabs(a_point.z - center.z) - size.z * 0.5f;
        if (dx <= 0.0f && dz <= 0.0f)
        {
            return std::fmax(dx, dz);
        }
        return std::sqrt(std::fmax(dx, 0.0f) * std::fmax(dx, 0.0f) + std::fmax(dz, 0.0f) * std::fmax(dz, 0.0f));
    }
};

inline engine::NavMeshBuildSettings TestSettings()
{
    engine::NavMeshBuildSettings settings;
    settings.m_agentRadius = 0.4f;
    settings.m_agentHeight = 1.8f;
    settings.m_agentClimb = 0.3f;
    settings.m_cellSize = 0.1f;
    settings.m_cellHeight = 0.05f;
    settings.m_tileSize = 48;
    return settings;
}

class NavTestLevel
{
public:
    // The room's floor and its four walls; a_obstacles stand inside.
    explicit NavTestLevel(std::vector<Box> a_obstacles = {}) : obstacles(std::move(a_obstacles))
    {
        AddBox("Floor", {0.0f, -0.5f, 0.0f}, {20.0f, 1.0f, 20.0f});
        AddBox("WallN", {0.0f, 1.0f, 10.25f}, {20.5f, 2.0f, 0.5f});
        AddBox("WallS", {0.0f, 1.0f, -10.25f}, {20.5f, 2.0f, 0.5f});
        AddBox("WallE", {10.25f, 1.0f, 0.0f}, {0.5f, 2.0f, 20.5f});
        AddBox("WallW", {-10.25f, 1.0f, 0.0f}, {0.5f, 2.0f, 20.5f});
        for (const Box& box : obstacles)
        {
            AddBox("Obstacle", box.center, box.size);
        }
    }

    engine::Node& AddBox(const char* a_name, const engine::Vec3& a_center, const engine::Vec3& a_size)
    {
        engine::Node& node = world.CreateNode(a_name);
        node.SetPosition(a_center);
        node.AddComponent<engine::BoxCollider>().SetSize(a_size);
        return node;
    }

    bool Build() { return nav->BuildNavMesh(TestSettings()); }

    // Smallest ground-plane clearance of a point from the obstacles.
    float Clearance(const engine::Vec3& a_point) const
    {
        float clearance = 1e9f;
        for (const Box& box : obstacles)
        {
            clearance = std::fmin(clearance, box.Clearance(a_point));
        }
        return clearance;
    }

    std::vector<Box> obstacles;
    engine::World world;
    std::unique_ptr<engine::PhysicsWorld> physics = std::make_unique<engine::PhysicsWorld>(world);
    std::unique_ptr<engine::NavWorld> nav = std::make_unique<engine::NavWorld>(world);
};

}  // namespace navtest
