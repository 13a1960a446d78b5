/*
 * Registers each root-motion component type with the engine's registry under a fixed name.
 */
#include "animation/rootmotion/RootMotionComponents.h"

#include "animation/rootmotion/CapsuleControllerWrapper.h"
#include "animation/rootmotion/ExampleDecoupleMovementControl.h"
#include "animation/rootmotion/OrvoAnimationDecoupler.h"
#include "animation/rootmotion/OrvoDecoupleMotionApplicator.h"
#include "animation/rootmotion/OrvoRootMotionApplicator.h"
#include "animation/rootmotion/RootMotionApplicatorTemplate.h"
#include "engine/scene/ComponentRegistry.h"

namespace Orvo
{

void RegisterRootMotionComponents()
{
    // The string, not the C++ type name, is the key, and it leaves out the namespace:
    // OrvoGameplay::CapsuleControllerWrapper is registered as plain "CapsuleControllerWrapper".
    // Renaming a class therefore need not touch its string, while changing a string breaks scene
    // files that use the old one.
    engine::ComponentRegistry::Register<OrvoRootMotionApplicator>("OrvoRootMotionApplicator");
    engine::ComponentRegistry::Register<OrvoDecoupleMotionApplicator>("OrvoDecoupleMotionApplicator");
    engine::ComponentRegistry::Register<RootMotionApplicatorTemplate>("RootMotionApplicatorTemplate");
    engine::ComponentRegistry::Register<OrvoGameplay::CapsuleControllerWrapper>("CapsuleControllerWrapper");
    engine::ComponentRegistry::Register<OrvoAnimationDecoupler>("OrvoAnimationDecoupler");
    engine::ComponentRegistry::Register<OrvoExamples::ExampleDecoupleMovementControl>(
        "ExampleDecoupleMovementControl");
}

}  // namespace Orvo
