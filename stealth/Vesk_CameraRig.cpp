/*
 * Drives an over-the-shoulder camera through a chain of nested nodes, where follow, look, shoulder
 * offset and shake each move a different node and so do not overwrite one another. The frame pass
 * settles shake and wall distance first, judges mesh visibility and zoom from that, and reads look
 * input last, so a turn of the pivot reaches the wall probe on the next frame. Following the
 * target waits until after the animation pass. The steps share the node handles found at creation,
 * the current shoulder, the shake timer and the summed look angles.
 */
#include "stealth/Vesk_CameraRig.h"

#include <cmath>

#include "engine/core/Mathf.h"
#include "engine/core/Quat.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "mission/input/LimitCameraRotation.h"
#include "stealth/IStealthGameManager.h"
#include "stealth/Vesk_Controller.h"

namespace
{
constexpr float k_headHeight = 1.0f;  // metres up the target's axis that the camera must keep clear of
}  // namespace

void CameraSettings::DescribeFields(engine::RecordFields<CameraSettings>& a_fields)
{
    a_fields.Add("camPositionOffsetLeft", &CameraSettings::camPositionOffsetLeft);
    a_fields.Add("camPositionOffsetRight", &CameraSettings::camPositionOffsetRight);
    a_fields.Add("UICamera", &CameraSettings::UICamera);
    a_fields.Add("mouseXSensitivity", &CameraSettings::mouseXSensitivity);
    a_fields.Add("mouseYSensitivity", &CameraSettings::mouseYSensitivity);
    a_fields.Add("minAngle", &CameraSettings::minAngle);
    a_fields.Add("maxAngle", &CameraSettings::maxAngle);
    a_fields.Add("rotationSpeed", &CameraSettings::rotationSpeed);
    a_fields.Add("maxCheckDist", &CameraSettings::maxCheckDist);
    a_fields.Add("fieldOfView", &CameraSettings::fieldOfView);
    a_fields.Add("zoomFieldOfView", &CameraSettings::zoomFieldOfView);
    a_fields.Add("zoomSpeed", &CameraSettings::zoomSpeed);
    a_fields.Add("hideMeshWhenDistance", &CameraSettings::hideMeshWhenDistance);
}

void InputSettings::DescribeFields(engine::RecordFields<InputSettings>& a_fields)
{
    a_fields.Add("verticalAxis", &InputSettings::verticalAxis);
    a_fields.Add("horizontalAxis", &InputSettings::horizontalAxis);
    a_fields.Add("switchShoulderButton", &InputSettings::switchShoulderButton);
}

void MovementSettings::DescribeFields(engine::RecordFields<MovementSettings>& a_fields)
{
    a_fields.Add("movementLerpSpeed", &MovementSettings::movementLerpSpeed);
}

// The handles that OnCreate looks up in the scene are left out here, while newX and newY are
// listed alongside the tuning values.
void Vesk_CameraRig::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("target", &Vesk_CameraRig::target);
    a_fields.Add("autoTargetPlayer", &Vesk_CameraRig::autoTargetPlayer);
    a_fields.Add("wallLayers", &Vesk_CameraRig::wallLayers);
    a_fields.Add("ShakeTimer", &Vesk_CameraRig::ShakeTimer);
    a_fields.Add("ShakeAmount", &Vesk_CameraRig::ShakeAmount);
    a_fields.Add("MoveSpeed", &Vesk_CameraRig::MoveSpeed);
    a_fields.Add("shoulder", &Vesk_CameraRig::shoulder);
    a_fields.Add("cameraSettings", &Vesk_CameraRig::cameraSettings);
    a_fields.Add("input", &Vesk_CameraRig::input);
    a_fields.Add("movement", &Vesk_CameraRig::movement);
    a_fields.Add("newX", &Vesk_CameraRig::newX);
    a_fields.Add("newY", &Vesk_CameraRig::newY);
}

