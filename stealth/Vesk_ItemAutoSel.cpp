/*
 * Offers an item to the player by distance. Each frame the User link of the registered weapon or
 * tool decides whether the item can be taken, and the outcome goes to the outline and to AutoItem,
 * one slot on the player that items of this type share. LeaveReach takes both effects back,
 * whether the item is out of reach, already carried or disabled.
 */
#include "stealth/Vesk_ItemAutoSel.h"

#include "engine/core/Vec3.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Outline.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "stealth/Vesk_Controller.h"
#include "stealth/Vesk_UnlockDoor.h"
#include "stealth/Vesk_WeaponInfo.h"

void Vesk_ItemAutoSel::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("ItemName", &Vesk_ItemAutoSel::ItemName);
    a_fields.Add("DistToAim", &Vesk_ItemAutoSel::DistToAim);
}

void Vesk_ItemAutoSel::RideOrFall(bool a_carried, engine::BoxCollider* a_collider, engine::RigidBody* a_body)
{
    if (a_collider != nullptr)
    {
        a_collider->SetEnabled(!a_carried);
    }
    if (a_body != nullptr)
    {
        a_body->SetKinematic(a_carried);
    }
}

void Vesk_ItemAutoSel::OnCreate()
{
    if (const engine::Node* player = GetWorld().FindWithTag("Player"))
    {
        Player = player->GetComponent<Vesk_Controller>();
    }
    outline = GetComponent<engine::Outline>();
}

void Vesk_ItemAutoSel::OnUpdate()
{
    if (const Vesk_WeaponInfo* weapon = Weapon.Get())
    {
        Available = !weapon->User.IsValid();
    }
    if (const Vesk_UnlockDoor* tool = AccessTool.Get())
    {
        Available = !tool->User.IsValid();
    }
    Vesk_Controller* player = Player.Get();
    // Comparing squares saves a root: with DistToAim 1.5 the limit is 2.25, so an item 1.2 m away
    // (1.44) is in reach and one at exactly 1.5 m is not.
    const bool inReach =
        Available && player != nullptr &&
        (player->GetNode().Position() - GetNode().Position()).SqrLength() < DistToAim * DistToAim;
    if (!inReach)
    {
        LeaveReach();
        return;
    }
    if (engine::Outline* highlight = outline.Get())
    {
        highlight->SetEnabled(true);
    }
    player->AutoItem = &GetNode();
}

void Vesk_ItemAutoSel::OnDisable()
{
    LeaveReach();
}

void Vesk_ItemAutoSel::LeaveReach()
{
    if (engine::Outline* highlight = outline.Get())
    {
        highlight->SetEnabled(false);
    }
    Vesk_Controller* player = Player.Get();
    // Another item may hold AutoItem by now; without this identity test, an item out of reach
    // would erase that entry every frame.
    if (player != nullptr && player->AutoItem == &GetNode())
    {
        player->AutoItem.Reset();
    }
}
