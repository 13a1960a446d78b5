#pragma once
// Left-right mirror images of clips, for any humanoid rig whose two sides have the same bone
// lengths (the joints' local axes need not mirror each other).
//
// Joints pair up by name (Left/Right, left/right, _L/_R, L_/R_, .L/.R, _l/_r); unpaired joints are
// their own partner. A mirrored frame places every joint at the reflection, across the clip's
// x = 0 plane (the character's sagittal plane in the root frame), of its partner's model-space
// position; its model rotation is the reflected partner rotation followed by a fixed per-joint
// correction taken from the bind pose, so that a symmetric pose mirrors onto itself and mirrored
// local rotations read like the rig's own. The result is converted back to local transforms, so
// mixing a mirrored clip with others behaves as mixing ordinary clips. Joints above the
// root-motion joint keep the source's transforms (they are common to all clips); the root track
// is reflected (x and yaw negated); curves and events are kept.
// Stateless; any thread.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/Clip.h"
#include "engine/animation/Skeleton.h"

namespace engine
{

class ClipMirror
{
public:
    // The joint name of the other side ("LeftFoot" -> "RightFoot"); the name itself when unsided.
    static std::string SwapSide(std::string_view a_name);
    // The partner of every joint; false with a_why when the rig cannot be mirrored (a sided
    // joint without a partner, partners whose parents are not partners, or bone lengths that
    // differ between the sides by more than a_lengthTolerance metres).
    static bool Partners(const Skeleton& a_skeleton, std::vector<int>& a_partner, std::string& a_why,
                         float a_lengthTolerance = 0.01f);
    // Null with a_why when the rig cannot be mirrored or the clip does not fit it (joint count,
    // non-uniform scale keys).
    static std::shared_ptr<Clip> Mirror(const Skeleton& a_skeleton, const Clip& a_clip, const std::string& a_name,
                                        std::string& a_why);
};

}  // namespace engine