void Vesk_CameraRig::OnCreate()
{
    mainCamera = engine::Camera::Main(GetWorld());
    // Child order matters: the pivot must be the first child here, and OnUpdate walks first
    // children again to reach the position and shake nodes.
    pivot = GetNode().Child(0);
    if (engine::Node* manager = GetWorld().FindWithTag("GlobalManager"))
    {
        Global_Script = manager->GetComponent<IStealthGameManager>();
    }
    cameraRotation = GetWorld().FindFirst<LimitCameraRotation>();
    RegisterOperation("SwitchShoulders", [this]() { SwitchShoulders(); });
}

// Flips the side and moves nothing itself; CheckWall picks the new offset on its next run and
// eases the camera across.
void Vesk_CameraRig::SwitchShoulders()
{
    shoulder = shoulder == Shoulder::Right ? Shoulder::Left : Shoulder::Right;
}

// A new shake replaces the running one instead of adding to it. A duration of 0 still shakes for
// one frame, because the timer is tested with >= 0 before it is reduced.
void Vesk_CameraRig::ShakeCamera(float ShakePwr, float ShakeDur)
{
    ShakeTimer = ShakeDur;
    ShakeAmount = ShakePwr;
}

void Vesk_CameraRig::OnUpdate()
{
    engine::Node* followed = target.Get();
    engine::Node* pivotNode = pivot.Get();
    engine::Node* position = pivotNode != nullptr ? pivotNode->Child(0) : nullptr;
    engine::Node* shake = position != nullptr ? position->Child(0) : nullptr;
    // This check covers the helpers too: HideMeshes dereferences target, and CheckWall and Look
    // dereference pivot, without testing them again.
    if (followed == nullptr || shake == nullptr)
    {
        return;
    }
    const float dt = GetTime().DeltaTime();
    // A target without a Vesk_Controller is still followed and kept clear of walls, but it gets
    // neither aim zoom nor look input.
    const Vesk_Controller* player = followed->GetComponent<Vesk_Controller>();

    Shake(*shake, dt);
    CheckWall(*position, dt);
    HideMeshes(*shake);
    Zoom(player != nullptr && player->Aim, dt);
    if (engine::Input* keys = engine::Input::Of(GetWorld());
        keys != nullptr && keys->GetButtonDown(input.switchShoulderButton))
    {
        SwitchShoulders();
    }
    const IStealthGameManager* manager = Global_Script.Get();
    if (player != nullptr && player->GetInput && (manager == nullptr || !manager->IsWeaponWheelOpen()))
    {
        Look(dt);
    }
}

void Vesk_CameraRig::Shake(engine::Node& a_shakeNode, float a_dt)
{
    if (ShakeTimer >= 0.0f)
    {
        const engine::Vec2 disc = engine::Random::Global().InsideUnitCircle();
        // The offsets add up from frame to frame, so the node wanders during a shake and the other
        // branch has to bring it home afterwards.
        a_shakeNode.Translate({disc.x * ShakeAmount, disc.y * ShakeAmount, 0.0f});
        ShakeTimer -= a_dt;
    }
    else
    {
        // MoveSpeed is a share per frame, not per second: at 0.2 an offset of 1 shrinks to 0.8,
        // 0.64, then 0.512.
        a_shakeNode.SetLocalPosition(
            engine::Lerp(a_shakeNode.LocalPosition(), engine::Vec3::Zero(), MoveSpeed));
    }
}

void Vesk_CameraRig::CheckWall(engine::Node& a_position, float a_dt) const
{
    // The z part alone sets the sweep length, and fabs lets the offset lie behind the pivot: z =
    // -2 gives a sweep of 2 m.
    const engine::Vec3 offset = shoulder == Shoulder::Right ? cameraSettings.camPositionOffsetRight
                                                            : cameraSettings.camPositionOffsetLeft;
    const engine::Vec3 origin = pivot->Position();
    // A position node at the pivot has no direction: the cast finds nothing and it eases out.
    const engine::Vec3 direction = (a_position.Position() - origin).Normalized();
    engine::PhysicsWorld* physics = engine::PhysicsWorld::Of(GetWorld());
    engine::RaycastHit hit;
    if (physics != nullptr && physics->SphereCast(origin, cameraSettings.maxCheckDist, direction, hit,
                                                  std::fabs(offset.z), wallLayers))
    {
        // The node is placed without easing, since a gradual move would leave the camera inside
        // the wall for some frames.
        a_position.SetPosition(origin + direction * hit.distance);
    }
    else
    {
        a_position.SetLocalPosition(
            engine::Lerp(a_position.LocalPosition(), offset, a_dt * movement.movementLerpSpeed));
    }
}

