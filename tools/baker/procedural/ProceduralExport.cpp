/*
 * Converts a generated skeleton and clip into the engine's runtime types, keeping joint indices
 * unchanged so that keys and joints match by number. Bone offsets come from the skeleton and
 * motion from the clip, so ToClip needs the skeleton the clip was built on.
 */
#include "tools/baker/procedural/ProceduralExport.h"

namespace OrvoBake
{

std::shared_ptr<engine::Skeleton> ProceduralExport::ToSkeleton(const ProceduralSkeleton& a_skeleton)
{
    auto s = std::make_shared<engine::Skeleton>();
    for (const ProceduralJoint& j : a_skeleton.joints)
    {
        engine::Transform bind;
        bind.translation = j.offset;
        s->AddJoint(j.name, j.parent, bind);
    }
    s->SetRootMotionJoint(0);
    s->AutoMapHumanoid();
    return s;
}

std::shared_ptr<engine::Clip> ProceduralExport::ToClip(const ProceduralSkeleton& a_skeleton,
                                                       const ProceduralClip& a_clip)
{
    auto c = std::make_shared<engine::Clip>(a_clip.name, a_clip.frameCount, a_clip.sampleRate,
                                            a_clip.jointCount, a_clip.looping);
    std::vector<engine::Vec3> rootPositions(static_cast<std::size_t>(a_clip.frameCount));
    std::vector<float> rootYaws(static_cast<std::size_t>(a_clip.frameCount));
    for (int f = 0; f < a_clip.frameCount; ++f)
    {
        const auto fi = static_cast<std::size_t>(f);
        for (int j = 0; j < a_clip.jointCount; ++j)
        {
            engine::Transform local;
            // Only the hips move relative to their parent frame; the other joints repeat their
            // bind offset in each frame, so only their rotation varies.
            local.translation =
                j == 0 ? a_clip.hipsPositions[fi] : a_skeleton.joints[static_cast<std::size_t>(j)].offset;
            local.rotation = a_clip.Rotation(f, j);
            c->SetKey(f, j, local);
        }
        // The generated root path starts at the origin facing +z, so it is already relative to
        // frame 0.
        rootPositions[fi] = a_clip.rootPositions[fi];
        rootYaws[fi] = a_clip.rootYaws[fi];
    }
    // Handed over once the loop has filled one entry per frame; the local vectors are not to be
    // read after the move.
    c->SetRootTrack(std::move(rootPositions), std::move(rootYaws));
    return c;
}

}  // namespace OrvoBake
