/*
 * Runs the light cycle as a chain of sequences, each setting lamps, waiting and starting its
 * successor. The chain pauses at StartFlick: from there the base class's OnUpdate drives Flick,
 * then EndFlick, which starts the next sequence. SetFlow records in flickType which lamps those
 * two act on. Both programmes end in Red, whose ChangeSemaphoreState flips the programme and
 * enters SetFlow again.
 */
#include "traffic/OneWaySemaphoreSystem.h"

void OneWaySemaphoreSystem::DescribeFields(engine::FieldList& a_fields)
{
    SemaphoreSystem::DescribeFields(a_fields);
    a_fields.Add("curCarLights", &OneWaySemaphoreSystem::curCarLights);
    a_fields.Add("peopleSemaphoreState", &OneWaySemaphoreSystem::peopleSemaphoreState);
    a_fields.Add("firstWayCarLights", &OneWaySemaphoreSystem::firstWayCarLights);
}

void OneWaySemaphoreSystem::CreationStep()
{
    ForEach(firstWayCarLights, [](ViewCarSemaphore& a_light) { a_light.ChangeRed(true); });
    ForEach(allPeopleLights, [](ViewPeopleSemaphore& a_light) { a_light.ChangeRed(true); });
    // Being a copy, curCarLights can later be pointed at another road without altering
    // firstWayCarLights.
    curCarLights = firstWayCarLights;
}

void OneWaySemaphoreSystem::SetFlow()
{
    if (peopleSemaphoreState)
    {
        flickType = FlickType::PeopleGreen;
        StartSequence(PeopleLights());
    }
    else
    {
        flickType = FlickType::CarGreen;
        StartSequence(YellowOn());
    }
}

void OneWaySemaphoreSystem::ChangeSemaphoreState()
{
    peopleSemaphoreState = !peopleSemaphoreState;
    SetFlow();
}

// The countdown starts full, so the steady green lasts one more flickRate before the first toggle.
// The counter must restart at 0, or the count left by the previous flashing would end this one at
// once.
void OneWaySemaphoreSystem::StartFlick()
{
    greenFlicking = true;
    currentFlickCount = 0;
    currentFlickRate = flickRate;
}

void OneWaySemaphoreSystem::Flick()
{
    ToggleFlicker(
        [this](bool a_on)
        {
            if (flickType == FlickType::PeopleGreen)
            {
                ForEach(allPeopleLights,
                        [a_on](ViewPeopleSemaphore& a_light) { a_light.ChangeGreenEmission(a_on); });
            }
            else if (flickType == FlickType::CarGreen)
            {
                ForEach(curCarLights,
                        [a_on](ViewCarSemaphore& a_light) { a_light.ChangeGreenEmission(a_on); });
            }
        });
}

void OneWaySemaphoreSystem::EndFlick()
{
    // Cleared first because currentFlickCount stays at its limit: with the flag still set,
    // OnUpdate would call EndFlick again next frame and start a second chain.
    greenFlicking = false;
    if (flickType == FlickType::CarGreen)
    {
        ForEach(curCarLights,
                [](ViewCarSemaphore& a_light)
                {
                    a_light.ChangeGreen(false);
                    a_light.ChangeYellow(true);
                });
        StartSequence(YellowOff());
    }
    else if (flickType == FlickType::PeopleGreen)
    {
        ForEach(allPeopleLights,
                [](ViewPeopleSemaphore& a_light)
                {
                    a_light.ChangeGreen(false);
                    a_light.ChangeRed(true);
                });
        StartSequence(Red());
    }
}

// Red is not touched here, so it stays lit beside yellow until Green switches both off.
engine::Sequence OneWaySemaphoreSystem::YellowOn()
{
    ForEach(curCarLights, [](ViewCarSemaphore& a_light) { a_light.ChangeYellow(true); });
    co_await engine::WaitSeconds(yellowTime);
    StartSequence(Green());
}

engine::Sequence OneWaySemaphoreSystem::Green()
{
    ForEach(curCarLights,
            [](ViewCarSemaphore& a_light)
            {
                a_light.ChangeRed(false);
                a_light.ChangeYellow(false);
                a_light.ChangeGreen(true);
            });
    co_await engine::WaitSeconds(greenTime);
    StartFlick();
}

engine::Sequence OneWaySemaphoreSystem::YellowOff()
{
    ForEach(curCarLights, [](ViewCarSemaphore& a_light) { a_light.ChangeYellow(true); });
    co_await engine::WaitSeconds(yellowTime);
    ForEach(curCarLights, [](ViewCarSemaphore& a_light) { a_light.ChangeYellow(false); });
    StartSequence(Red());
}

// This also follows the pedestrian phase, when the cars are already red. With redTime 2, both
// groups then stay red for 2 seconds before the cars get yellow.
engine::Sequence OneWaySemaphoreSystem::Red()
{
    ForEach(curCarLights, [](ViewCarSemaphore& a_light) { a_light.ChangeRed(true); });
    co_await engine::WaitSeconds(redTime);
    ChangeSemaphoreState();
}

// Car lamps need no change, because this phase is normally entered from Red, which has just held
// them red.
engine::Sequence OneWaySemaphoreSystem::PeopleLights()
{
    ForEach(allPeopleLights,
            [](ViewPeopleSemaphore& a_light)
            {
                a_light.ChangeRed(false);
                a_light.ChangeGreen(true);
            });
    co_await engine::WaitSeconds(peopleTime);
    StartFlick();
}
