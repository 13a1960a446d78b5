#pragma once
// Makes a loose pick-up item highlight itself and report itself to the player when in reach.
//
// On creation: Player = the Vesk_Controller of the object tagged "Player"; the outline is the
// Outline on the item's node. The item's Vesk_WeaponInfo or Vesk_UnlockDoor registers itself
// here at its own creation.
// Each frame: Available = nobody carries the registered weapon or tool (the tool's answer wins
// when both exist; with neither it keeps its value). When Available and the squared distance to
// the player is below DistToAim squared, the outline is on and the player's AutoItem is this
// item; otherwise the outline is off and the player's AutoItem, if it is this item, is cleared.
// A carried item that is stowed (its node deactivated) also clears the player's AutoItem, so no
// hidden item stays "in reach".
//
// Authored fields: ItemName ("Item Name", the pick-up prompt's text), DistToAim (metres, 1.5).
// Main thread only.

#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{
class BoxCollider;
class Outline;
class RigidBody;
}  // namespace engine
class Vesk_Controller;
class Vesk_UnlockDoor;
class Vesk_WeaponInfo;

class Vesk_ItemAutoSel : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    // What a carried item does to its own physics: a carried item (a_carried) rides on the
    // player with its box collider off and its body kinematic; a loose one collides and falls.
    static void RideOrFall(bool a_carried, engine::BoxCollider* a_collider, engine::RigidBody* a_body);

    void OnCreate() override;
    void OnUpdate() override;
    void OnDisable() override;

    std::string ItemName = "Item Name";
    engine::Handle<Vesk_Controller> Player;
    float DistToAim = 1.5f;  // metres
    bool Available = false;
    engine::Handle<Vesk_WeaponInfo> Weapon;
    engine::Handle<Vesk_UnlockDoor> AccessTool;
    engine::Handle<engine::Outline> outline;

private:
    void LeaveReach();
};
