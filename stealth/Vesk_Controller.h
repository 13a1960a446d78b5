#pragma once
// The player controller. So far only the state that the player's other components read and
// write: whether the player takes input (GetInput) and is aiming (Aim), the gameplay camera and
// the scene's game manager (set by the game manager's wiring), the pick-up item within reach
// (AutoItem, written by the items), the guard within reach (AutoTarget, written by the guards'
// brains in their physics steps), the node guards aim their shots at (target), the weapon the
// animator shows (WeaponID, written by the inventory: 0 pistol or none, 1 rifle drawn) and
// whether a body is being dragged (DragBody). Its per-frame movement, parkour, takedown,
// dragging and pick-up steps are not built yet, so nothing here changes these by itself; scenes
// and tests set them.
//
// Authored fields: GetInput (true), Aim (false), Mcamera (none), target (none). Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{
class Camera;
}  // namespace engine
class Vesk_GameManager;

class Vesk_Controller : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    bool GetInput = true;
    bool Aim = false;
    engine::Handle<engine::Camera> Mcamera;
    engine::Handle<Vesk_GameManager> VeskManager;
    engine::Handle<engine::Node> AutoItem;
    float WeaponID = 0.0f;
    bool DragBody = false;
    engine::Handle<engine::Node> target;
    engine::Handle<engine::Node> AutoTarget;  // none when no guard is within reach
};
