#pragma once
// Registers the stealth kit's components (so far Vesk_DisplayHelp) and the types they are
// authored with, for scene files. Idempotent.

void RegisterStealthTypes();
