#pragma once
// The player controller. So far only the state that the player's other components read: whether
// the player takes input (GetInput) and is aiming (Aim). Its per-frame movement, parkour,
// takedown, dragging and pick-up steps are not built yet, so nothing here changes these flags
// by itself; scenes and tests set them.
//
// Authored fields: GetInput (true), Aim (false). Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

class Vesk_Controller : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    bool GetInput = true;
    bool Aim = false;
};
