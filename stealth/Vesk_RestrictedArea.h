#pragma once
// A marker the level can place on an area. It has no fields and does nothing: guards do not
// consult it (nor the player's outfit), so placing it changes nothing in the game.

#include "engine/scene/Component.h"

class Vesk_RestrictedArea : public engine::Component
{
};
