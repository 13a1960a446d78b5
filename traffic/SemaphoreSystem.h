#pragma once
// The base of the traffic-light controllers: a component at a street crossing that runs the
// crossing's light programme for ever (OneWaySemaphoreSystem, StandardSemaphoreSystem,
// TogetherArrowSemaphoreSystem). It holds the programme's timings and the flashing state, runs
// the flashing clock each frame, and marks the city's cars and bicycles as inside the junction
// while they are in its trigger volume.
//
// Lifecycle: the derived creation step switches every lamp to red; before the first frame
// SetFlow() starts the first phase. Phases are timed sequences that each start the next one at
// their end, so exactly one runs at a time; the flashing runs on frame time (OnUpdate):
// while greenFlicking, with currentFlickCount < maxFlickCount the countdown currentFlickRate
// loses the frame delta and Flick() runs once it is below 0 (at most one toggle per frame, the
// overshoot is dropped); once maxFlickCount off-switches are done the next frame calls
// EndFlick(). A flashing lasts about 2 * maxFlickCount * flickRate seconds.
//
// Junction trigger: while a collider tagged "Car" (or "Bcycle") stays in the volume, the
// engine::CarDriver (engine::BicycleController) on its node or a parent gets its inside-
// junction flag set; when it leaves, the flag is cleared.
//
// Authored fields (all scene data; zero / false / empty in code): flickType, currentFlickCount,
// currentFlickRate (s), greenFlicking, currentFlickerState, allPeopleLights, greenTime,
// yellowTime, redTime, peopleTime (s), flickRate (s), maxFlickCount. Timings are seconds of
// game time. Missing signal references are skipped silently. Main thread only.

#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Sequence.h"
#include "traffic/FlickType.h"
#include "traffic/ViewCarSemaphore.h"
#include "traffic/ViewPeopleSemaphore.h"

namespace engine
{
class Collider;
class Node;
}  // namespace engine

class SemaphoreSystem : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnStart() override;
    void OnUpdate() override;
    void OnTriggerStay(engine::Collider& a_other) override;
    void OnTriggerExit(engine::Collider& a_other) override;

    // The junction flag of the car driver or bicycle controller on a_node or a parent, by the
    // node's tag ("Car", "Bcycle"); other nodes are ignored.
    static void SetInsideJunction(const engine::Node& a_node, bool a_inside);

    FlickType flickType = FlickType::CarGreen;
    int currentFlickCount = 0;
    float currentFlickRate = 0.0f;
    bool greenFlicking = false;
    bool currentFlickerState = false;
    std::vector<engine::Handle<ViewPeopleSemaphore>> allPeopleLights;
    float greenTime = 0.0f;
    float yellowTime = 0.0f;
    float redTime = 0.0f;
    float peopleTime = 0.0f;
    float flickRate = 0.0f;
    int maxFlickCount = 0;

protected:
    virtual void SetFlow() = 0;
    virtual void ChangeSemaphoreState() = 0;
    virtual void StartFlick() = 0;
    virtual void Flick() = 0;
    virtual void EndFlick() = 0;
    // Timed sequences.
    virtual engine::Sequence YellowOn() = 0;
    virtual engine::Sequence Green() = 0;
    virtual engine::Sequence YellowOff() = 0;
    virtual engine::Sequence Red() = 0;
    virtual engine::Sequence PeopleLights() = 0;

    // One flashing toggle: resets the countdown, flips currentFlickerState and switches the
    // flashing lamps through a_glow: off (counting an off-switch) when the toggle was on, on
    // when it was off.
    template <class F>
    void ToggleFlicker(F&& a_glow)
    {
        currentFlickRate = flickRate;
        const bool wasOn = currentFlickerState;
        currentFlickerState = !currentFlickerState;
        if (wasOn)
        {
            a_glow(false);
            ++currentFlickCount;
        }
        else
        {
            a_glow(true);
        }
    }

    // Calls a_operation on every live signal of a_lights, in index order.
    template <class T, class F>
    static void ForEach(const std::vector<engine::Handle<T>>& a_lights, F&& a_operation)
    {
        for (const engine::Handle<T>& light : a_lights)
        {
            if (T* view = light.Get())
            {
                a_operation(*view);
            }
        }
    }
};
