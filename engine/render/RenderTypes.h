#pragma once
// Registers the render components (Renderer, Light) for scene files. Idempotent; apps and tests
// call it before loading scenes.

namespace engine
{

void RegisterRenderTypes();

}  // namespace engine
