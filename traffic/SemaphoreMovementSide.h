#pragma once
// A crossing side: the trigger volume at one approach of a crossing (its stop line and
// crosswalk) that one group of signals governs. It mirrors the signals' go lamps into three
// stop/go states, counts the pedestrians in the volume and writes the city's flags on the
// cars, bicycles and pedestrians inside it. The city's movers read it as an
// engine::ICrossingSignal.
//
// States: forwardMoveState, arrowMoveState and peopleMoveState start false and follow the
// change notifications of carSemaphores (car green, turn arrow) and peopleSemaphores
// (pedestrian green), subscribed in the creation step; with several signals the last
// notification wins. Flashing does not notify, so a state is "go" from the lamp's switch-on to
// its switch-off.
//
// Trigger volume (colliders of the city, by tag, with the component on the collider's node or
// a parent):
//   enter  "People" + engine::Walker: the walker is appended to passersbies (one entry per
//          collider, so a walker with two colliders counts twice);
//   stay   "People": inside-crossing flag set, red-light flag = !peopleMoveState;
//          "Car" + engine::CarDriver, "Bcycle" + engine::BicycleController: inside-junction set;
//   exit   "Car", "Bcycle": inside-junction cleared; "People": one entry of the walker
//          removed and StopInside started: one second later its inside-crossing and red-light
//          flags are cleared and its animation state set back to its last state.
// Walkers destroyed while listed are neither counted nor read (PassersbiesOnCrosswalk,
// IsPassersbiesMoving, StopInside skip them).
//
// Authored fields: carSemaphores, peopleSemaphores (signal references, empty). Missing
// references are skipped silently. Main thread only.

#include <vector>

#include "engine/city/ICrossingSignal.h"
#include "engine/city/Walker.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Sequence.h"
#include "traffic/ViewCarSemaphore.h"
#include "traffic/ViewPeopleSemaphore.h"

class SemaphoreMovementSide : public engine::Component, public engine::ICrossingSignal
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnTriggerEnter(engine::Collider& a_other) override;
    void OnTriggerStay(engine::Collider& a_other) override;
    void OnTriggerExit(engine::Collider& a_other) override;

    void ChangeForwardMoveState(bool a_state) { forwardMoveState = a_state; }
    void ChangeArrowMoveState(bool a_state) { arrowMoveState = a_state; }
    void ChangePeopleMoveState(bool a_state) { peopleMoveState = a_state; }

    // engine::ICrossingSignal
    bool ForwardMoveState() const override { return forwardMoveState; }
    bool ArrowMoveState() const override { return arrowMoveState; }
    bool Flicker() const override { return flicker; }
    // Entries of live walkers in passersbies.
    int PassersbiesOnCrosswalk() const override;
    // Some listed live walker moves at 0.1 m/s or more.
    bool IsPassersbiesMoving() const override;
    bool IsPassersbyCrossing() const override;
    bool PeopleMoveState() const override { return peopleMoveState; }

    std::vector<engine::Handle<engine::Walker>> passersbies;
    bool arrowMoveState = false;
    bool forwardMoveState = false;
    bool peopleMoveState = false;
    // Read by the city's car logic; nothing in the game sets it.
    bool flicker = false;
    std::vector<engine::Handle<ViewCarSemaphore>> carSemaphores;
    std::vector<engine::Handle<ViewPeopleSemaphore>> peopleSemaphores;

private:
    engine::Sequence StopInside(engine::Handle<engine::Walker> a_walker);
};
