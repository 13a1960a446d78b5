#pragma once
// The built-in character: the humanoid skeleton and a clip set generated in code, so that the
// project runs without outside data. Locomotion feet are planted by a footstep plan and reached
// with leg IK; the root track is the path the plan was built from, so root motion and feet agree.
//
// Clips (30 Hz): idle (looping) with the variations idle_shift, idle_look and idle_stretch;
// walk_slow, walk, jog, run and sprint (looping, 1.0 to 4.5 m/s); walk and run turning arcs both
// ways (looping); walk and run starts and stops; strafe_left, strafe_right and walk_back
// (looping); crouch_idle, crouch_walk and crouch turns (looping); vault and vault_deep (over a
// 0.9 m wall 0.35 m and 0.9 m deep, with a hand and a landing contact), step_up (onto a 0.35 m
// step) and step_off (down a 0.5 m edge), each with a foot contact;
// idle_settle_left and idle_settle_right (a foot brought back beside the other, entries into
// idle); blend_walk, blend_jog and blend_run (looping, 1.4 to 3.2 m/s at one cadence, for a
// speed blend space); wave (the right hand waves; for an upper-body layer).

#include <string_view>
#include <vector>

#include "tools/baker/procedural/ProceduralClip.h"
#include "tools/baker/procedural/ProceduralSkeleton.h"

namespace OrvoBake
{

struct ProceduralClipSet
{
    ProceduralSkeleton skeleton;
    std::vector<ProceduralClip> clips;

    const ProceduralClip* Find(std::string_view a_name) const;
};

class ProceduralCharacter
{
public:
    // Deterministic: the same set every call.
    static ProceduralClipSet Build();
};

}  // namespace OrvoBake
