/*
 * Ties each navigation component class to the type name scene files use, so changing a string here
 * leaves existing files naming an unregistered type.
 */
#include "engine/navigation/NavigationComponents.h"

#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshArea.h"
#include "engine/navigation/NavMeshObstacle.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine
{

void RegisterNavigationComponents()
{
    ComponentRegistry::Register<NavMeshAgent>("NavMeshAgent");
    ComponentRegistry::Register<NavMeshObstacle>("NavMeshObstacle");
    ComponentRegistry::Register<NavMeshArea>("NavMeshArea");
}

}  // namespace engine
