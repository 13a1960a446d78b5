/*
 * Loads a level scene into the world and reduces its colliders to simple footprints, boxes as four
 * corners and spheres and capsules as circles, for the top-down picture to fill.
 */
#include "apps/demo/DemoLevel.h"

#include <algorithm>

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/scene/World.h"

namespace orvodemo
{

bool DemoLevel::Load(engine::World& a_world, const std::filesystem::path& a_file)
{
    engine::RegisterPhysicsComponents();
    std::vector<engine::Node*> roots;
    if (!a_world.InstantiateScene(a_file, nullptr, &roots))
    {
        return false;
    }
    // Cleared only after the scene has loaded, so a failed load keeps the previous footprints.
    m_obstacles.clear();
    for (const engine::Collider* collider : a_world.FindAll<engine::Collider>())
    {
        const engine::ColliderGeometry shape = collider->Geometry();
        Footprint print;
        print.centre = shape.position;
        if (shape.shape == engine::EColliderShape::Box)
        {
            const engine::Vec3& h = shape.halfExtents;
            print.top = shape.position.y + h.y;
            const float signs[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
            for (int c = 0; c < 4; ++c)
            {
                // Half extents of 2 and 1 give (-2,-1), (2,-1), (2,1), (-2,1) before rotation,
                // which walks round the edge without crossing it.
                print.corners[static_cast<std::size_t>(c)] =
                    shape.position +
                    shape.rotation * engine::Vec3(signs[c][0] * h.x, 0.0f, signs[c][1] * h.z);
            }
            // The floor: its top is the ground the characters walk on.
            if (print.top <= 0.01f)
            {
                continue;
            }
        }
        else if (shape.shape == engine::EColliderShape::Sphere ||
                 shape.shape == engine::EColliderShape::Capsule)
        {
            print.round = true;
            print.radius = shape.radius;
            // The larger value covers a capsule shorter than its own diameter: radius 0.5 and
            // height 0.6 reach 0.5 above the centre, not 0.3.
            print.top = shape.position.y + std::max(shape.radius, 0.5f * shape.height);
        }
        else
        {
            continue;  // meshes are not drawn
        }
        m_obstacles.push_back(print);
    }
    return true;
}

}  // namespace orvodemo
