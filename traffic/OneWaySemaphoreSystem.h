#pragma once
// The traffic-light controller of one road and its pedestrians. Programme, repeated for ever:
// cars red+yellow (yellowTime) -> green (greenTime) -> green flashing -> yellow (yellowTime) ->
// red (redTime) -> pedestrians green (peopleTime) -> pedestrian green flashing -> pedestrians red
// with cars red (redTime) -> again. Every lamp shows red from the creation step on until the
// programme switches it.
//
// Authored fields: those of SemaphoreSystem, and curCarLights (set to firstWayCarLights at
// creation), peopleSemaphoreState (false: car programme, true: pedestrian programme),
// firstWayCarLights. Main thread only.

#include <vector>

#include "traffic/SemaphoreSystem.h"

class OneWaySemaphoreSystem : public SemaphoreSystem
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override { CreationStep(); }

    std::vector<engine::Handle<ViewCarSemaphore>> curCarLights;
    bool peopleSemaphoreState = false;
    std::vector<engine::Handle<ViewCarSemaphore>> firstWayCarLights;

protected:
    // Every lamp to red; the first road becomes the current one.
    virtual void CreationStep();

    void SetFlow() override;
    void ChangeSemaphoreState() override;
    void StartFlick() override;
    void Flick() override;
    void EndFlick() override;
    engine::Sequence YellowOn() override;
    engine::Sequence Green() override;
    engine::Sequence YellowOff() override;
    engine::Sequence Red() override;
    engine::Sequence PeopleLights() override;
};
