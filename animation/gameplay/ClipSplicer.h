#pragma once
// An empty component kept for scenes that name it: no fields, and its creation and per-frame
// steps do nothing.

#include "engine/scene/Component.h"

namespace OrvoGameplay
{

class ClipSplicer : public engine::Component
{
};

}  // namespace OrvoGameplay
