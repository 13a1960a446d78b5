#pragma once
// Makes the root-motion components creatable from scene files: OrvoRootMotionApplicator,
// OrvoDecoupleMotionApplicator, RootMotionApplicatorTemplate, CapsuleControllerWrapper,
// OrvoAnimationDecoupler and ExampleDecoupleMovementControl.
// Idempotent; main thread.

namespace Orvo
{

void RegisterRootMotionComponents();

}  // namespace Orvo
