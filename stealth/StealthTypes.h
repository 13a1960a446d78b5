#pragma once
// Registers the stealth kit's components and the types they are authored with, for scene
// files. Idempotent.

void RegisterStealthTypes();
