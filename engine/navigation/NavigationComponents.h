#pragma once
// Registers the navigation component types for scene files, under their class names:
// "NavMeshAgent", "NavMeshObstacle", "NavMeshArea". Idempotent; call it once before loading
// scenes.

namespace engine
{

void RegisterNavigationComponents();

}  // namespace engine
