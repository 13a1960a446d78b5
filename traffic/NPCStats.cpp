/*
 * Switches a pedestrian from animated walking to ragdoll physics after a car hit. OnCreate stores
 * handles to the parts involved, EnablePhysics works only through those handles, and
 * DestroyPeople, if enabled, finishes by reading the walker that EnablePhysics disabled but left
 * in place.
 */
#include "traffic/NPCStats.h"

#include "engine/city/MovePath.h"
#include "engine/city/SpawnPoint.h"
#include "engine/scene/Node.h"

void NPCStats::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("destroy", &NPCStats::destroy);
    a_fields.Add("timeToDestroy", &NPCStats::timeToDestroy);
    a_fields.Add("boundsMass", &NPCStats::boundsMass);
    a_fields.Add("col", &NPCStats::col);
}

void NPCStats::OnCreate()
{
    engine::Node& node = GetNode();
    rigbody = node.GetComponent<engine::RigidBody>();
    anim = node.GetComponentInChildren<engine::AnimationComponent>(true);
    passersby = node.GetComponent<engine::Walker>();
    peopleController = node.GetComponent<engine::CrowdController>();
    ragdollElements.clear();
    for (engine::RigidBody* body : node.GetComponentsInChildren<engine::RigidBody>(true))
    {
        ragdollElements.emplace_back(body);
    }
    if (boundsMass > 0.0f)
    {
        for (const engine::Handle<engine::RigidBody>& body : ragdollElements)
        {
            body->SetMass(boundsMass);
        }
    }
}

void NPCStats::OnTriggerEnter(engine::Collider& a_other)
{
    // hit lets only the first contact through, so a second car or another collider of the same car
    // does not start the change again.
    if (a_other.GetNode().CompareTag("Car") && !hit)
    {
        EnablePhysics();
    }
}

void NPCStats::EnablePhysics()
{
    hit = true;
    for (const engine::Handle<engine::RigidBody>& body : ragdollElements)
    {
        if (body)
        {
            body->SetKinematic(false);
        }
    }
    for (const engine::Handle<engine::Collider>& collider : col)
    {
        if (collider)
        {
            collider->Destroy();
        }
    }
    // The root body is also in ragdollElements, so the loop above has to reach it before it is
    // destroyed here.
    if (rigbody)
    {
        rigbody->Destroy();
    }
    if (anim)
    {
        anim->SetEnabled(false);
    }
    if (passersby)
    {
        passersby->SetEnabled(false);
    }
    if (peopleController)
    {
        peopleController->SetEnabled(false);
    }
    if (destroy)
    {
        StartSequence(DestroyPeople());
    }
}

engine::Sequence NPCStats::DestroyPeople()
{
    co_await engine::WaitSeconds(timeToDestroy);
    // Anything may have been destroyed during the wait, so each link is looked up again. A missing
    // walker, path or spawn point only skips the replacement; the node is still removed.
    if (const engine::Walker* walker = passersby.Get())
    {
        if (const engine::MovePath* path = walker->m_path.Get())
        {
            if (engine::SpawnPoint* spawn = path->FindSpawnPoint(walker->m_pathIndex))
            {
                spawn->m_spawnQuery.emplace_back();
            }
        }
    }
    GetNode().Destroy();
}
