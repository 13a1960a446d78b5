#pragma once
// Registers the render components (Renderer, SkinnedMeshRenderer, Light, Camera, Outline,
// ParticleSystem, AudioSource) and the asset loaders (Material, Texture, AudioClip) for scene
// files. Idempotent; apps and tests call it before loading scenes.

namespace engine
{

void RegisterRenderTypes();

}  // namespace engine
