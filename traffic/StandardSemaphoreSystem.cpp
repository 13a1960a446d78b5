/*
 * Extends the one-road cycle to two sets of car lights with arrow phases. semState selects the
 * phase: 1 and 2 are car green, 3 and 4 arrow, 5 pedestrians. SetFlow advances it and picks the
 * lights, the inherited sequences or Arrow run the phase, and Red leads through
 * ChangeSemaphoreState back to SetFlow.
 */
#include "traffic/StandardSemaphoreSystem.h"

void StandardSemaphoreSystem::DescribeFields(engine::FieldList& a_fields)
{
    OneWaySemaphoreSystem::DescribeFields(a_fields);
    a_fields.Add("semState", &StandardSemaphoreSystem::semState);
    a_fields.Add("cachedWay", &StandardSemaphoreSystem::cachedWay);
    a_fields.Add("secondWayCarLights", &StandardSemaphoreSystem::secondWayCarLights);
    a_fields.Add("arrowTime", &StandardSemaphoreSystem::arrowTime);
    a_fields.Add("blockFirstWay", &StandardSemaphoreSystem::blockFirstWay);
}

void StandardSemaphoreSystem::CreationStep()
{
    OneWaySemaphoreSystem::CreationStep();
    ForEach(secondWayCarLights, [](ViewCarSemaphore& a_light) { a_light.ChangeRed(true); });
    // Keeps the starting value of blockFirstWay, which ChangeSemaphoreState flips during the cycle
    // and restores from here when a new one begins.
    cachedWay = blockFirstWay;
}

void StandardSemaphoreSystem::SetFlow()
{
    semState = (semState + 1) % 6;
    // Chosen before a sequence starts, because YellowOn, Arrow, Flick and EndFlick reach the car
    // lamps only through curCarLights.
    curCarLights = SelectedWay();
    if (semState <= 2)
    {
        flickType = FlickType::CarGreen;
        StartSequence(YellowOn());
    }
    else if (semState <= 4)
    {
        flickType = FlickType::Arrow;
        StartSequence(Arrow());
    }
    else
    {
        flickType = FlickType::PeopleGreen;
        StartSequence(PeopleLights());
    }
}

void StandardSemaphoreSystem::ChangeSemaphoreState()
{
    // semState is 0 only after a pedestrian phase: the cycle starts again with road A.
    if (semState >= 1)
    {
        // Starting from false at semState 1, the flag reads true, false, true, false in states 2
        // to 5, so consecutive phases alternate.
        blockFirstWay = !blockFirstWay;
    }
    else
    {
        blockFirstWay = cachedWay;
    }
    SetFlow();
}

void StandardSemaphoreSystem::Flick()
{
    ToggleFlicker(
        [this](bool a_on)
        {
            switch (flickType)
            {
                case FlickType::CarGreen:
                    ForEach(curCarLights,
                            [a_on](ViewCarSemaphore& a_light) { a_light.ChangeGreenEmission(a_on); });
                    break;
                case FlickType::Arrow:
                    ForEach(curCarLights,
                            [a_on](ViewCarSemaphore& a_light) { a_light.ChangeArrowEmission(a_on); });
                    break;
                case FlickType::PeopleGreen:
                    ForEach(allPeopleLights,
                            [a_on](ViewPeopleSemaphore& a_light) { a_light.ChangeGreenEmission(a_on); });
                    break;
            }
        });
}

void StandardSemaphoreSystem::EndFlick()
{
    switch (flickType)
    {
        case FlickType::CarGreen:
            OneWaySemaphoreSystem::EndFlick();
            break;
        case FlickType::PeopleGreen:
            EndPeopleFlick();
            break;
        case FlickType::Arrow:
            // An arrow phase has no yellow: it goes straight from flashing to Red.
            greenFlicking = false;
            ForEach(curCarLights, [](ViewCarSemaphore& a_light) { a_light.ChangeArrow(false); });
            StartSequence(Red());
            break;
    }
}

void StandardSemaphoreSystem::EndPeopleFlick()
{
    greenFlicking = false;
    ForEach(allPeopleLights,
            [](ViewPeopleSemaphore& a_light)
            {
                a_light.ChangeGreen(false);
                a_light.ChangeRed(true);
            });
    // Must be 0 before Red ends and ChangeSemaphoreState reads it. Left at 5, the next SetFlow
    // would give (5 + 1) % 6 = 0, an extra car phase, instead of 1.
    semState = 0;
    StartSequence(Red());
}

engine::Sequence StandardSemaphoreSystem::Arrow()
{
    ForEach(curCarLights, [](ViewCarSemaphore& a_light) { a_light.ChangeArrow(true); });
    co_await engine::WaitSeconds(arrowTime);
    StartFlick();
}
