#pragma once
// Makes the replacement pedestrians that the crossing's spawn points are asked for: the same
// body as the scene file's pedestrians (trigger capsule tagged "People", a kinematic root body,
// two kinematic ragdoll parts, walker, crowd controller and NPCStats that removes it 5 s after
// a hit), walking the spawn point's path from its start distance.

namespace engine
{
class Node;
class SpawnPoint;
class World;
}  // namespace engine

namespace crossing
{

// Builds one pedestrian for a_point; a_seed seeds its crowd controller.
engine::Node* BuildPedestrian(engine::SpawnPoint& a_point, unsigned a_seed);
// Gives every spawn point of the world a builder (seeds count up from a_firstSeed).
void InstallPedestrianBuilders(engine::World& a_world, unsigned a_firstSeed);

}  // namespace crossing
