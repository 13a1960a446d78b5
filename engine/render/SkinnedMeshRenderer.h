#pragma once
// The renderer kind that draws a skinned (bone-deformed) mesh: a character's body or outfit.
// Headless it is a Renderer whose kind can be looked up under a node
// (GetComponentsInChildren<SkinnedMeshRenderer>), switched on and off and given materials.
//
// Authored fields: those of Renderer (m_mesh defaults to "Skinned"). Main thread only.

#include "engine/render/Renderer.h"

namespace engine
{

class SkinnedMeshRenderer : public Renderer
{
public:
    SkinnedMeshRenderer() { m_mesh = "Skinned"; }
};

}  // namespace engine
