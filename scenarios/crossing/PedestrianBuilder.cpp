/*
 * Builds walking pedestrians at run time and hooks that work into the world's spawn points.
 * InstallPedestrianBuilders gives the points it finds a callback, and the callback passes its
 * point to BuildPedestrian, which reads the path, path index and start distance from it and
 * assembles the node tree in code. The callbacks share one seed counter, so pedestrians from
 * different points draw from a single sequence. Points created after the install call get no
 * builder from it.
 */
#include "scenarios/crossing/PedestrianBuilder.h"

#include "scenarios/crossing/CrossingScene.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/city/CrowdController.h"
#include "engine/city/MovePath.h"
#include "engine/city/SpawnPoint.h"
#include "engine/city/Walker.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "traffic/NPCStats.h"

namespace crossing
{
engine::Node* BuildPedestrian(engine::SpawnPoint& a_point, unsigned a_seed)
{
    engine::MovePath* path = a_point.m_path.Get();
    // Checked before a node is created, so a point without a path leaves nothing behind in the
    // world.
    if (path == nullptr)
    {
        return nullptr;
    }
    engine::World& world = a_point.GetWorld();
    engine::Node* parent = world.FindByName("People");
    engine::Node& root = world.CreateNode("Pedestrian (spawned)", parent);
    root.SetTag("People");
    root.SetLayer(k_pedestrianLayer);
    // Placed before any physics step sees it: a new node starts at the origin, in the junction.
    root.SetPosition(path->PointAt(a_point.m_startDistance));

    // Ragdoll parts first: NPCStats collects the bodies in its creation step.
    struct Part
    {
        const char* name;
        float y;
        engine::Vec3 size;
    };
    // Relative to the root the torso box spans 1.0 to 1.6 m (1.3 ± 0.3) and the legs 0.15 to 0.95
    // m (0.55 ± 0.4), so the two do not overlap.
    for (const Part& part :
         {Part{"Torso", 1.3f, {0.4f, 0.6f, 0.25f}}, Part{"Legs", 0.55f, {0.3f, 0.8f, 0.2f}}})
    {
        engine::Node& node = world.CreateNode(part.name, &root);
        node.SetLayer(k_ragdollLayer);
        node.SetLocalPosition({0.0f, part.y, 0.0f});
        node.AddComponent<engine::RigidBody>().SetKinematic(true);
        node.AddComponent<engine::BoxCollider>().SetSize(part.size);
    }
    engine::RigidBody& body = root.AddComponent<engine::RigidBody>();
    body.SetKinematic(true);
    body.SetUseGravity(false);
    engine::CapsuleCollider& capsule = root.AddComponent<engine::CapsuleCollider>();
    capsule.SetTrigger(true);
    capsule.SetRadius(0.3f);
    capsule.SetHeight(1.8f);
    capsule.SetCenter({0.0f, 0.95f, 0.0f});
    engine::Walker& walker = root.AddComponent<engine::Walker>();
    // The path, index and distance are set before Place is called; the distance is the one that
    // positioned the root above.
    walker.m_path = path;
    walker.m_pathIndex = a_point.m_pathIndex;
    walker.m_distance = a_point.m_startDistance;
    walker.Place();
    root.AddComponent<engine::CrowdController>().m_seed = a_seed;
    root.AddComponent<NPCStats>(
        true, 5.0f, 60.0f,
        std::vector<engine::Handle<engine::Collider>>{engine::Handle<engine::Collider>(&capsule)});
    return &root;
}

void InstallPedestrianBuilders(engine::World& a_world, unsigned a_firstSeed)
{
    // Held by shared_ptr because the callbacks outlive this function. With a first seed of 100 the
    // first request gets 100 and the next 101, whichever point asks; a request that returns null
    // for want of a path still uses up its number.
    auto seed = std::make_shared<unsigned>(a_firstSeed);
    for (engine::SpawnPoint* point : a_world.FindAll<engine::SpawnPoint>(true))
    {
        point->SetBuilder([seed](engine::SpawnPoint& a_point)
                          { return BuildPedestrian(a_point, (*seed)++); });
    }
}

}  // namespace crossing
