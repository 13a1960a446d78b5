#pragma once
// An imported motion before it becomes a Clip: the file's joints and their local transforms per
// frame, in metres and in our axes (y up, +z forward, +x right).

#include <string>
#include <vector>

#include "engine/animation/Transform.h"

namespace engine
{

struct RawMotion
{
    std::string name;
    std::vector<std::string> jointNames;
    std::vector<int> parents;            // parents come first
    std::vector<Transform> offsets;      // the file's bind (rest) transforms
    std::vector<bool> animatedPosition;  // the joint has its own position keys
    int frameCount = 0;
    float frameTime = 1.0f / 30.0f;  // seconds between frames
    std::vector<Transform> locals;   // frameCount x joints, frame-major

    int JointCount() const { return static_cast<int>(jointNames.size()); }
    Transform& Local(int a_frame, int a_joint)
    {
        return locals[static_cast<std::size_t>(a_frame) * jointNames.size() +
                      static_cast<std::size_t>(a_joint)];
    }
    const Transform& Local(int a_frame, int a_joint) const
    {
        return locals[static_cast<std::size_t>(a_frame) * jointNames.size() +
                      static_cast<std::size_t>(a_joint)];
    }
};

}  // namespace engine
