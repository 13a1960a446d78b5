// Clip sampling and root motion.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "AnimTestRig.h"
#include "engine/animation/Clip.h"

namespace
{

using engine::Clip;

struct SampleCase
{
    const char* name;
    bool looping;
    float time;
    float expectedX;
};

class Sampling : public ::testing::TestWithParam<SampleCase>
{
};

TEST_P(Sampling, FrameBoundariesWrapAndClamp)
{
    const SampleCase& c = GetParam();
    // 4 frames at 10 fps (0.3 s); joint 0 sits at x = frame index, joint 1 turns 10 deg per frame.
    Clip clip("steps", 4, 10.0f, 2, c.looping);
    for (int f = 0; f < 4; ++f)
    {
        clip.SetKey(f, 0,
                    {{static_cast<float>(f), 0.0f, 0.0f}, engine::Quat::Identity(), engine::Vec3::One()});
        clip.SetKey(f, 1, {{}, engine::Quat::FromYaw(10.0f * static_cast<float>(f)), engine::Vec3::One()});
    }
    std::vector<engine::Transform> pose(2);
    clip.SamplePose(c.time, pose);
    EXPECT_NEAR(pose[0].translation.x, c.expectedX, 1e-5f);
    EXPECT_NEAR(pose[1].rotation.Yaw(), 10.0f * c.expectedX, 1e-3f);
    EXPECT_NEAR(clip.SampleJoint(c.time, 0).translation.x, c.expectedX, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Sampling,
    ::testing::Values(
        SampleCase{"FirstFrame", false, 0.0f, 0.0f}, SampleCase{"SecondFrame", false, 0.1f, 1.0f},
        SampleCase{"ThirdFrame", false, 0.2f, 2.0f}, SampleCase{"LastFrame", false, 0.3f, 3.0f},
        SampleCase{"BetweenFrames", false, 0.05f, 0.5f}, SampleCase{"BeforeStartClamps", false, -1.0f, 0.0f},
        SampleCase{"PastEndClamps", false, 5.0f, 3.0f}, SampleCase{"LoopEndIsStart", true, 0.3f, 0.0f},
        SampleCase{"LoopWrapsToFrame", true, 0.4f, 1.0f}, SampleCase{"LoopBetweenFrames", true, 0.25f, 2.5f},
        SampleCase{"LoopNegativeWraps", true, -0.1f, 2.0f}, SampleCase{"LoopManyCycles", true, 30.2f, 2.0f},
        // A time that is not a number reads the first frame; an infinite one clamps, or on a loop
        // (where it has no place in the cycle) reads the first frame.
        SampleCase{"NotANumber", false, std::numeric_limits<float>::quiet_NaN(), 0.0f},
        SampleCase{"LoopNotANumber", true, std::numeric_limits<float>::quiet_NaN(), 0.0f},
        SampleCase{"InfinityClamps", false, std::numeric_limits<float>::infinity(), 3.0f},
        SampleCase{"LoopInfinity", true, std::numeric_limits<float>::infinity(), 0.0f},
        SampleCase{"LoopMinusInfinity", true, -std::numeric_limits<float>::infinity(), 0.0f}),
    [](const auto& a_info) { return std::string(a_info.param.name); });

struct MotionCase
{
    const char* name;
    bool looping;
    float from;
    float to;
    float expectedZ;
};

class RootMotion : public ::testing::TestWithParam<MotionCase>
{
};

TEST_P(RootMotion, WholeCyclesPlusRemainderAndClampedEnds)
{
    const MotionCase& c = GetParam();
    // 1 s clip moving 2 m/s forward.
    const auto clip = animtest::MakeMotionClip(1.0f, c.looping, 2.0f);
    const engine::RootMotionDelta m = clip->RootMotion(c.from, c.to);
    EXPECT_NEAR(m.deltaPosition.z, c.expectedZ, 1e-4f);
    EXPECT_NEAR(m.deltaPosition.x, 0.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RootMotion,
    ::testing::Values(MotionCase{"InsideOneCycle", true, 0.2f, 0.7f, 1.0f},
                      MotionCase{"AcrossOneWrap", true, 0.8f, 1.3f, 1.0f},
                      MotionCase{"AcrossThreeWraps", true, 0.8f, 3.3f, 5.0f},
                      MotionCase{"ExactlyToTheEnd", true, 0.5f, 1.0f, 1.0f},
                      MotionCase{"Backwards", true, 1.3f, 0.8f, -1.0f},
                      MotionCase{"ClampedAtTheEnd", false, 0.8f, 1.5f, 0.4f},
                      MotionCase{"EntirelyPastTheEnd", false, 1.5f, 2.5f, 0.0f},
                      MotionCase{"ClampedAtTheStart", false, -0.5f, 0.25f, 0.5f},
                      // No motion to or from a time that is not finite.
                      MotionCase{"FromNotANumber", true, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.0f},
                      MotionCase{"ToInfinity", true, 0.5f, std::numeric_limits<float>::infinity(), 0.0f},
                      MotionCase{"ClampedToNotANumber", false, 0.5f, std::numeric_limits<float>::quiet_NaN(),
                                 0.0f}),
    [](const auto& a_info) { return std::string(a_info.param.name); });

TEST(RootMotion, TurningCyclesComposeInTheRootFrame)
{
    // 1 m/s while turning 90 deg/s: a circle of radius 2/pi. Two cycles are a half circle, which
    // ends 2r to the right of the start, facing back.
    const auto clip = animtest::MakeMotionClip(1.0f, true, 1.0f, 90.0f);
    const float diameter = 4.0f / engine::k_pi;
    for (float start : {0.0f, 0.3f, 0.9f})  // on samples: between them the arc is a chord
    {
        const engine::RootMotionDelta m = clip->RootMotion(start, start + 2.0f);
        EXPECT_NEAR(m.deltaPosition.x, diameter, 2e-3f) << start;
        EXPECT_NEAR(m.deltaPosition.z, 0.0f, 2e-3f) << start;
        EXPECT_NEAR(m.deltaRotation.Yaw(), 180.0f, 1e-2f) << start;
    }
    // Ten cycles (found by repeated squaring) equal ten single steps.
    engine::RootMotionDelta stepped;
    for (int i = 0; i < 10; ++i)
    {
        stepped = stepped.Then(clip->RootMotion(0.5f + i, 1.5f + i));
    }
    const engine::RootMotionDelta jumped = clip->RootMotion(0.5f, 10.5f);
    EXPECT_NEAR(Distance(jumped.deltaPosition, stepped.deltaPosition), 0.0f, 1e-3f);
    EXPECT_NEAR(engine::DeltaAngle(jumped.deltaRotation.Yaw(), stepped.deltaRotation.Yaw()), 0.0f, 1e-2f);
    EXPECT_NEAR(jumped.deltaRotation.Yaw(), 180.0f, 1e-2f);  // 900 degrees
}

TEST(ClipData, CurvesEventsAndBodyParts)
{
    Clip clip("data", 3, 10.0f, 0, true);
    const int curve = clip.AddCurve("speed");
    clip.CurveValues(curve)[1] = 2.0f;
    clip.CurveValues(curve)[2] = 4.0f;
    EXPECT_EQ(clip.FindCurve("speed"), curve);
    EXPECT_EQ(clip.FindCurve("none"), -1);
    EXPECT_NEAR(clip.SampleCurve(curve, 0.15f), 3.0f, 1e-5f);

    clip.AddEvent({0.15f, "FootStep", std::int32_t{1}});
    clip.AddEvent({0.05f, "Sound", std::string("whoosh")});
    ASSERT_EQ(clip.Events().size(), 2u);
    EXPECT_EQ(clip.Events()[0].operation, "Sound");
    std::vector<std::string> seen;
    clip.ForEachEvent(0.1f, 0.3f, [&](const engine::ClipEvent& a_e) { seen.push_back(a_e.operation); });
    EXPECT_EQ(seen, (std::vector<std::string>{"FootStep", "Sound"}));  // 0.15, then 0.25 in the next cycle

    clip.SetBodyPartTrack(
        engine::EBodyPart::LeftHand,
        {{{0, 0, 0}, {}, {1, 1, 1}}, {{1, 0, 0}, {}, {1, 1, 1}}, {{2, 0, 0}, {}, {1, 1, 1}}});
    EXPECT_TRUE(clip.HasBodyPartTrack(engine::EBodyPart::LeftHand));
    EXPECT_FALSE(clip.HasBodyPartTrack(engine::EBodyPart::RightFoot));
    EXPECT_NEAR(clip.SampleBodyPart(engine::EBodyPart::LeftHand, 0.05f).translation.x, 0.5f, 1e-5f);
    std::string why;
    EXPECT_TRUE(clip.Validate(why)) << why;
}

}  // namespace
