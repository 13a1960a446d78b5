#pragma once
// Makes the demo controls and locomotion helpers creatable from scene files: ExampleDemoInput,
// LocomotionSpeedRamp, AIDestinationSetter, StressTestSpawner and ClipSplicer. Idempotent; main
// thread.

namespace OrvoGameplay
{

void RegisterGameplayComponents();

}  // namespace OrvoGameplay
