#pragma once
// Registers the mission's components (and the stealth kit's, which they build on) for scene
// files. Idempotent.

void RegisterMissionTypes();
