#pragma once
// An access tool (lock pick, key card, key): an item that unlocks the doors it lists. The item
// also carries a Vesk_ItemAutoSel, a box collider and a physics body.
//
// On creation: with UnlocksAllDoors, DoorToUnlock becomes every Vesk_Door of the scene (active
// ones, in creation order); the tool registers itself as the AccessTool of the item's
// Vesk_ItemAutoSel. Each frame: while User is set (carried in the inventory) the item's box
// collider is off and its body kinematic; otherwise the collider is on and the body dynamic.
//
// Authored fields: User (none), AccessType (LockPick), DoorToUnlock, UnlocksAllDoors (false),
// Icon (the weapon wheel's picture). Main thread only.

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"
#include "engine/ui/Sprite.h"

namespace engine
{
class BoxCollider;
class RigidBody;
}  // namespace engine
class Vesk_Door;

enum class AccessToolType : std::int32_t
{
    LockPick = 0,
    KeyCard = 1,
    Key = 2,
};

template <>
struct engine::EnumNames<AccessToolType>
{
    static constexpr std::string_view k_typeName = "AccessToolType";
    static constexpr std::pair<std::string_view, AccessToolType> k_values[] = {
        {"LockPick", AccessToolType::LockPick}, {"KeyCard", AccessToolType::KeyCard}, {"Key", AccessToolType::Key}};
};

class Vesk_UnlockDoor : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnUpdate() override;

    // True when a_door is in DoorToUnlock.
    bool Unlocks(const Vesk_Door& a_door) const;

    engine::Handle<engine::Node> User;
    AccessToolType AccessType = AccessToolType::LockPick;
    std::vector<engine::Handle<Vesk_Door>> DoorToUnlock;
    bool UnlocksAllDoors = false;
    std::shared_ptr<engine::Sprite> Icon;

private:
    engine::Handle<engine::BoxCollider> m_collider;
    engine::Handle<engine::RigidBody> m_body;
};
