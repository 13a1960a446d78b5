#pragma once
// Reshapes the player's capsule controller during parkour moves from the clips' curves.
//
// Each frame: while the animator's "ParkourState" is above 0 the capsule's centre is
// (0, "ColY", 0.06) and its height "ColH"; otherwise ColliderCentre and ColliderHieght. The
// capsule is enabled exactly while "ColOff" is 0. Without an animator or capsule it does nothing.
//
// Authored fields: anim (Animator), ControllerC (CapsuleController), ColliderCentre (node-local
// metres), ColliderHieght (metres, 1.76). RB_Playa: the node's RigidBody, found at creation.
// Main thread only.

#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{
class Animator;
class CapsuleController;
class RigidBody;
}  // namespace engine

class Vesk_CharacterHieght : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnUpdate() override;

    engine::Handle<engine::Animator> anim;
    engine::Handle<engine::CapsuleController> ControllerC;
    engine::Handle<engine::RigidBody> RB_Playa;
    engine::Vec3 ColliderCentre;
    float ColliderHieght = 1.76f;
};
