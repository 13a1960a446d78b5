#pragma once
// The traffic-light controller of two roads with a separate turn-arrow phase for each, then the
// pedestrians. With A the road that the authored blockFirstWay selects (true: the first road)
// and B the other, one cycle is: A car phase -> B car phase -> A arrow phase (arrow beside red
// for arrowTime, arrow flashing, red for redTime) -> B arrow phase -> pedestrian phase -> A again.
// semState counts the phases 1..5 and is 0 between the pedestrian phase and the next cycle;
// after the pedestrian phase the controller returns to road A, so every cycle has the same
// order of roads.
//
// Authored fields: those of OneWaySemaphoreSystem, and semState (0), cachedWay (overwritten by
// blockFirstWay at creation), secondWayCarLights, arrowTime (s), blockFirstWay. Main thread only.

#include <vector>

#include "traffic/OneWaySemaphoreSystem.h"

class StandardSemaphoreSystem : public OneWaySemaphoreSystem
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    int semState = 0;
    bool cachedWay = false;
    std::vector<engine::Handle<ViewCarSemaphore>> secondWayCarLights;
    float arrowTime = 0.0f;
    bool blockFirstWay = false;

protected:
    void CreationStep() override;
    void SetFlow() override;
    void ChangeSemaphoreState() override;
    void Flick() override;
    void EndFlick() override;
    virtual engine::Sequence Arrow();

    // The car signals of the road that blockFirstWay selects.
    const std::vector<engine::Handle<ViewCarSemaphore>>& SelectedWay() const
    {
        return blockFirstWay ? firstWayCarLights : secondWayCarLights;
    }
    // The pedestrian end of a flashing, shared with the together-arrow controller.
    void EndPeopleFlick();
};
