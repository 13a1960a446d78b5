#pragma once
// Switches a guard between its animated capsule and its ragdoll bodies (Vesk_Health sets
// Ragdoll).
//
// Each frame:
//   Ragdoll on:  the node's CapsuleCollider and its animator (the Animator and the animation
//                component that poses the joints) are disabled; every BoneRig body except the
//                character's root body (a RigidBody on this node) becomes dynamic with the
//                colliders of its node enabled. The bodies start from the pose the last
//                animation pass left on the joint nodes (kinematic bodies follow their nodes
//                until then), so the ragdoll takes over where the animation was.
//   Ragdoll off: the capsule collider is enabled exactly while the animator's "ColOff" is 0,
//                the animator is enabled, and the same bones are kinematic with their colliders
//                disabled.
// GrabBone is the body the player's hand joint holds while dragging the guard.
//
// Authored fields: Ragdoll (false), BoneRig (bodies), GrabBone (body). Main thread only.

#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{
class RigidBody;
}  // namespace engine

class Vesk_Ragdoll : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnUpdate() override;

    bool Ragdoll = false;
    std::vector<engine::Handle<engine::RigidBody>> BoneRig;
    engine::Handle<engine::RigidBody> GrabBone;
};
