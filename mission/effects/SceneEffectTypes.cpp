/*
 * Binds each scene-effect component to the name it is registered under. The engine's render and UI
 * types are registered in the same call, since the effects work on Light, CanvasGroup and
 * UIElement components, so a caller needs only this one function.
 */
#include "mission/effects/SceneEffectTypes.h"

#include "engine/render/RenderTypes.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/UITypes.h"
#include "mission/effects/ImageAnimator.h"
#include "mission/effects/LightFlicker.h"
#include "mission/effects/LightOptimize.h"
#include "mission/effects/ShadowDistance.h"
#include "mission/effects/SurfaceType.h"

void RegisterSceneEffectTypes()
{
    engine::RegisterRenderTypes();
    engine::RegisterUITypes();
    engine::ComponentRegistry::Register<ImageAnimator>("ImageAnimator");
    engine::ComponentRegistry::Register<LightFlicker>("LightFlicker");
    engine::ComponentRegistry::Register<LightOptimize>("LightOptimize");
    engine::ComponentRegistry::Register<ShadowDistance>("ShadowDistance");
    engine::ComponentRegistry::Register<SurfaceType>("SurfaceType");
}
