/*
 * Binds component classes to the names by which scene files create them.
 */
#include "animation/gameplay/GameplayComponents.h"

#include "animation/gameplay/AIDestinationSetter.h"
#include "animation/gameplay/ClipSplicer.h"
#include "animation/gameplay/ExampleDemoInput.h"
#include "animation/gameplay/LocomotionSpeedRamp.h"
#include "animation/gameplay/StressTestSpawner.h"
#include "engine/scene/ComponentRegistry.h"

namespace OrvoGameplay
{

void RegisterGameplayComponents()
{
    // The strings are the names scenes use, so changing one breaks scenes that hold it. There is
    // no guard against a second call here; repeated registration is left to the registry.
    engine::ComponentRegistry::Register<ExampleDemoInput>("ExampleDemoInput");
    engine::ComponentRegistry::Register<LocomotionSpeedRamp>("LocomotionSpeedRamp");
    engine::ComponentRegistry::Register<AIDestinationSetter>("AIDestinationSetter");
    engine::ComponentRegistry::Register<StressTestSpawner>("StressTestSpawner");
    engine::ComponentRegistry::Register<ClipSplicer>("ClipSplicer");
}

}  // namespace OrvoGameplay
