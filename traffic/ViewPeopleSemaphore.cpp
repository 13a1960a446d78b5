/*
 * Switches the green lamp first, then notifies the listeners.
 */
#include "traffic/ViewPeopleSemaphore.h"

void ViewPeopleSemaphore::ChangeGreen(bool a_greenState)
{
    TLGraphicsControl::ChangeGreen(a_greenState);
    OnPeopleGreenChanged.Invoke(a_greenState);
}
