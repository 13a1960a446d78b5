/*
 * Runs a phase in steps: SetFlow picks the road or the pedestrians and starts the matching
 * sequence, Green holds the steady light and then starts the flashing, Flick toggles the lamps,
 * and EndFlick moves on. flickType, set in SetFlow, tells Flick and EndFlick which lamps the phase
 * concerns.
 */
#include "traffic/TogetherArrowSemaphoreSystem.h"

void TogetherArrowSemaphoreSystem::SetFlow()
{
    // Starting from 0, three calls give 1, 2 and 3: the first two run a car phase, the third the
    // pedestrian phase.
    semState = (semState + 1) % 4;
    curCarLights = SelectedWay();
    if (semState <= 2)
    {
        flickType = FlickType::CarGreen;
        StartSequence(YellowOn());
    }
    else
    {
        flickType = FlickType::PeopleGreen;
        StartSequence(PeopleLights());
    }
}

void TogetherArrowSemaphoreSystem::Flick()
{
    ToggleFlicker(
        [this](bool a_on)
        {
            if (flickType == FlickType::CarGreen)
            {
                ForEach(curCarLights,
                        [a_on](ViewCarSemaphore& a_light)
                        {
                            // Emission switches keep the flashing silent; ChangeGreen and
                            // ChangeArrow would notify the listeners at each toggle.
                            a_light.ChangeGreenEmission(a_on);
                            a_light.ChangeArrowEmission(a_on);
                        });
            }
            else if (flickType == FlickType::PeopleGreen)
            {
                ForEach(allPeopleLights,
                        [a_on](ViewPeopleSemaphore& a_light) { a_light.ChangeGreenEmission(a_on); });
            }
        });
}

void TogetherArrowSemaphoreSystem::EndFlick()
{
    if (flickType == FlickType::CarGreen)
    {
        greenFlicking = false;
        ForEach(curCarLights,
                [](ViewCarSemaphore& a_light)
                {
                    // Full switches, unlike those in Flick, so listeners learn here that green and
                    // arrow have ended, whichever half of a flash was showing.
                    a_light.ChangeGreen(false);
                    a_light.ChangeArrow(false);
                    a_light.ChangeYellow(true);
                });
        StartSequence(YellowOff());
    }
    else if (flickType == FlickType::PeopleGreen)
    {
        EndPeopleFlick();
    }
}

engine::Sequence TogetherArrowSemaphoreSystem::Green()
{
    ForEach(curCarLights,
            [](ViewCarSemaphore& a_light)
            {
                a_light.ChangeRed(false);
                a_light.ChangeYellow(false);
                a_light.ChangeGreen(true);
                a_light.ChangeArrow(true);
            });
    // Flashing starts only after greenTime has passed, so its duration comes on top of greenTime.
    co_await engine::WaitSeconds(greenTime);
    StartFlick();
}
