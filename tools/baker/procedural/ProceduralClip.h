#pragma once
// One generated clip in plain form: the root-motion track, the hips translation relative to the
// root frame, and every joint's local rotation, sampled at a fixed rate. Frame 0 is time 0 and the
// last frame is time Length(); a looping clip's last frame repeats its first pose (one cycle later
// on the root track), so looping and one-shot clips are sampled alike.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"
#include "tools/baker/procedural/ProceduralSkeleton.h"

namespace OrvoBake
{

// A point the clip touches on purpose (hand on a wall top, foot landing), for event records.
struct ProceduralContact
{
    float time = 0.0f;      // seconds into the clip
    std::string joint;      // joint that makes the contact
    engine::Vec3 position;  // world position of the contact at that time (clip space)
    float yaw = 0.0f;       // facing of the contact, degrees
};

struct ProceduralClip
{
    std::string name;
    float sampleRate = 30.0f;
    bool looping = false;
    int jointCount = 0;
    int frameCount = 0;

    std::vector<engine::Vec3> rootPositions;   // per frame, world, on the ground plane
    std::vector<float> rootYaws;               // per frame, degrees
    std::vector<engine::Vec3> hipsPositions;   // per frame, local to the root frame
    std::vector<engine::Quat> localRotations;  // frame * jointCount + joint; the hips' is root-relative

    // Ground truth of the foot plan: 1 while the foot is planted.
    std::vector<std::uint8_t> leftContact;
    std::vector<std::uint8_t> rightContact;

    std::vector<ProceduralContact> contacts;

    float Length() const { return frameCount > 1 ? static_cast<float>(frameCount - 1) / sampleRate : 0.0f; }
    const engine::Quat& Rotation(int a_frame, int a_joint) const
    {
        return localRotations[static_cast<std::size_t>(a_frame * jointCount + a_joint)];
    }
};

// World positions of every joint at one frame (root track applied).
std::vector<engine::Vec3> ComputeWorldPositions(const ProceduralSkeleton& a_skeleton,
                                                const ProceduralClip& a_clip, int a_frame);

}  // namespace OrvoBake
