/*
 * Turns one frame of a clip's local rotations into world joint positions, carrying the root track
 * down the hierarchy through the bind offsets.
 */
#include "tools/baker/procedural/ProceduralClip.h"

namespace OrvoBake
{

std::vector<engine::Vec3> ComputeWorldPositions(const ProceduralSkeleton& a_skeleton,
                                                const ProceduralClip& a_clip, int a_frame)
{
    const std::size_t n = a_skeleton.joints.size();
    std::vector<engine::Vec3> pos(n);
    std::vector<engine::Quat> rot(n);
    const auto f = static_cast<std::size_t>(a_frame);
    const engine::Quat rootRot = engine::Quat::FromYaw(a_clip.rootYaws[f]);
    // One forward pass is enough because parents come before their children in the joint list;
    // otherwise pos[p] and rot[p] would still be unset.
    for (std::size_t j = 0; j < n; ++j)
    {
        const ProceduralJoint& joint = a_skeleton.joints[j];
        const engine::Quat& local = a_clip.Rotation(a_frame, static_cast<int>(j));
        if (joint.parent < 0)
        {
            // The hips track replaces the joint's bind offset here, so adding that offset too
            // would count the hip height twice.
            pos[j] = a_clip.rootPositions[f] + rootRot * a_clip.hipsPositions[f];
            rot[j] = rootRot * local;
        }
        else
        {
            const auto p = static_cast<std::size_t>(joint.parent);
            pos[j] = pos[p] + rot[p] * joint.offset;
            rot[j] = rot[p] * local;
        }
    }
    return pos;
}

}  // namespace OrvoBake