void Vesk_CameraRig::HideMeshes(const engine::Node& a_shakeNode) const
{
    const engine::Node& followed = *target;
    const engine::Vec3 head = followed.Position() + followed.Up() * k_headHeight;
    // Measuring from the shake node includes both the wall pull-in and the shake, which is why
    // this runs after those two steps.
    const bool show = engine::Distance(a_shakeNode.Position(), head) > cameraSettings.hideMeshWhenDistance;
    for (engine::SkinnedMeshRenderer* mesh :
         followed.GetComponentsInChildren<engine::SkinnedMeshRenderer>(true))
    {
        mesh->SetEnabled(show);
    }
}

void Vesk_CameraRig::Zoom(bool a_aiming, float a_dt) const
{
    engine::Camera* camera = mainCamera.Get();
    if (camera == nullptr)
    {
        return;
    }
    const float to = a_aiming ? cameraSettings.zoomFieldOfView : cameraSettings.fieldOfView;
    // Easing starts from the current value: from 70 toward 37 with dt 0.02 and zoomSpeed 3, the
    // factor is 0.06 and the result 68.02.
    camera->m_fieldOfView = engine::Lerp(camera->m_fieldOfView, to, a_dt * cameraSettings.zoomSpeed);
    if (engine::Camera* ui = cameraSettings.UICamera.Get())
    {
        // The UI camera copies the eased value, not the goal, so both views agree during the zoom.
        ui->m_fieldOfView = camera->m_fieldOfView;
    }
}

void Vesk_CameraRig::Look(float a_dt)
{
    newX += cameraSettings.mouseXSensitivity * LookAxis("Mouse X");
    newY += cameraSettings.mouseYSensitivity * LookAxis("Mouse Y");
    // The target uses the sums before the clamp: one frame may aim past the pitch limit.
    const engine::Quat aim = engine::Quat::Euler(newY, newX, 0.0f);
    // fmod keeps the sign of its input, hence the extra turn below: 730 becomes 10, and -10 stays
    // -10 until 360 makes it 350.
    newX = std::fmod(newX, 360.0f);
    if (newX < 0.0f)
    {
        newX += 360.0f;
    }
    // With maxAngle 70, a sum of 73 aims at 73 this frame but is stored as 70, so overshoot does
    // not pile up and delay the way back.
    newY = engine::Clamp(newY, cameraSettings.minAngle, cameraSettings.maxAngle);
    pivot->SetLocalRotation(engine::Slerp(pivot->LocalRotation(), aim, a_dt * cameraSettings.rotationSpeed));
}

float Vesk_CameraRig::LookAxis(const char* a_axis) const
{
    // When present, this component replaces the raw axes entirely; with neither source the axis
    // reads 0 and the angles hold.
    if (LimitCameraRotation* rotation = cameraRotation.Get())
    {
        return rotation->HandleAxisInputDelegate(a_axis);
    }
    engine::Input* keys = engine::Input::Of(GetWorld());
    return keys != nullptr ? keys->GetAxis(a_axis) : 0.0f;
}

void Vesk_CameraRig::OnAfterAnimation()
{
    if (!target.IsValid())
    {
        if (autoTargetPlayer)
        {
            target = GetWorld().FindWithTag("Player");
        }
        // A target found just now is followed from the next pass on.
        return;
    }
    // Only the position is copied, so the body's turning does not swing the camera.
    GetNode().SetPosition(target->Position());
}
