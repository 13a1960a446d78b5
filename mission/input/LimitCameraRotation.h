#pragma once
// The follow camera's look input on a phone: a finger that lands on the UI area tagged
// "CameraControl" steers the camera; fingers on buttons never do.
//
// Before the first frame: registers HandleAxisInputDelegate as the World's follow-camera axis
// provider (FollowCameraInput.h), sets cameraFingerID to -1 and writes the name of every object
// tagged "CameraControl" to the log (one info line each).
// Each frame with at least one touch: a camera finger whose index is past the touch list or
// whose touch ended is dropped (-1); then for each touch in order that began this frame while
// there is no camera finger, cameraFingerID becomes the camera-touch search's result (which
// may be -1), written to the log (info). The search ray-casts each touch position in index
// order against the UI and returns the first index whose hits include an element tagged
// "CameraControl" (any hit, not only the top one), or -1.
//
// HandleAxisInputDelegate(name):
//   0 while there are touches but no camera finger, or while the inventory is open
//   (MobileInputKeys isOpen);
//   a null name: error "Input <> not recognized.", 0;
//   "Mouse X": camera touch's delta x / TouchSensitivity_x; "Mouse Y": minus its delta y /
//   TouchSensitivity_y (0 when the camera finger's index is not in the touch list, or the
//   sensitivity is 0); other names: error "Input <name> not recognized.", 0;
//   without touches: the input axis of that name while mouse button 0 is held, else 0.
//
// Authored fields: TouchSensitivity_x, TouchSensitivity_y (pixels per axis unit, 10).
// Main thread only.

#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UISystem.h"

class LimitCameraRotation : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

    float HandleAxisInputDelegate(const char* axisName);
    // The camera-touch search.
    int GetCameraTouch();

    float TouchSensitivity_x = 10.0f;
    float TouchSensitivity_y = 10.0f;
    int cameraFingerID = -1;

private:
    engine::PointerEventData m_pointer;
    std::vector<engine::UIRaycastHit> m_hits;
};
