/*
 * Gives an access tool its list of doors and answers whether a given door is on it. Creation fills
 * the list if needed and links the tool to the item's pick-up component, which reads User from it;
 * each update then matches the item's physics to whether it is carried.
 */
#include "stealth/Vesk_UnlockDoor.h"

#include <algorithm>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "stealth/Vesk_Door.h"
#include "stealth/Vesk_ItemAutoSel.h"

void Vesk_UnlockDoor::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("User", &Vesk_UnlockDoor::User);
    a_fields.Add("AccessType", &Vesk_UnlockDoor::AccessType);
    a_fields.Add("DoorToUnlock", &Vesk_UnlockDoor::DoorToUnlock);
    a_fields.Add("UnlocksAllDoors", &Vesk_UnlockDoor::UnlocksAllDoors);
    a_fields.Add("Icon", &Vesk_UnlockDoor::Icon);
}

void Vesk_UnlockDoor::OnCreate()
{
    if (UnlocksAllDoors)
    {
        // Authored entries are dropped first, so no door is listed twice. The search runs once, at
        // creation, and is not repeated in OnUpdate.
        DoorToUnlock.clear();
        for (Vesk_Door* door : GetWorld().FindAll<Vesk_Door>())
        {
            DoorToUnlock.emplace_back(door);
        }
    }
    m_collider = GetComponent<engine::BoxCollider>();
    m_body = GetComponent<engine::RigidBody>();
    if (Vesk_ItemAutoSel* item = GetComponent<Vesk_ItemAutoSel>())
    {
        item->AccessTool = this;
    }
}

void Vesk_UnlockDoor::OnUpdate()
{
    Vesk_ItemAutoSel::RideOrFall(User.IsValid(), m_collider.Get(), m_body.Get());
}

bool Vesk_UnlockDoor::Unlocks(const Vesk_Door& a_door) const
{
    // Doors are compared by address, so an entry whose handle yields null never matches.
    return std::any_of(DoorToUnlock.begin(), DoorToUnlock.end(),
                       [&a_door](const engine::Handle<Vesk_Door>& a_listed) { return a_listed.Get() == &a_door; });
}
