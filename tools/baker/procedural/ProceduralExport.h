#pragma once
// The procedural skeleton and clips as the animation runtime's Skeleton and Clip: the hips are
// the root-motion joint, the clip's root-motion track is the generated root path (relative to
// frame 0, which is the origin facing +z), and joint tracks are local transforms in that frame.

#include <memory>

#include "engine/animation/Clip.h"
#include "engine/animation/Skeleton.h"
#include "tools/baker/procedural/ProceduralClip.h"
#include "tools/baker/procedural/ProceduralSkeleton.h"

namespace OrvoBake
{

class ProceduralExport
{
public:
    static std::shared_ptr<engine::Skeleton> ToSkeleton(const ProceduralSkeleton& a_skeleton);
    static std::shared_ptr<engine::Clip> ToClip(const ProceduralSkeleton& a_skeleton,
                                                const ProceduralClip& a_clip);
};

}  // namespace OrvoBake
