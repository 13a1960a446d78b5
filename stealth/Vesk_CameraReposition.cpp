/*
 * Copies one of two authored offset sets into the camera rig each frame, chosen by the player's
 * aiming flag. The player's controller comes from the game manager, not from the rig; the rig's
 * target only signals that a player may be ready to look up.
 */
#include "stealth/Vesk_CameraReposition.h"

#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "stealth/IStealthGameManager.h"
#include "stealth/Vesk_CameraRig.h"
#include "stealth/Vesk_Controller.h"

void Vesk_CameraReposition::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("Ydefault", &Vesk_CameraReposition::Ydefault);
    a_fields.Add("Xdefault", &Vesk_CameraReposition::Xdefault);
    a_fields.Add("Zdefault", &Vesk_CameraReposition::Zdefault);
    a_fields.Add("Yaim", &Vesk_CameraReposition::Yaim);
    a_fields.Add("Xaim", &Vesk_CameraReposition::Xaim);
    a_fields.Add("Zaim", &Vesk_CameraReposition::Zaim);
}

void Vesk_CameraReposition::OnCreate()
{
    if (engine::Node* manager = GetWorld().FindWithTag("GlobalManager"))
    {
        // Asks for the interface, so this class needs no knowledge of the concrete manager.
        Global_Script = manager->GetComponent<IStealthGameManager>();
    }
    Cam_script = GetComponent<Vesk_CameraRig>();
    if (Cam_script.IsValid() && Cam_script->target.IsValid())
    {
        TakeController();
        recall = false;
    }
    else
    {
        recall = true;
    }
}

void Vesk_CameraReposition::OnUpdate()
{
    Vesk_CameraRig* rig = Cam_script.Get();
    if (rig == nullptr)
    {
        return;
    }
    // The flag stays set after a late start, so the lookup repeats each frame while the rig has a
    // target.
    if (recall && rig->target.IsValid())
    {
        TakeController();
    }
    const Vesk_Controller* controller = CTRL_script.Get();
    if (controller == nullptr)
    {
        // Without a controller the rig keeps its last offsets.
        return;
    }
    const bool aim = controller->Aim;
    const float x = aim ? Xaim : Xdefault;
    const float y = aim ? Yaim : Ydefault;
    const float z = aim ? Zaim : Zdefault;
    rig->cameraSettings.camPositionOffsetRight = {x, y, z};
    // Mirrors only x: an X of 0.4 gives 0.4 on the right and -0.4 on the left.
    rig->cameraSettings.camPositionOffsetLeft = {-x, y, z};
}

void Vesk_CameraReposition::TakeController()
{
    const IStealthGameManager* manager = Global_Script.Get();
    engine::Node* player = manager != nullptr ? manager->LocalPlayer() : nullptr;
    CTRL_script = player != nullptr ? player->GetComponent<Vesk_Controller>() : nullptr;
}
