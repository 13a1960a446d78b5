/*
 * Ties each city component class to the name string it is registered under. LaneMover has no
 * entry: it serves as the base of CarDriver and BicycleController, which list its fields
 * themselves.
 */
#include "engine/city/CityTypes.h"

#include "engine/city/BicycleController.h"
#include "engine/city/CarDriver.h"
#include "engine/city/CrowdController.h"
#include "engine/city/MovePath.h"
#include "engine/city/SpawnPoint.h"
#include "engine/city/Walker.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine
{

void RegisterCityTypes()
{
    ComponentRegistry::Register<MovePath>("MovePath");
    ComponentRegistry::Register<SpawnPoint>("SpawnPoint");
    ComponentRegistry::Register<Walker>("Walker");
    ComponentRegistry::Register<CrowdController>("CrowdController");
    ComponentRegistry::Register<CarDriver>("CarDriver");
    ComponentRegistry::Register<BicycleController>("BicycleController");
}

}  // namespace engine
