#pragma once
// Registers the UI components (UIElement, Canvas, CanvasGroup, Image, Text, Button, Slider,
// Joystick) and the Sprite asset loader for scene files. Idempotent; apps and tests call it
// before loading scenes.

namespace engine
{

void RegisterUITypes();

}  // namespace engine
