#pragma once
// Registers the city stand-in components (MovePath, SpawnPoint, Walker, CrowdController,
// CarDriver, BicycleController) for scene files. Idempotent.

namespace engine
{

void RegisterCityTypes();

}  // namespace engine
