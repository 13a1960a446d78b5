#pragma once
// Pulls the camera in towards its pivot (the camera node's parent) when geometry lies between
// them, and lets it out again when the view is clear.
//
// On creation: dollyDir = the camera's local position normalised (zero for a camera at the
// pivot), distance = its length. Each physics step: a line from the pivot's world position to
// the pivot's transform of dollyDir * maxDistance is cast against `layers`; on a hit distance =
// clamp(hit distance * dis_ray, minDistance, maxDistance), else maxDistance. Each frame: the
// camera's local position moves toward dollyDir * distance by the factor clamp01(frame delta *
// smooth). A camera node without a parent logs an error on creation and disables the
// component.
//
// Authored fields: minDistance (m, 1), maxDistance (m, 4), smooth (1/s, 10), dis_ray (factor,
// 1), layers (layer mask, the default ray-cast layers); dollyDirAdjusted is declared and unused.
// Main thread only.

#include <cstdint>

#include "engine/core/Vec3.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

class CameraCollision_1 : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnPhysicsStep() override;
    void OnUpdate() override;

    float minDistance = 1.0f;
    float maxDistance = 4.0f;
    float smooth = 10.0f;
    engine::Vec3 dollyDir;
    engine::Vec3 dollyDirAdjusted;
    float distance = 0.0f;
    float dis_ray = 1.0f;
    std::uint32_t layers = engine::k_defaultRaycastLayers;
};
