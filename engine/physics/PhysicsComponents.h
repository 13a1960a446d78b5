#pragma once
// Registers the physics component types for scene files, under their class names:
// "BoxCollider", "SphereCollider", "CapsuleCollider", "MeshCollider", "RigidBody", "Joint",
// "CapsuleController". Idempotent; call it once before loading scenes.

namespace engine
{

void RegisterPhysicsComponents();

}  // namespace engine
