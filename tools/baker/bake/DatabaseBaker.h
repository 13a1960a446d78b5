#pragma once
// Samples the clips of a BakePlan into a database.
//
// Per animation (clip, composite, blend space, blended clip; idle-set clips become idle-set
// poses) a pose every PoseInterval from time 0: matched joints' positions and velocities in the
// root frame (velocities by central difference of world positions), the root velocity in the root
// frame, and the root trajectory at every prediction time relative to the pose's root (positions
// in its frame, facings as yaw differences wrapped into (-180, 180]). Looping clips wrap past
// their ends with one cycle's root motion per cycle; one-shot clips extrapolate the root with the
// velocity and yaw rate of their first or last 0.1 s (one rule for both ends). NextPoseId and
// LastPoseId link neighbours; at the ends looping animations wrap and one-shot animations point
// at the end pose itself. Blend-space poses describe clip 0 (the clip nearest the origin), since
// a blend-space slot starts on it at full weight, and share its foot-step tracks; composites and
// blended clips have none.

#include <functional>
#include <optional>
#include <string>

#include "animation/records/AnimDatabase.h"
#include "tools/baker/bake/BakePlan.h"

namespace OrvoBake
{

struct BakeStats
{
    std::size_t poses = 0;
    std::size_t tagSets = 0;  // distinct required-tag sets among usable poses
    std::size_t animations = 0;
    std::size_t mirrorClips = 0;       // mirror images baked, each with a clip asset of its own
    std::size_t mirrorReferences = 0;  // mirror images that refer to their source played mirrored
};

class DatabaseBaker
{
public:
    // Called after each animation: (animations done, animations in total, name).
    using Progress = std::function<void(std::size_t, std::size_t, const std::string&)>;

    // The database, or nothing with the first problem of the BakePlan in a_why.
    static std::optional<Orvo::AnimDatabase> Bake(const BakePlan& a_plan, std::string& a_why,
                                            BakeStats* a_stats = nullptr, const Progress& a_progress = {});
};

}  // namespace OrvoBake
