/*
 * Provides what the light controllers share: the start of the programme, the flashing clock and
 * the junction flags. A derived class turns the clock on through greenFlicking, and OnUpdate then
 * calls back into its Flick and finally its EndFlick, which must turn the clock off again.
 */
#include "traffic/SemaphoreSystem.h"

#include "engine/city/BicycleController.h"
#include "engine/city/CarDriver.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Node.h"

void SemaphoreSystem::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("flickType", &SemaphoreSystem::flickType);
    a_fields.Add("currentFlickCount", &SemaphoreSystem::currentFlickCount);
    a_fields.Add("currentFlickRate", &SemaphoreSystem::currentFlickRate);
    a_fields.Add("greenFlicking", &SemaphoreSystem::greenFlicking);
    a_fields.Add("currentFlickerState", &SemaphoreSystem::currentFlickerState);
    a_fields.Add("allPeopleLights", &SemaphoreSystem::allPeopleLights);
    a_fields.Add("greenTime", &SemaphoreSystem::greenTime);
    a_fields.Add("yellowTime", &SemaphoreSystem::yellowTime);
    a_fields.Add("redTime", &SemaphoreSystem::redTime);
    a_fields.Add("peopleTime", &SemaphoreSystem::peopleTime);
    a_fields.Add("flickRate", &SemaphoreSystem::flickRate);
    a_fields.Add("maxFlickCount", &SemaphoreSystem::maxFlickCount);
}

void SemaphoreSystem::OnStart()
{
    SetFlow();
}

void SemaphoreSystem::OnUpdate()
{
    if (!greenFlicking)
    {
        return;
    }
    // Only off-switches count. Starting from an unlit flicker state, maxFlickCount 2 gives on,
    // off, on, off, and the state ends as it began, ready for the next flashing.
    if (currentFlickCount < maxFlickCount)
    {
        currentFlickRate -= GetTime().DeltaTime();
        if (currentFlickRate < 0.0f)
        {
            Flick();
        }
    }
    else
    {
        EndFlick();
    }
}

void SemaphoreSystem::OnTriggerStay(engine::Collider& a_other)
{
    SetInsideJunction(a_other.GetNode(), true);
}

void SemaphoreSystem::OnTriggerExit(engine::Collider& a_other)
{
    SetInsideJunction(a_other.GetNode(), false);
}

// Static, so that SemaphoreMovementSide can set the same flags without owning a controller. A
// tagged node with no matching component above it is left alone.
void SemaphoreSystem::SetInsideJunction(const engine::Node& a_node, bool a_inside)
{
    if (a_node.CompareTag("Car"))
    {
        if (engine::CarDriver* driver = a_node.GetComponentInParent<engine::CarDriver>())
        {
            driver->m_insideJunction = a_inside;
        }
    }
    else if (a_node.CompareTag("Bcycle"))
    {
        if (engine::BicycleController* bicycle = a_node.GetComponentInParent<engine::BicycleController>())
        {
            bicycle->m_insideJunction = a_inside;
        }
    }
}
