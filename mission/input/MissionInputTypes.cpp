/*
 * Ties each component class to the type name that scene files use for it. The strings are part of
 * the scene format: with one renamed here, scenes that use the old name no longer match.
 */
#include "mission/input/MissionInputTypes.h"

#include "engine/render/RenderTypes.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/UITypes.h"
#include "mission/input/CameraCollision_1.h"
#include "mission/input/FixedTouch.h"
#include "mission/input/LimitCameraRotation.h"
#include "mission/input/MobileInputKeys.h"

void RegisterMissionInputTypes()
{
    engine::RegisterRenderTypes();
    engine::RegisterUITypes();
    engine::ComponentRegistry::Register<MobileInputKeys>("MobileInputKeys");
    engine::ComponentRegistry::Register<FixedTouch>("FixedTouch");
    engine::ComponentRegistry::Register<LimitCameraRotation>("LimitCameraRotation");
    engine::ComponentRegistry::Register<CameraCollision_1>("CameraCollision_1");
}
