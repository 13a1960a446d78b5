#pragma once
// A clip as the baker samples it: world positions of every joint and the root frame (ground
// position and facing yaw) per frame, at a fixed rate. Frame 0 is time 0 and the last frame is
// Length(); a looping clip's last frame is its first pose one cycle on.
//
// Outside the clip: a looping clip repeats, each cycle carried on by the root motion of one
// cycle; a one-shot clip's root is extrapolated with the velocity and yaw rate of its first or
// last 0.1 s (joints are held at the end frame, carried along by the extrapolated root).

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Vec3.h"

namespace engine
{
class Clip;
class Skeleton;
}  // namespace engine

namespace OrvoBake
{

struct ProceduralClip;
class ProceduralSkeleton;

struct RootFrame
{
    engine::Vec3 position;  // world; y is the ground height under the character
    float yaw = 0.0f;       // degrees, unwrapped
};

class BakeClip
{
public:
    std::string name;
    float sampleRate = 30.0f;
    bool looping = false;
    int frameCount = 0;
    std::vector<std::string> jointNames;
    std::vector<engine::Vec3> positions;  // frame * JointCount() + joint, world
    std::vector<RootFrame> roots;         // per frame

    int JointCount() const { return static_cast<int>(jointNames.size()); }
    float Length() const { return frameCount > 1 ? static_cast<float>(frameCount - 1) / sampleRate : 0.0f; }
    int FindJoint(std::string_view a_name) const;

    RootFrame RootAt(float a_time) const;
    engine::Vec3 JointAt(int a_joint, float a_time) const;
    // a_point (world at a_time) in the root frame at a_time.
    static engine::Vec3 ToLocal(const RootFrame& a_root, const engine::Vec3& a_world);

    // Left-right mirror image across the root's x = 0 plane: x negated, yaw negated, joints
    // swapped by name (Left/Right, _L/_R, L_/R_).
    BakeClip Mirrored(const std::string& a_name) const;
    // Two clips back to back, the second carried on from where the first ends.
    static BakeClip Concatenate(const std::string& a_name, const BakeClip& a_first, const BakeClip& a_second);
    // Fixed-weight mix of clips with the same joints, on the first clip's timeline; with
    // a_normalizeTime each clip runs at its length over the first clip's length.
    static BakeClip Blend(const std::string& a_name, const std::vector<const BakeClip*>& a_clips,
                          const std::vector<float>& a_weights, bool a_normalizeTime);

    static BakeClip FromProcedural(const ProceduralSkeleton& a_skeleton, const ProceduralClip& a_clip);
    // From an engine clip: forward kinematics on the skeleton, root frame from the clip's
    // root-motion track (the joint tracks are relative to it).
    static BakeClip FromEngine(const engine::Skeleton& a_skeleton, const engine::Clip& a_clip);

private:
    RootFrame RootInside(float a_time) const;
    engine::Vec3 JointInside(int a_joint, float a_time) const;
};

}  // namespace OrvoBake
