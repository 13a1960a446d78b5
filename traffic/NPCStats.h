#pragma once
// The companion of a simulated pedestrian that turns it into a ragdoll when a car hits it and,
// optionally, removes it and asks its path for a replacement.
//
// Creation step: finds rigbody (the RigidBody on this node), anim (the animation component on
// the node or below), passersby (the engine::Walker on this node), peopleController (the
// engine::CrowdController on this node) and ragdollElements (every RigidBody on the node and
// below, the root body included), and gives every one of those bodies the mass boundsMass
// (left alone when boundsMass is not positive: an authoring fault).
// A collider tagged "Car" entering the pedestrian's trigger volume calls EnablePhysics once:
// hit is set, every ragdoll body becomes non-kinematic, the colliders of col and the root body
// are destroyed, the animation component, walker and crowd controller are disabled, and with
// destroy the sequence DestroyPeople waits timeToDestroy seconds, queues one
// engine::MovePathParams at the spawn point of the walker's path that has the walker's path
// index (when there is a walker and such a spawn point) and destroys the pedestrian's node.
//
// Authored fields: destroy (false), timeToDestroy (5 s), boundsMass (60 kg), col (colliders,
// empty). Scene files set them; code that builds a pedestrian passes them to the constructor,
// because the creation step runs as soon as the component is added. Main thread only.

#include <vector>

#include "engine/animation/AnimationComponent.h"
#include "engine/city/CrowdController.h"
#include "engine/city/Walker.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Sequence.h"

class NPCStats : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    NPCStats() = default;
    NPCStats(bool a_destroy, float a_timeToDestroy, float a_boundsMass,
             std::vector<engine::Handle<engine::Collider>> a_col)
        : destroy(a_destroy), timeToDestroy(a_timeToDestroy), boundsMass(a_boundsMass), col(std::move(a_col))
    {
    }

    void OnCreate() override;
    void OnTriggerEnter(engine::Collider& a_other) override;

    // Entry point for scene scripts as well as for the car hit.
    void EnablePhysics();

    engine::Handle<engine::RigidBody> rigbody;
    engine::Handle<engine::AnimationComponent> anim;
    engine::Handle<engine::Walker> passersby;
    engine::Handle<engine::CrowdController> peopleController;
    std::vector<engine::Handle<engine::RigidBody>> ragdollElements;
    bool hit = false;

    bool destroy = false;
    float timeToDestroy = 5.0f;
    float boundsMass = 60.0f;
    std::vector<engine::Handle<engine::Collider>> col;

private:
    engine::Sequence DestroyPeople();
};
