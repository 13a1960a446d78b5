#pragma once
// Switches the camera rig's shoulder offsets between a normal and an aiming set.
//
// On creation: the game manager (IStealthGameManager on the object tagged "GlobalManager") and
// the rig beside this component; when the rig already has a target, the player's
// Vesk_Controller is taken from the manager's LocalPlayer (recall false), else recall is set.
// Each frame: with recall and a rig target, the controller is taken again. With a controller,
// (X, Y, Z) is the aiming set while it aims, else the default set, and the rig's right offset
// becomes (X, Y, Z), its left (-X, Y, Z).
//
// Authored fields: Xdefault, Ydefault, Zdefault, Xaim, Yaim, Zaim (metres). Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

class IStealthGameManager;
class Vesk_CameraRig;
class Vesk_Controller;

class Vesk_CameraReposition : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnUpdate() override;

    float Ydefault = 0.0f;
    float Xdefault = 0.0f;
    float Zdefault = 0.0f;
    float Yaim = 0.0f;
    float Xaim = 0.0f;
    float Zaim = 0.0f;
    engine::Handle<IStealthGameManager> Global_Script;
    engine::Handle<Vesk_CameraRig> Cam_script;
    engine::Handle<Vesk_Controller> CTRL_script;
    bool recall = false;

private:
    void TakeController();
};
