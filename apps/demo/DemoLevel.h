#pragma once
// The demo level: a scene file of static colliders (floor, walls, obstacles) loaded into the
// world, and their footprints for the top-down picture.

#include <array>
#include <filesystem>
#include <vector>

#include "engine/core/Vec3.h"

namespace engine
{
class World;
}

namespace orvodemo
{

struct Footprint
{
    bool round = false;
    std::array<engine::Vec3, 4> corners;  // boxes: world corners in order around the box
    engine::Vec3 centre;                  // round shapes
    float radius = 0.0f;
    float top = 0.0f;  // world height of the shape's top
};

class DemoLevel
{
public:
    // Loads a_file into a_world (one engine error line and false when it cannot) and records
    // the footprints of every collider in it; the floor (a box whose top is at ground level) is
    // left out of them.
    bool Load(engine::World& a_world, const std::filesystem::path& a_file);

    const std::vector<Footprint>& Obstacles() const { return m_obstacles; }

private:
    std::vector<Footprint> m_obstacles;
};

}  // namespace orvodemo
