#pragma once
// Registers the UI components (UIElement, Canvas, CanvasGroup, Image, Text, Button, Slider,
// Joystick), the follow camera that touch look areas steer (engine/input) and the Sprite asset
// loader for scene files. Idempotent; apps and tests call it
// before loading scenes.

namespace engine
{

void RegisterUITypes();

}  // namespace engine
