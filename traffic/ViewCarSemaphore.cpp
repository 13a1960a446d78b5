/*
 * Extends the base head with yellow and arrow lamps, driven through the inherited lens helpers,
 * and reports green and arrow changes to callback lists.
 */
#include "traffic/ViewCarSemaphore.h"

void ViewCarSemaphore::DescribeFields(engine::FieldList& a_fields)
{
    TLGraphicsControl::DescribeFields(a_fields);
    a_fields.Add("yellowG", &ViewCarSemaphore::yellowG);
    a_fields.Add("arrowG", &ViewCarSemaphore::arrowG);
    a_fields.Add("mshY", &ViewCarSemaphore::mshY);
    a_fields.Add("mshA", &ViewCarSemaphore::mshA);
}

void ViewCarSemaphore::OnCreate()
{
    TLGraphicsControl::OnCreate();
    Lens(yellowMat, mshY);
    Lens(arrowMat, mshA);
}

void ViewCarSemaphore::ChangeGreen(bool a_greenState)
{
    TLGraphicsControl::ChangeGreen(a_greenState);
    // Invoked after the lamp is switched, so listeners run with the new state in place. It is also
    // invoked when the lens is missing and nothing was lit.
    OnCarGreenChanged.Invoke(a_greenState);
}

void ViewCarSemaphore::ChangeYellow(bool a_yellowState)
{
    SwitchLamp(Lens(yellowMat, mshY), a_yellowState, yellowG);
}

void ViewCarSemaphore::ChangeArrow(bool a_arrowState)
{
    SwitchLamp(Lens(arrowMat, mshA), a_arrowState, arrowG);
    OnArrowChanged.Invoke(a_arrowState);
}

void ViewCarSemaphore::ChangeArrowEmission(bool a_state)
{
    SwitchEmission(Lens(arrowMat, mshA), a_state);
}
