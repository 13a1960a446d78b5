/*
 * Binds each traffic component class to the string name it has in the component registry, after
 * registering the engine's own render, city and physics types.
 */
#include "traffic/TrafficTypes.h"

#include "engine/city/CityTypes.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/RenderTypes.h"
#include "engine/scene/ComponentRegistry.h"
#include "traffic/NPCStats.h"
#include "traffic/OneWaySemaphoreSystem.h"
#include "traffic/SemaphoreMovementSide.h"
#include "traffic/StandardSemaphoreSystem.h"
#include "traffic/TogetherArrowSemaphoreSystem.h"
#include "traffic/ViewCarSemaphore.h"
#include "traffic/ViewPeopleSemaphore.h"

void RegisterTrafficTypes()
{
    engine::RegisterRenderTypes();
    engine::RegisterCityTypes();
    engine::RegisterPhysicsComponents();
    // The name is a separate string, so renaming a class leaves its registered name unchanged.
    // TLGraphicsControl gets no entry of its own; only the two signal heads derived from it are
    // registered.
    engine::ComponentRegistry::Register<ViewCarSemaphore>("ViewCarSemaphore");
    engine::ComponentRegistry::Register<ViewPeopleSemaphore>("ViewPeopleSemaphore");
    engine::ComponentRegistry::Register<OneWaySemaphoreSystem>("OneWaySemaphoreSystem");
    engine::ComponentRegistry::Register<StandardSemaphoreSystem>("StandardSemaphoreSystem");
    engine::ComponentRegistry::Register<TogetherArrowSemaphoreSystem>("TogetherArrowSemaphoreSystem");
    engine::ComponentRegistry::Register<SemaphoreMovementSide>("SemaphoreMovementSide");
    engine::ComponentRegistry::Register<NPCStats>("NPCStats");
}
