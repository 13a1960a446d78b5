#pragma once
// Where each foot is planted and when: a list of stance intervals per foot. During a stance the
// ankle target is fixed (the foot does not slide); between two stances the foot swings from one
// plant to the next on a curve whose velocity and acceleration are zero at both ends, so contact
// detection at any sample rate sees a still foot on either side of a step.

#include <vector>

#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"

namespace OrvoBake
{

enum class EFoot
{
    Left = 0,
    Right = 1,
};

struct Stance
{
    float start = 0.0f;       // seconds; may lie before the clip
    float end = 0.0f;         // seconds; may lie after the clip
    engine::Vec3 ankle;       // world ankle position while planted
    float yaw = 0.0f;         // foot heading while planted, degrees
    float liftHeight = 0.1f;  // apex of the swing that arrives at this stance, above the straight line
    // The arriving swing keeps pace with the body through its middle instead of easing in and out
    // over its whole length; long swings (a vault) then stay within the leg's reach.
    bool steadySwing = false;
};

struct FootPose
{
    engine::Vec3 ankle;
    engine::Quat rotation;  // world rotation of the foot (bind: flat, facing +z)
    bool planted = false;
    float swingPhase = 0.0f;  // 0..1 through the current swing, 0 while planted
};

class FootPlan
{
public:
    std::vector<Stance> stances[2];

    void Add(EFoot a_foot, const Stance& a_stance) { stances[static_cast<int>(a_foot)].push_back(a_stance); }
    // Stances must be added in time order and must not overlap per foot.
    FootPose Sample(EFoot a_foot, float a_time) const;
};

}  // namespace OrvoBake
