#pragma once
// The built-in humanoid: 22 joints, metres, y up, +z forward, +x to the character's right. The
// bind pose is a natural standing pose (legs and arms hanging straight down), so an identity local
// rotation means "as in the bind pose". Joint 0 (Hips) is the hierarchy root; its local transform
// is relative to the character's root frame (on the ground, facing the root yaw).

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Vec3.h"

namespace OrvoBake
{

struct ProceduralJoint
{
    std::string name;
    int parent = -1;      // index of the parent joint; -1 for the hips
    engine::Vec3 offset;  // bind translation from the parent, metres
};

class ProceduralSkeleton
{
public:
    std::vector<ProceduralJoint> joints;

    // Index of the joint with this exact name, or -1.
    int Find(std::string_view a_name) const;
    int JointCount() const { return static_cast<int>(joints.size()); }

    // The default character. Joint names are stable: manifests and tests refer to them.
    static ProceduralSkeleton Humanoid();

    // Lengths of the leg chain, read from the bind offsets.
    float ThighLength() const;
    float ShinLength() const;
    // Height of the ankle above the ground in the bind pose.
    float AnkleHeight() const;
};

}  // namespace OrvoBake
