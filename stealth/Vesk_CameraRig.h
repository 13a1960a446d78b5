#pragma once
// The player's over-the-shoulder third-person camera.
//
// Node chain: this node (moved to the target) -> pivot (its first child, turned by look input)
// -> position node (the pivot's first child, at the shoulder offset in the pivot's space) ->
// shake node (the position node's first child) -> the main camera.
//
// On creation: mainCamera = the main camera, pivot = the first child, Global_Script = the
// IStealthGameManager on the object tagged "GlobalManager", cameraRotation = the scene's
// LimitCameraRotation.
// Each frame, with a target (OnUpdate), in order:
//   1. shake: while ShakeTimer >= 0 the shake node moves in world space by a random point of
//      the unit disc times ShakeAmount on x and y, and the timer runs down by the frame delta;
//      otherwise its local position moves toward zero by clamp01(MoveSpeed);
//   2. wall check: a sphere of maxCheckDist swept from the pivot toward the position node over
//      |z| of the current shoulder's offset, against wallLayers. A hit puts the position node at
//      pivot + hit distance x the unit direction at once; no hit eases its local position back
//      to the offset by clamp01(dt x movementLerpSpeed);
//   3. the target's skinned meshes are shown exactly while the shake node is farther than
//      hideMeshWhenDistance from the point 1 m up the target's up axis;
//   4. zoom: the main camera's field of view (and UICamera's) goes toward zoomFieldOfView while
//      the target's Vesk_Controller aims, else toward fieldOfView, by factor dt x zoomSpeed;
//   5. the switchShoulderButton going down toggles the shoulder;
//   6. look, while the player takes input and the weapon wheel is not open: newX/newY gain the
//      sensitivities times the "Mouse X"/"Mouse Y" values of cameraRotation (without one, the
//      input axes); the pivot's local rotation slerps by dt x rotationSpeed toward Euler(newY,
//      newX, 0) of these sums, then newX is wrapped into [0, 360) and newY clamped to
//      [minAngle, maxAngle] for the next frame (so one frame may aim past the clamp).
// After the animation pass: without a target and with autoTargetPlayer, the object tagged
// "Player" becomes the target; with one, this node is put at the target's position.
//
// Units: metres, degrees, seconds. Main thread only.

#include <cstdint>
#include <string>

#include "engine/core/Vec3.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{
class Camera;
class Node;
}  // namespace engine
class IStealthGameManager;
class LimitCameraRotation;

enum class Shoulder : std::int32_t
{
    Right = 0,
    Left = 1,
};

template <>
struct engine::EnumNames<Shoulder>
{
    static constexpr std::string_view k_typeName = "Shoulder";
    static constexpr std::pair<std::string_view, Shoulder> k_values[] = {{"Right", Shoulder::Right},
                                                                         {"Left", Shoulder::Left}};
};

struct CameraSettings
{
    static void DescribeFields(engine::RecordFields<CameraSettings>& a_fields);

    engine::Vec3 camPositionOffsetLeft;
    engine::Vec3 camPositionOffsetRight;
    engine::Handle<engine::Camera> UICamera;
    float mouseXSensitivity = 5.0f;
    float mouseYSensitivity = 5.0f;
    float minAngle = -30.0f;
    float maxAngle = 70.0f;
    float rotationSpeed = 5.0f;
    float maxCheckDist = 0.1f;  // radius of the wall probe
    float fieldOfView = 70.0f;
    float zoomFieldOfView = 37.0f;
    float zoomSpeed = 3.0f;
    float hideMeshWhenDistance = 0.5f;
};

struct InputSettings
{
    static void DescribeFields(engine::RecordFields<InputSettings>& a_fields);

    // Declared for authoring; the look axes are always "Mouse X" and "Mouse Y".
    std::string verticalAxis = "Mouse X";
    std::string horizontalAxis = "Mouse Y";
    std::string switchShoulderButton = "Fire4";
};

struct MovementSettings
{
    static void DescribeFields(engine::RecordFields<MovementSettings>& a_fields);

    float movementLerpSpeed = 5.0f;
};

class Vesk_CameraRig : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnUpdate() override;
    void OnAfterAnimation() override;

    void SwitchShoulders();
    void ShakeCamera(float ShakePwr, float ShakeDur);

    engine::Handle<engine::Node> target;
    bool autoTargetPlayer = false;
    std::uint32_t wallLayers = engine::k_defaultRaycastLayers;
    float ShakeTimer = 0.0f;
    float ShakeAmount = 0.0f;
    float MoveSpeed = 0.2f;
    engine::Handle<IStealthGameManager> Global_Script;
    Shoulder shoulder = Shoulder::Right;
    engine::Handle<LimitCameraRotation> cameraRotation;
    CameraSettings cameraSettings;
    InputSettings input;
    MovementSettings movement;
    float newX = 0.0f;
    float newY = 0.0f;
    engine::Handle<engine::Camera> mainCamera;
    engine::Handle<engine::Node> pivot;

private:
    void Shake(engine::Node& a_shakeNode, float a_dt);
    void CheckWall(engine::Node& a_position, float a_dt) const;
    void HideMeshes(const engine::Node& a_shakeNode) const;
    void Zoom(bool a_aiming, float a_dt) const;
    void Look(float a_dt);
    float LookAxis(const char* a_axis) const;
};
