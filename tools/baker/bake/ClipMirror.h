#pragma once
// Left-right mirror images of runtime clips, for skeletons that are their own mirror image: every
// joint named Left/Right (or _L/_R, L_/R_, .L/.R) has a partner whose bind translation is its own
// reflected across x = 0, the partners' parents are partners, and unpaired joints lie on x = 0.
// Such rigs mirror joint by joint in local space; for any other rig there is no mirror clip and
// the database asks the runtime to mirror the source clip on playback.

#include <memory>
#include <string>
#include <string_view>

#include "engine/animation/Clip.h"
#include "engine/animation/Skeleton.h"

namespace OrvoBake
{

class ClipMirror
{
public:
    // The joint name of the other side ("LeftFoot" -> "RightFoot"); the name itself when unsided.
    static std::string SwapSide(std::string_view a_name);
    static bool IsSymmetric(const engine::Skeleton& a_skeleton);
    // Null when the skeleton is not symmetric.
    static std::shared_ptr<engine::Clip> Mirror(const engine::Skeleton& a_skeleton,
                                                const engine::Clip& a_clip, const std::string& a_name);
};

}  // namespace OrvoBake
