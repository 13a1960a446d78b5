// Inertial blending: the offset polynomial, and the job driven frame by frame the way the
// inertialization node drives it (the scene stream is the pose the job output last time).

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "animation/search/InertializerJob.h"
#include "engine/animation/PoseStream.h"
#include "engine/core/Mathf.h"

namespace Orvo
{
namespace
{

using engine::Quat;
using engine::Vec3;

TEST(InertializeOffset, DecaysToZeroAtTheBlendEndWithZeroVelocityAndAcceleration)
{
    constexpr float tf = 0.5f;
    const auto x = [](float t) { return InertializerJob::Inertialize(1.0f, 0.0f, 1.0f / 60.0f, tf, t); };
    EXPECT_NEAR(x(0.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(x(tf), 0.0f, 1e-5f);
    // Zero velocity and acceleration at the end: the offset leaves it like (tf - t)^3. With any
    // acceleration left it would be of order (tf - t)^2, some ten times more at this distance.
    const float h = 0.05f * tf;
    EXPECT_LT(std::fabs(x(tf - h)), 20.0f * (h / tf) * (h / tf) * (h / tf));
    EXPECT_GT(std::fabs(x(tf - h)), 0.0f);
    // Past the end it stays at the target; on the way it falls without overshooting.
    EXPECT_NEAR(x(2.0f * tf), 0.0f, 1e-5f);
    for (float t = 0.0f; t < tf; t += 0.01f)
    {
        EXPECT_GE(x(t), x(t + 0.01f) - 1e-6f) << t;
        EXPECT_GE(x(t), -1e-6f) << t;
    }
}

TEST(InertializeOffset, BlendLengthFollowsTheStartingVelocity)
{
    struct Case
    {
        const char* what;
        float s, u, tf;
        float zeroAt;  // the offset is 0 from here on (the blend's effective length)
    };
    const Case cases[] = {
        {"moving away keeps the blend time", 1.0f, 2.0f, 0.5f, 0.5f},
        {"closing slowly keeps it (-5 s / u = 1.0 > 0.5)", 1.0f, -5.0f, 0.5f, 0.5f},
        {"closing fast shortens it to -5 s / u = 0.25", 1.0f, -20.0f, 0.5f, 0.25f},
        {"a remaining time below 0.00001 is the target", 1.0f, 0.0f, 0.000005f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(InertializerJob::Inertialize(c.s, c.u, 1.0f / 60.0f, c.tf, c.zeroAt), 0.0f, 1e-5f);
        EXPECT_NEAR(InertializerJob::Inertialize(c.s, c.u, 1.0f / 60.0f, c.tf, c.zeroAt + 0.1f), 0.0f, 1e-5f);
        if (c.zeroAt > 0.0f)
        {
            EXPECT_GT(std::fabs(InertializerJob::Inertialize(c.s, c.u, 1.0f / 60.0f, c.tf, 0.9f * c.zeroAt)),
                      1e-5f);
            // It starts at the offset with the given velocity.
            const float h = 1e-4f;
            EXPECT_NEAR(InertializerJob::Inertialize(c.s, c.u, 1.0f / 60.0f, c.tf, 0.0f), c.s, 1e-6f);
            EXPECT_NEAR((InertializerJob::Inertialize(c.s, c.u, 1.0f / 60.0f, c.tf, h) - c.s) / h, c.u,
                        0.02f * std::fabs(c.u) + 0.05f);
        }
    }
}

TEST(InertializeRotation, DegenerateAndSignFlippedRotations)
{
    const Quat target = Quat::AngleAxis(30.0f, Vec3::Up());
    // A rotation of length below 0.0001 counts as the identity.
    const Quat tiny{0.0f, 0.0f, 0.0f, 0.00005f};
    const Quat fromTiny = InertializerJob::Inertialize(tiny, tiny, target, 1.0f / 60.0f, 0.3f, 0.0f);
    EXPECT_NEAR(engine::Angle(fromTiny, Quat::Identity()), 0.0f, 0.05f);
    // The same rotation as -q must not be blended the long way round (a whole turn of the joint).
    const Quat current = Quat::AngleAxis(34.0f, Vec3::Up());
    const Quat flipped{-current.x, -current.y, -current.z, -current.w};
    for (float t = 0.0f; t <= 0.3f; t += 0.05f)
    {
        const Quat r = InertializerJob::Inertialize(flipped, flipped, target, 1.0f / 60.0f, 0.3f, t);
        EXPECT_LE(engine::Angle(r, target), 4.0f + 1e-3f) << t;
    }
    const AxisAngle aa = InertializerJob::ToAxisAngle(Quat::AngleAxis(90.0f, Vec3::Right()));
    EXPECT_NEAR(aa.angle, engine::k_pi / 2.0f, 1e-5f);
    EXPECT_NEAR(aa.axis.x, 1.0f, 1e-5f);
}

// One joint followed frame by frame: a source motion, then a switch to another motion at full
// weight (and optionally a second switch during the blend), with the job's times set as the
// module sets them.
struct Motion
{
    Vec3 start;
    Vec3 velocity;      // m/s
    float yaw0 = 0;     // degrees
    float yawRate = 0;  // degrees per second
    Vec3 At(float t) const { return start + velocity * t; }
    Quat RotationAt(float t) const { return Quat::FromYaw(yaw0 + yawRate * t); }
};

struct Frame
{
    Vec3 position;
    Quat rotation;
    Vec3 target;
    Quat targetRotation;
    bool blending = false;
};

// A job bound to the given joints, with its buffers.
struct BoundJob
{
    InertializerJob job;
    std::vector<int> joints;
    std::vector<TransformData> previous;
    std::vector<BlendOffset> offsets;
    std::vector<TargetHistory> history;

    explicit BoundJob(std::vector<int> a_joints)
        : joints(std::move(a_joints)), previous(joints.size()), offsets(joints.size()), history(joints.size())
    {
        job.TargetAnimationTransforms = joints;
        job.CurrentAnimationTransforms = joints;
        job.PreviousAnimationTransforms = previous;
        job.BlendOffsets = offsets;
        job.PreviousTargets = history;
    }
};

std::vector<Frame> Follow(const Motion& a_source, const Motion& a_first, int a_switchFrame, float a_blendTime,
                          const Motion* a_second, int a_secondFrame, int a_frames)
{
    constexpr float dt = 1.0f / 60.0f;
    BoundJob bound({0});
    InertializerJob& job = bound.job;
    std::vector<engine::Transform> shown(1), input(1), output(1);
    shown[0] = {a_source.At(0.0f), a_source.RotationAt(0.0f), Vec3::One()};
    bound.previous[0] = TransformData(shown[0].translation, shown[0].rotation);
    float remaining = 0.0f;
    bool blending = false;
    std::vector<Frame> frames;
    for (int f = 1; f <= a_frames; ++f)
    {
        const float t = static_cast<float>(f) * dt;
        const Motion* playing = f < a_switchFrame ? &a_source : &a_first;
        if (a_second != nullptr && f >= a_secondFrame)
        {
            playing = a_second;
        }
        if (f == a_switchFrame || (a_second != nullptr && f == a_secondFrame))
        {
            remaining = a_blendTime;
            blending = true;
            ++job.Transition;
            job.BlendDuration = a_blendTime;
        }
        if (blending)
        {
            remaining -= dt;
            job.BlendActive = remaining > 0.0f;
            if (job.BlendActive)
            {
                job.DeltaTime = dt;
                job.RemainingTime = std::max(0.0001f, remaining);
            }
        }
        input[0] = {playing->At(t), playing->RotationAt(t), Vec3::One()};
        output = input;
        engine::PoseStream stream(nullptr, dt, input, output, shown, {});
        job.ProcessAnimation(stream);
        shown = output;
        frames.push_back({output[0].translation, output[0].rotation, input[0].translation, input[0].rotation,
                          job.BlendActive});
    }
    return frames;
}

float YawOf(const Quat& a_q)
{
    return engine::DeltaAngle(0.0f, a_q.Yaw());
}

TEST(InertializerJob, SwitchesAreContinuousAndSettleOnTheTargetWithItsVelocity)
{
    constexpr float dt = 1.0f / 60.0f;
    const Motion walk{{0.0f, 0.9f, 0.0f}, {0.0f, 0.0f, 1.4f}, 0.0f, 0.0f};
    const Motion turn{{0.15f, 0.85f, 0.1f}, {0.5f, 0.0f, 1.2f}, 20.0f, 90.0f};
    const Motion stop{{-0.1f, 0.95f, 0.3f}, {0.0f, 0.0f, 0.2f}, -15.0f, -30.0f};
    struct Case
    {
        const char* what;
        const Motion* first;
        const Motion* second;  // null: one switch
        int secondFrame;
        float blendTime;
    };
    const Case cases[] = {
        {"one switch, 0.3 s", &turn, nullptr, 0, 0.3f},
        {"one switch, 0.5 s", &turn, nullptr, 0, 0.5f},
        {"a second switch halfway through the blend", &turn, &stop, 40, 0.3f},
    };
    constexpr int switchFrame = 30;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<Frame> frames =
            Follow(walk, *c.first, switchFrame, c.blendTime, c.second, c.secondFrame, 120);
        const int lastSwitch = c.second != nullptr ? c.secondFrame : switchFrame;
        for (const int at : {switchFrame, lastSwitch})
        {
            // 0-based index of the switch frame; the step into it continues the step before it:
            // only an acceleration-sized change, far from the jump to the new motion.
            const std::size_t k = static_cast<std::size_t>(at - 1);
            const Vec3 stepBefore = frames[k - 1].position - frames[k - 2].position;
            const Vec3 stepInto = frames[k].position - frames[k - 1].position;
            const float jump = engine::Distance(frames[k - 1].position, frames[k].target);
            EXPECT_GT(jump, 0.1f);
            EXPECT_LT(engine::Distance(stepInto, stepBefore), 0.1f * jump);
            const float yawStepBefore =
                engine::DeltaAngle(YawOf(frames[k - 2].rotation), YawOf(frames[k - 1].rotation));
            const float yawStepInto =
                engine::DeltaAngle(YawOf(frames[k - 1].rotation), YawOf(frames[k].rotation));
            const float yawJump =
                std::fabs(engine::DeltaAngle(YawOf(frames[k - 1].rotation), YawOf(frames[k].targetRotation)));
            EXPECT_GT(yawJump, 10.0f);
            EXPECT_LT(std::fabs(yawStepInto - yawStepBefore), 0.1f * yawJump);
        }
        // The blend runs for its duration, then the pose is the target's exactly.
        const int blendFrames = static_cast<int>(std::lround(c.blendTime / dt));
        const std::size_t end = static_cast<std::size_t>(lastSwitch - 1 + blendFrames);
        EXPECT_TRUE(frames[end - 2].blending);
        EXPECT_FALSE(frames[end].blending);
        EXPECT_EQ(frames[end].position, frames[end].target);
        EXPECT_EQ(frames[end].rotation, frames[end].targetRotation);
        // Just before it ends the offset has all but vanished and no longer moves: the pose moves
        // with the new motion, and nothing kicks when the job stops blending.
        const float jumpAtSwitch = engine::Distance(frames[static_cast<std::size_t>(lastSwitch - 2)].position,
                                                    frames[static_cast<std::size_t>(lastSwitch - 1)].target);
        const Vec3 offsetLast = frames[end - 1].position - frames[end - 1].target;
        const Vec3 offsetBefore = frames[end - 2].position - frames[end - 2].target;
        EXPECT_LT(offsetLast.Length(), 0.02f * jumpAtSwitch);
        EXPECT_LT((offsetLast - offsetBefore).Length() / dt, 0.1f * jumpAtSwitch / c.blendTime);
        EXPECT_LT(engine::Angle(frames[end - 1].rotation, frames[end - 1].targetRotation), 1.0f);
    }
}

TEST(InertializerJob, SwitchingToTheMotionAlreadyShownChangesNothing)
{
    // Nothing to hide: the blend must not hold the joint back. (Taking the new pose as still, or
    // measuring the offset anew every pass, would make the shown velocity the offset's and slow
    // the joint down towards rest.)
    const Motion turn{{0.1f, 0.9f, 0.0f}, {0.4f, 0.0f, 1.3f}, 10.0f, 120.0f};
    for (const int second : {0, 26})
    {
        SCOPED_TRACE(second);
        const std::vector<Frame> frames =
            Follow(turn, turn, 20, 0.3f, second > 0 ? &turn : nullptr, second, 60);
        for (std::size_t k = 0; k < frames.size(); ++k)
        {
            EXPECT_LT(engine::Distance(frames[k].position, frames[k].target), 1e-4f) << k;
            EXPECT_LT(engine::Angle(frames[k].rotation, frames[k].targetRotation), 0.1f)
                << k;  // float noise of Angle
        }
    }
}

TEST(InertializerJob, NotBlendingPassesTheInputThroughAndOnlyTheFirstTransformGetsItsPosition)
{
    BoundJob bound({1, 0});  // the first bound transform is joint 1
    InertializerJob& job = bound.job;
    std::vector<engine::Transform> scene(3), input(3), output(3);
    for (int j = 0; j < 3; ++j)
    {
        scene[static_cast<std::size_t>(j)] = {{0.0f, 0.0f, 0.0f}, Quat::Identity(), Vec3::One()};
        input[static_cast<std::size_t>(j)] = {{1.0f, 0.0f, 0.0f}, Quat::FromYaw(40.0f), Vec3::One()};
    }
    output = input;
    engine::PoseStream pass(nullptr, 1.0f / 60.0f, input, output, scene, {});
    job.ProcessAnimation(pass);
    EXPECT_EQ(output, input);

    job.BlendActive = true;
    job.DeltaTime = 1.0f / 60.0f;
    job.RemainingTime = 0.3f;
    job.BlendDuration = 0.3f + job.DeltaTime;
    job.Transition = 1;
    output = input;
    engine::PoseStream blend(nullptr, 1.0f / 60.0f, input, output, scene, {});
    job.ProcessAnimation(blend);
    EXPECT_LT(output[1].translation.x, 0.5f);                // blended from the scene
    EXPECT_EQ(output[0].translation, input[0].translation);  // rotation only
    EXPECT_GT(engine::Angle(output[0].rotation, input[0].rotation), 20.0f);
    EXPECT_EQ(output[2], input[2]);  // not bound
}

}  // namespace
}  // namespace Orvo
