/*
 * Turns one tracked touch, or the held mouse, into the look axes that the follow camera polls. The
 * update picks and drops the camera finger and the registered provider only reads it, so the two
 * meet in cameraFingerID. That value is an index into the current touch list, not a lasting finger
 * id.
 */
#include "mission/input/LimitCameraRotation.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/input/FollowCameraInput.h"
#include "engine/input/Input.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "mission/input/MobileInputKeys.h"

namespace
{
constexpr const char* k_cameraTag = "CameraControl";
}  // namespace

void LimitCameraRotation::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("TouchSensitivity_x", &LimitCameraRotation::TouchSensitivity_x);
    a_fields.Add("TouchSensitivity_y", &LimitCameraRotation::TouchSensitivity_y);
}

void LimitCameraRotation::OnStart()
{
    // The lambda holds a raw pointer to this component, so OnDestroy has to clear the provider
    // under the same owner before the component goes.
    engine::FollowCameraInput::SetAxisProvider(
        GetWorld(), [this](const char* a_name) { return HandleAxisInputDelegate(a_name); }, this);
    m_pointer = engine::PointerEventData{};
    cameraFingerID = -1;
    for (const engine::Node* node : GetWorld().FindAllWithTag(k_cameraTag))
    {
        engine::Log::Info(node->Name());
    }
}

void LimitCameraRotation::OnDestroy()
{
    engine::FollowCameraInput::ClearAxisProvider(GetWorld(), this);
}

void LimitCameraRotation::OnUpdate()
{
    engine::Input* input = engine::Input::Of(GetWorld());
    if (input == nullptr || input->TouchCount() == 0)
    {
        return;
    }
    const int count = input->TouchCount();
    // Done before the search below, so a finger that ended this frame makes room for one that
    // began in the same frame.
    if (cameraFingerID > count - 1 ||
        (cameraFingerID >= 0 && input->GetTouch(cameraFingerID).phase == engine::ETouchPhase::Ended))
    {
        cameraFingerID = -1;
    }
    for (int i = 0; i < count; ++i)
    {
        if (input->GetTouch(i).phase == engine::ETouchPhase::Began && cameraFingerID < 0)
        {
            // The search starts again from touch 0 and not from touch i, so an older finger
            // resting on the area can be picked when a new one lands elsewhere.
            cameraFingerID = GetCameraTouch();
            engine::Log::Info(std::to_string(cameraFingerID));
        }
    }
}

int LimitCameraRotation::GetCameraTouch()
{
    engine::Input* input = engine::Input::Of(GetWorld());
    if (input == nullptr)
    {
        return -1;
    }
    for (int i = 0; i < input->TouchCount(); ++i)
    {
        m_pointer.position = input->GetTouch(i).position;
        engine::UISystem::RaycastAll(GetWorld(), m_pointer.position, m_hits);
        for (const engine::UIRaycastHit& hit : m_hits)
        {
            if (hit.node->CompareTag(k_cameraTag))
            {
                return i;
            }
        }
    }
    return -1;
}

float LimitCameraRotation::HandleAxisInputDelegate(const char* axisName)
{
    engine::Input* input = engine::Input::Of(GetWorld());
    const int touches = input != nullptr ? input->TouchCount() : 0;
    const MobileInputKeys* keys = MobileInputKeys::Instance(GetWorld());
    // Past this test, touches > 0 implies cameraFingerID >= 0, which the GetTouch call below
    // relies on.
    if ((cameraFingerID < 0 && touches > 0) || (keys != nullptr && keys->isOpen))
    {
        return 0.0f;
    }
    if (axisName == nullptr)
    {
        engine::Log::Error("Input <> not recognized.");
        return 0.0f;
    }
    const std::string name = axisName;
    const bool x = name == "Mouse X";
    if (!x && name != "Mouse Y")
    {
        engine::Log::Error("Input <" + name + "> not recognized.");
        return 0.0f;
    }
    if (touches > 0)
    {
        // The finger is dropped only in this component's own update, which the camera's poll
        // may precede: a lower finger lifting can leave the index past the list for a frame.
        if (cameraFingerID >= touches)
        {
            return 0.0f;
        }
        const engine::Vec2 delta = input->GetTouch(cameraFingerID).deltaPosition;
        const float sensitivity = x ? TouchSensitivity_x : TouchSensitivity_y;
        if (sensitivity == 0.0f)
        {
            return 0.0f;
        }
        // A 20 pixel drag at sensitivity 10 gives 2 axis units, so a larger sensitivity turns the
        // camera more slowly.
        return x ? delta.x / sensitivity : -delta.y / sensitivity;
    }
    return input != nullptr && input->GetMouseButton(0) ? input->GetAxis(name) : 0.0f;
}
