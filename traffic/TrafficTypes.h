#pragma once
// Registers the traffic components (light views, controllers, crossing sides, pedestrian
// stats) and the engine types they are authored with (render, city). Idempotent; apps and tests
// call it before loading scenes.

void RegisterTrafficTypes();
