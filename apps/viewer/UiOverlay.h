#pragma once
// Draws a World's UI model (engine/ui) over the 3D view with Dear ImGui's background draw list,
// so the inspector stays on top: every enabled root Canvas by sorting order (equal orders in
// creation order), each subtree depth first, parents before children, as the model lays it out.
//   Image   a rectangle in its colour, tinted by its sprite's texture colour; a Filled image
//           only its fill amount's share, from the left (health bars);
//   Text    its text in its colour, at its font size times the canvas scale, from the top left,
//           over a dark shadow.
// Both fade with their CanvasGroup alpha. Sprites have no pixels headless, so none are drawn.
//
// Screen space: the engine's is pixels with the origin bottom-left; ImGui's is top-left.
// Call between ImGui::NewFrame and ImGui::Render. Main thread only.

namespace engine
{
class World;
}

namespace orvoviewer
{

class UiOverlay
{
public:
    // a_screenHeight: pixels, for flipping y.
    static void Draw(const engine::World& a_world, float a_screenHeight);
};

}  // namespace orvoviewer
