#pragma once
// Reads BVH motion text: the hierarchy (ROOT / JOINT / End Site, OFFSET, CHANNELS in any order)
// and the MOTION block. End Sites are dropped. Rotation channels compose in the order they are
// listed (the first listed is the outermost); position channels replace the joint's offset.

#include <string>
#include <string_view>

#include "engine/animation/import/RawMotion.h"

namespace engine
{

class BvhParser
{
public:
    // a_unitScale converts file units to metres; a_mirrorX flips the x axis (and rotations with
    // it) to turn the file's handedness into ours. False with the reason (and line) in a_error.
    static bool Parse(std::string_view a_text, float a_unitScale, bool a_mirrorX, RawMotion& a_out,
                      std::string& a_error);
};

}  // namespace engine
