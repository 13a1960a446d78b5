/*
 * Samples a root path, a footstep plan and a body callback frame by frame and writes joint
 * rotations, hips positions and foot contacts into a clip. GaitBody supplies a basic body pose
 * from phase and speed; Build combines such a pose with the plan. The feet have priority: the
 * pelvis height is adjusted to the planned ankles first, then the legs are solved, and spine, head
 * and arms follow from the final pelvis.
 */
#include "tools/baker/procedural/MotionSynthesizer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Mathf.h"
#include "tools/baker/procedural/LegIk.h"

namespace OrvoBake
{
namespace
{
using engine::Quat;
using engine::Vec3;

Quat Pitch(float a_deg)
{
    return Quat::AngleAxis(a_deg, Vec3::Right());
}
Quat Roll(float a_deg)
{
    return Quat::AngleAxis(a_deg, Vec3::Forward());
}

struct Chain
{
    int upper = -1;
    int lower = -1;
    int end = -1;
    int extra = -1;  // toes or the clavicle
};
}  // namespace

MotionSynthesizer::MotionSynthesizer(const ProceduralSkeleton& a_skeleton) : m_skeleton(a_skeleton)
{
}

void MotionSynthesizer::GaitBody(float a_phase, float a_speed, float a_crouch, BodyFrame& a_frame)
{
    // Fades the cyclic motion out below 0.8 m/s, so at zero speed the phase no longer shows in the
    // pose.
    const float moving = engine::Clamp01(a_speed / 0.8f);
    const float w = 2.0f * engine::k_pi * a_phase;
    const float c = engine::Clamp01(a_crouch);
    // Walking pelvis is highest over the planted foot and lowest in double support.
    const float bob = moving * std::min(0.012f + 0.006f * a_speed, 0.035f);
    const float sway = moving * std::max(0.028f - 0.006f * a_speed, 0.006f);
    const float height = engine::LerpUnclamped(0.935f - 0.012f * std::min(a_speed, 5.0f), 0.66f, c);
    // The sine moves the pelvis left around phase 0.25, over the planted left foot; the doubled
    // angle gives two rises per cycle, one per step. At 1 m/s without a crouch the height runs
    // from 0.905 m at a touchdown to 0.941 m a quarter cycle later.
    a_frame.pelvisOffset = {-sway * std::sin(w), height - bob * std::cos(2.0f * w), -0.05f * c};
    a_frame.pelvisYaw = moving * 5.0f * std::cos(w);
    a_frame.pelvisPitch = 3.0f + 1.5f * std::min(a_speed, 5.0f) + 22.0f * c;
    a_frame.pelvisRoll = moving * 2.5f * std::sin(w);
    a_frame.spinePitch = 1.0f + 2.0f * std::min(a_speed, 5.0f) + 8.0f * c;
    // The factor of 1.3 turns the chest against the pelvis: a pelvis yaw of 5 degrees gives -6.5
    // in the spine, so the chest ends at -1.5.
    a_frame.spineYaw = -1.3f * a_frame.pelvisYaw;
    a_frame.spineRoll = -0.8f * a_frame.pelvisRoll;
    // The head keeps looking ahead: undo most of the lean.
    a_frame.headPitch = -0.85f * (a_frame.pelvisPitch + a_frame.spinePitch);
    a_frame.headYaw = -0.3f * (a_frame.pelvisYaw + a_frame.spineYaw);
    const float armAmp = moving * std::min(12.0f + 8.0f * a_speed, 45.0f) * (1.0f - 0.5f * c);
    // Each arm swings against its own leg: at the left touchdown, phase 0, the left arm is fully
    // back and the right fully forward.
    a_frame.armSwing[0] = -armAmp * std::cos(w);
    a_frame.armSwing[1] = armAmp * std::cos(w);
    const float elbow = std::min(12.0f + 20.0f * a_speed * moving, 95.0f) + 30.0f * c;
    a_frame.elbowBend[0] = elbow;
    a_frame.elbowBend[1] = elbow;
    a_frame.armAbduct[0] = 8.0f + 4.0f * c;
    a_frame.armAbduct[1] = 8.0f + 4.0f * c;
}

ProceduralClip MotionSynthesizer::Build(const MotionDesc& a_desc) const
{
    const ProceduralSkeleton& sk = m_skeleton;
    const int jointCount = sk.JointCount();
    ProceduralClip clip;
    clip.name = a_desc.name;
    clip.sampleRate = a_desc.sampleRate;
    clip.looping = a_desc.looping;
    clip.jointCount = jointCount;
    // The extra frame holds the end time itself: 29 intervals need 30 frames, and in a loop the
    // last one closes the cycle.
    clip.frameCount = static_cast<int>(std::round(a_desc.length * a_desc.sampleRate)) + 1;
    const auto frames = static_cast<std::size_t>(clip.frameCount);
    clip.rootPositions.resize(frames);
    clip.rootYaws.resize(frames);
    clip.hipsPositions.resize(frames);
    clip.localRotations.assign(frames * static_cast<std::size_t>(jointCount), Quat::Identity());
    clip.leftContact.resize(frames);
    clip.rightContact.resize(frames);

    auto joint = [&](const char* a_name) { return sk.Find(a_name); };
    auto offset = [&](int a_j) { return sk.joints[static_cast<std::size_t>(a_j)].offset; };
    const int spine[3] = {joint("Spine"), joint("Spine1"), joint("Chest")};
    const int neck = joint("Neck");
    const int head = joint("Head");
    const Chain legs[2] = {
        {joint("LeftUpperLeg"), joint("LeftLowerLeg"), joint("LeftFoot"), joint("LeftToes")},
        {joint("RightUpperLeg"), joint("RightLowerLeg"), joint("RightFoot"), joint("RightToes")}};
    const Chain arms[2] = {
        {joint("LeftUpperArm"), joint("LeftLowerArm"), joint("LeftHand"), joint("LeftShoulder")},
        {joint("RightUpperArm"), joint("RightLowerArm"), joint("RightHand"), joint("RightShoulder")}};
    const float thigh = sk.ThighLength();
    const float shin = sk.ShinLength();
    // Holding back 1.5 % leaves the knee slightly bent and the target inside the 99.99 % that
    // LegIk passes to its solver.
    const float reach = (thigh + shin) * 0.985f;

    for (int f = 0; f < clip.frameCount; ++f)
    {
        const float t = static_cast<float>(f) / a_desc.sampleRate;
        const RootSample root = a_desc.path->Sample(t);
        Vec3 rootPos = root.position;
        rootPos.y = a_desc.rootHeight ? a_desc.rootHeight(t) : 0.0f;
        const Quat rootRot = Quat::FromYaw(root.yaw);

        BodyFrame body;
        if (a_desc.body)
        {
            a_desc.body(t, body);
        }
        const Quat pelvisRot =
            rootRot * Quat::FromYaw(body.pelvisYaw) * Pitch(body.pelvisPitch) * Roll(body.pelvisRoll);
        Vec3 pelvisPos = rootPos + rootRot * body.pelvisOffset;

        FootPose feet[2] = {a_desc.plan->Sample(EFoot::Left, t), a_desc.plan->Sample(EFoot::Right, t)};
        // Runs before the reach test so that reach wins if the two conflict. With a clearance of
        // 0.5 m, a hip 0.3 m above its ankle raises the pelvis by 0.2 m.
        if (a_desc.hipClearance > 0.0f)
        {
            float raise = 0.0f;
            for (int s = 0; s < 2; ++s)
            {
                const Vec3 hip = pelvisPos + pelvisRot * offset(legs[s].upper);
                raise = std::max(raise, a_desc.hipClearance - (hip.y - feet[s].ankle.y));
            }
            pelvisPos.y += raise;
        }
        // Lower the pelvis until both ankles are within reach: a straight knee never has to
        // stretch, so the solved ankle lands exactly on the plan.
        float drop = 0.0f;
        for (int s = 0; s < 2; ++s)
        {
            const Vec3 hip = pelvisPos + pelvisRot * offset(legs[s].upper);
            const Vec3 d = feet[s].ankle - hip;
            const float dh = d.Horizontal().Length();
            // The highest hip from which the ankle is in reach, by Pythagoras. With a reach of
            // 0.85 m and 0.4 m of horizontal distance that is 0.75 m above the ankle, so a hip at
            // 0.82 m asks for a drop of 0.07 m. Beyond the reach no height is enough, and this leg
            // asks for ankle height at the lowest.
            const float maxY =
                dh < reach ? feet[s].ankle.y + std::sqrt(reach * reach - dh * dh) : feet[s].ankle.y;
            drop = std::max(drop, hip.y - maxY);
        }
        pelvisPos.y -= drop;

        const std::size_t base = static_cast<std::size_t>(f) * static_cast<std::size_t>(jointCount);
        auto setLocal = [&](int a_joint, const Quat& a_q)
        { clip.localRotations[base + static_cast<std::size_t>(a_joint)] = a_q.Normalized(); };

        clip.rootPositions[static_cast<std::size_t>(f)] = rootPos;
        clip.rootYaws[static_cast<std::size_t>(f)] = root.yaw;
        clip.hipsPositions[static_cast<std::size_t>(f)] = rootRot.Inverse() * (pelvisPos - rootPos);
        // Joint 0 has to be the hips: its rotation is stored relative to the root, whose yaw is
        // kept apart in rootYaws.
        setLocal(0, rootRot.Inverse() * pelvisRot);

        const Vec3 pelvisFwd = (pelvisRot * Vec3::Forward()).Horizontal().Normalized();
        for (int s = 0; s < 2; ++s)
        {
            const Vec3 hip = pelvisPos + pelvisRot * offset(legs[s].upper);
            const Vec3 footFwd = (feet[s].rotation * Vec3::Forward()).Horizontal().Normalized();
            // Halfway between the foot's and the pelvis's heading, so the knee follows a
            // turned-out foot only in part.
            const Vec3 pole = (footFwd + pelvisFwd).Normalized();
            const LegIkResult ik = LegIk::Solve(hip, feet[s].ankle, pole, thigh, shin);
            setLocal(legs[s].upper, pelvisRot.Inverse() * ik.upper);
            setLocal(legs[s].lower, ik.upper.Inverse() * ik.lower);
            // Undoing the shin's rotation keeps the foot's world rotation as planned, flat during
            // a stance whatever the knee does.
            setLocal(legs[s].end, ik.lower.Inverse() * feet[s].rotation);
            setLocal(legs[s].extra, Quat::Identity());
        }
        clip.leftContact[static_cast<std::size_t>(f)] = feet[0].planted ? 1 : 0;
        clip.rightContact[static_cast<std::size_t>(f)] = feet[1].planted ? 1 : 0;

        const Quat spineLocal =
            Quat::FromYaw(body.spineYaw / 3.0f) * Pitch(body.spinePitch / 3.0f) * Roll(body.spineRoll / 3.0f);
        // Follows the spine joint by joint because the arm solve needs the chest's world pose;
        // each offset is turned by the parent's rotation before the joint's own is applied.
        Quat chestRot = pelvisRot;
        Vec3 chestPos = pelvisPos;
        for (int j : spine)
        {
            chestPos = chestPos + chestRot * offset(j);
            chestRot = chestRot * spineLocal;
            setLocal(j, spineLocal);
        }
        setLocal(neck, Quat::FromYaw(0.4f * body.headYaw) * Pitch(0.4f * body.headPitch));
        setLocal(head, Quat::FromYaw(0.6f * body.headYaw) * Pitch(0.6f * body.headPitch));

        for (int s = 0; s < 2; ++s)
        {
            const float side = s == 0 ? -1.0f : 1.0f;
            const Quat upperFk =
                Quat::AngleAxis(-body.armSwing[s], Vec3::Right()) * Roll(side * body.armAbduct[s]);
            const Quat lowerFk = Quat::AngleAxis(-body.elbowBend[s], Vec3::Right());
            Quat upper = upperFk;
            Quat lower = lowerFk;
            if (body.handWeight[s] > 0.0f)
            {
                const Vec3 clavPos = chestPos + chestRot * offset(arms[s].extra);
                const Vec3 shoulder = clavPos + chestRot * offset(arms[s].upper);
                const Vec3 pole = -pelvisFwd + (pelvisRot * Vec3::Right()) * (0.5f * side);
                const LegIkResult ik =
                    LegIk::Solve(shoulder, body.handTarget[s], pole, offset(arms[s].lower).Length(),
                                 offset(arms[s].end).Length());
                // Undoing just the chest's rotation is enough only because the clavicle between
                // them is set to identity below.
                const Quat upperIk = chestRot.Inverse() * ik.upper;
                const Quat lowerIk = ik.upper.Inverse() * ik.lower;
                // The blend is between joint rotations, not hand positions, so a weight between 0
                // and 1 doesn't place the hand at that fraction of a straight line to the target.
                upper = engine::Slerp(upperFk, upperIk, body.handWeight[s]);
                lower = engine::Slerp(lowerFk, lowerIk, body.handWeight[s]);
            }
            setLocal(arms[s].extra, Quat::Identity());
            setLocal(arms[s].upper, upper);
            setLocal(arms[s].lower, lower);
            setLocal(arms[s].end, Quat::Identity());
        }
    }
    return clip;
}

}  // namespace OrvoBake
