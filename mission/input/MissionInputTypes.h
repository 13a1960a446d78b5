#pragma once
// Registers the touch and camera input components (MobileInputKeys, FixedTouch,
// LimitCameraRotation, CameraCollision_1) and the engine's UI and render types they are
// authored with, for scene files. Idempotent.

void RegisterMissionInputTypes();
