#pragma once
// A contact of an event: a point and a yaw about world up (degrees). As a desired contact it is
// in world space; inside an event record it is an offset whose frame each field names.

#include "engine/core/Vec3.h"

namespace Orvo
{

struct EventContact
{
    engine::Vec3 Position;
    float RotationY = 0.0f;

    constexpr EventContact() = default;
    constexpr EventContact(engine::Vec3 a_position, float a_rotationY)
        : Position(a_position), RotationY(a_rotationY)
    {
    }
    constexpr bool operator==(const EventContact&) const = default;
};

}  // namespace Orvo
