#pragma once
// Registers the scene-effect components (ImageAnimator, LightFlicker, LightOptimize,
// ShadowDistance, SurfaceType) and the engine's UI and render types they are authored with, for
// scene files. Idempotent.

void RegisterSceneEffectTypes();
