#pragma once
// A pedestrian signal head: green and red lamps (see TLGraphicsControl). Switching the green
// lamp notifies the listeners of OnPeopleGreenChanged with the new state, every time; the
// flashing switch (ChangeGreenEmission) notifies nobody.
//
// Authored fields: those of TLGraphicsControl. Main thread only.

#include "engine/core/CallbackList.h"
#include "traffic/TLGraphicsControl.h"

class ViewPeopleSemaphore : public TLGraphicsControl
{
public:
    static void DescribeFields(engine::FieldList& a_fields) { TLGraphicsControl::DescribeFields(a_fields); }

    void ChangeGreen(bool a_greenState) override;

    engine::CallbackList<bool> OnPeopleGreenChanged;
};
