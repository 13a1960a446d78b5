#pragma once
// A perspective camera as data: field of view, clip planes, and the projection between the
// world and the screen (Display.h: pixels, origin bottom-left, y up). The camera looks along
// its node's forward axis (+z), with the node's up axis up; the whole screen is its viewport.
//
// Main camera: the first enabled camera on a node tagged "MainCamera", in the order the cameras
// were enabled; none when there is none. Cameras register themselves while enabled, so the
// lookup walks only the enabled cameras of that World.
//
// Projection:
//   WorldToScreenPoint(p)  x, y: pixels; z: the depth of p along the camera's forward axis, in
//                          metres from the camera. A point behind the camera has a negative
//                          depth and is projected through the camera's centre (mirrored), as
//                          screen projections conventionally do; a point in the camera's
//                          plane (depth 0) is projected as if at a depth of 1e-6 m in front.
//   ScreenToWorldPoint(s)  the inverse, s.z being the depth.
//   ScreenPointToRay(s)    from the near plane through the screen point (s.z ignored); the
//                          direction is unit length.
//
// Authored fields: m_fieldOfView (vertical, degrees, 60, kept within (0, 179]), m_nearClipPlane
// (0.3 m), m_farClipPlane (1000 m). Main thread only.

#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

namespace engine
{

struct Ray
{
    Vec3 origin;
    Vec3 direction;  // unit length
    Vec3 GetPoint(float a_distance) const { return origin + direction * a_distance; }
};

class Camera : public Component
{
public:
    static void DescribeFields(FieldList& a_fields);

    static Camera* Main(const World& a_world);

    // Pixels (the World's screen, Display.h).
    Vec2 PixelSize() const;
    float Aspect() const;

    Vec3 WorldToScreenPoint(const Vec3& a_world) const;
    Vec3 ScreenToWorldPoint(const Vec3& a_screen) const;
    Ray ScreenPointToRay(const Vec3& a_screen) const;

    void OnEnable() override;
    void OnDisable() override;

    float m_fieldOfView = 60.0f;
    float m_nearClipPlane = 0.3f;
    float m_farClipPlane = 1000.0f;

private:
    // tan(fov / 2) of the field of view, kept within its range.
    float HalfHeightAtUnitDepth() const;
};

}  // namespace engine
