#pragma once
// A car signal head: green, red, yellow and turn-arrow lamps (see TLGraphicsControl for lenses
// and glow). Switching the green or the arrow lamp notifies the listeners of OnCarGreenChanged /
// OnArrowChanged with the new state, every time (switching green on twice notifies twice); the
// flashing switches (ChangeGreenEmission, ChangeArrowEmission) and yellow notify nobody.
//
// Authored fields: those of TLGraphicsControl, and yellowG, arrowG (texture), mshY, mshA
// (Renderer reference). Main thread only.

#include "engine/core/CallbackList.h"
#include "traffic/TLGraphicsControl.h"

class ViewCarSemaphore : public TLGraphicsControl
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    // The creation step: green and red lenses, then yellow and arrow.
    void OnCreate() override;

    void ChangeGreen(bool a_greenState) override;
    void ChangeYellow(bool a_yellowState);
    void ChangeArrow(bool a_arrowState);
    void ChangeArrowEmission(bool a_state);

    std::shared_ptr<engine::Material> yellowMat;
    std::shared_ptr<engine::Material> arrowMat;

    std::shared_ptr<engine::Texture> yellowG;
    std::shared_ptr<engine::Texture> arrowG;
    engine::Handle<engine::Renderer> mshY;
    engine::Handle<engine::Renderer> mshA;

    engine::CallbackList<bool> OnCarGreenChanged;
    engine::CallbackList<bool> OnArrowChanged;
};
