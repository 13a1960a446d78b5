#pragma once
// One sample of an event record's warping table (taken every 1/60 s from the record's first pose):
// where the root will be at the next contact, seen from the character at this sample, and how
// long warping may still act before that contact.

#include "engine/core/Mathf.h"
#include "engine/core/Vec3.h"

namespace Orvo
{

struct EventFrameData
{
    engine::Vec3 relativeContactRoot;      // character-local at this sample
    float relativeContactRootRotY = 0.0f;  // degrees, relative to the facing at this sample
    float RemainingWarpTime = 0.0f;        // seconds of positional warping left before the contact
    float RemainingRotWarpTime = 0.0f;     // the same for rotation
    float Time = 0.0f;                     // seconds into the record
    bool WarpPosThisFrame = false;
    bool WarpRotThisFrame = false;

    EventFrameData() = default;
    // Between two samples: positions and times linearly, the yaw along the shorter arc (both with
    // a_lerp clamped to [0, 1]); the flags come from a_start below 0.5 and from a_end otherwise.
    EventFrameData(const EventFrameData& a_start, const EventFrameData& a_end, float a_lerp)
    {
        const float t = engine::Clamp01(a_lerp);
        relativeContactRoot =
            engine::LerpUnclamped(a_start.relativeContactRoot, a_end.relativeContactRoot, t);
        relativeContactRootRotY =
            a_start.relativeContactRootRotY +
            engine::DeltaAngle(a_start.relativeContactRootRotY, a_end.relativeContactRootRotY) * t;
        Time = engine::LerpUnclamped(a_start.Time, a_end.Time, t);
        RemainingWarpTime = engine::LerpUnclamped(a_start.RemainingWarpTime, a_end.RemainingWarpTime, t);
        RemainingRotWarpTime =
            engine::LerpUnclamped(a_start.RemainingRotWarpTime, a_end.RemainingRotWarpTime, t);
        const EventFrameData& flags = a_lerp < 0.5f ? a_start : a_end;
        WarpPosThisFrame = flags.WarpPosThisFrame;
        WarpRotThisFrame = flags.WarpRotThisFrame;
    }
    EventFrameData(const EventFrameData&) = default;
    EventFrameData& operator=(const EventFrameData&) = default;
    bool operator==(const EventFrameData&) const = default;
};

}  // namespace Orvo
