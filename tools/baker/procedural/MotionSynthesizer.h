#pragma once
// Builds a clip from a root path, a footstep plan and an upper-body description. Per frame the
// pelvis is placed from the root, lowered where a planted foot would otherwise be out of reach,
// and the legs are solved with analytic two-bone IK onto the plan, so planted feet stay exactly
// where the plan put them. The upper body (spine, head, arms) is driven by angles that follow the
// gait phase; callers shape idles and actions through a per-frame hook.

#include <functional>
#include <string>

#include "tools/baker/procedural/FootPlan.h"
#include "tools/baker/procedural/ProceduralClip.h"
#include "tools/baker/procedural/ProceduralSkeleton.h"
#include "tools/baker/procedural/RootPath.h"

namespace OrvoBake
{

// Pose parameters of one frame; angles in degrees, offsets in the root frame (metres).
struct BodyFrame
{
    engine::Vec3 pelvisOffset{0.0f, 0.93f, 0.0f};
    float pelvisYaw = 0.0f;
    float pelvisPitch = 0.0f;  // positive tilts forward
    float pelvisRoll = 0.0f;
    float spinePitch = 0.0f;  // total over the three spine joints, positive bends forward
    float spineYaw = 0.0f;
    float spineRoll = 0.0f;
    float headYaw = 0.0f;
    float headPitch = 0.0f;
    float armSwing[2] = {0.0f, 0.0f};   // positive swings the hand forward; [0] left, [1] right
    float armAbduct[2] = {8.0f, 8.0f};  // positive lifts the arm sideways away from the body
    float elbowBend[2] = {10.0f, 10.0f};
    // Optional reach of a hand onto a world point (weight 0..1 blends from the swing pose).
    float handWeight[2] = {0.0f, 0.0f};
    engine::Vec3 handTarget[2];
};

struct MotionDesc
{
    std::string name;
    float length = 1.0f;  // seconds
    bool looping = false;
    float sampleRate = 30.0f;
    const RootPath* path = nullptr;
    const FootPlan* plan = nullptr;
    // Vertical root position (the ground under the character); 0 when absent.
    std::function<float(float)> rootHeight;
    // When positive, the pelvis rises so that both ankles stay at least this far below the hips
    // (feet tucked under the body, as over an obstacle).
    float hipClearance = 0.0f;
    // Fills the body pose at a time; the frame arrives with defaults.
    std::function<void(float, BodyFrame&)> body;
};

class MotionSynthesizer
{
public:
    explicit MotionSynthesizer(const ProceduralSkeleton& a_skeleton);

    ProceduralClip Build(const MotionDesc& a_desc) const;

    // The upper-body motion of a gait at a phase and speed; a_crouch in [0, 1].
    static void GaitBody(float a_phase, float a_speed, float a_crouch, BodyFrame& a_frame);

private:
    const ProceduralSkeleton& m_skeleton;
};

}  // namespace OrvoBake
