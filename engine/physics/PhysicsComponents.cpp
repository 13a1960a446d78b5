/*
 * Registers seven physics component types with the component registry under the names used in
 * scene files.
 */
#include "engine/physics/PhysicsComponents.h"

#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/Joint.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine
{

void RegisterPhysicsComponents()
{
    // Each string is the key that saved scenes refer to, so renaming a class must leave its string
    // alone or older scenes lose the component.
    ComponentRegistry::Register<BoxCollider>("BoxCollider");
    ComponentRegistry::Register<SphereCollider>("SphereCollider");
    ComponentRegistry::Register<CapsuleCollider>("CapsuleCollider");
    ComponentRegistry::Register<MeshCollider>("MeshCollider");
    ComponentRegistry::Register<RigidBody>("RigidBody");
    ComponentRegistry::Register<Joint>("Joint");
    ComponentRegistry::Register<CapsuleController>("CapsuleController");
}

}  // namespace engine
