// The demo's stick timeline and motion-quality figures on hand-made input, where the right
// answers are known.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "apps/demo/FeatureShowcase.h"
#include "apps/demo/HeldSections.h"
#include "apps/demo/MotionQuality.h"
#include "apps/demo/StickTimeline.h"

namespace
{
using engine::Vec3;
using orvodemo::MotionQuality;
using orvodemo::StickTimeline;

constexpr float k_dt = 1.0f / 60.0f;

TEST(StickTimeline, RampsHoldsAndWraps)
{
    std::string why;
    const auto timeline = StickTimeline::Parse(R"({"maxSpeed": 2.0, "keys": [
        {"time": 0, "stick": [0, 0], "label": "stand"},
        {"time": 1, "stick": [0, 1], "label": "go"},
        {"time": 2, "stick": [1, 0], "strafe": true, "facing": [0, 2]},
        {"time": 4, "stick": [0, 0], "strafe": false}]})",
                                               "t", why);
    ASSERT_TRUE(timeline.has_value()) << why;
    EXPECT_FLOAT_EQ(timeline->MaxSpeed(), 2.0f);
    EXPECT_FLOAT_EQ(timeline->Duration(), 4.0f);

    const orvodemo::StickSample half = timeline->Sample(0.5);
    EXPECT_FLOAT_EQ(half.stick.y, 0.5f);
    EXPECT_EQ(half.label, "stand");
    EXPECT_FALSE(half.strafe);

    // Strafe, facing (normalised) and label hold from their key; the stick ramps on.
    const orvodemo::StickSample strafing = timeline->Sample(3.0);
    EXPECT_TRUE(strafing.strafe);
    EXPECT_FLOAT_EQ(strafing.facing.y, 1.0f);
    EXPECT_FLOAT_EQ(strafing.stick.x, 0.5f);
    EXPECT_EQ(strafing.label, "go");

    // Past the end the clock wraps, so offset characters run the same timeline.
    EXPECT_FLOAT_EQ(timeline->Sample(4.5).stick.y, timeline->Sample(0.5).stick.y);
    EXPECT_FALSE(timeline->Sample(4.0).strafe);
}

TEST(StickTimeline, RejectsBadFilesWithOneLine)
{
    const struct
    {
        const char* text;
        const char* problem;
    } cases[] = {
        {"[1, 2]", "not a valid JSON object"},
        {R"({"keys": [{"time": 0, "stick": [0, 0]}]})", "at least two keys"},
        {R"({"keys": [{"time": 0.5, "stick": [0, 0]}, {"time": 1, "stick": [0, 0]}]})",
         "first key must be at time 0"},
        {R"({"keys": [{"time": 0, "stick": [0, 0]}, {"time": 0, "stick": [0, 0]}]})", "increase strictly"},
        {R"({"keys": [{"time": 0, "stick": [0, 1.5]}, {"time": 1, "stick": [0, 0]}]})",
         "each value in [-1, 1]"},
        {R"({"keys": [{"time": 0, "stick": [0, 0], "speed": 1}, {"time": 1, "stick": [0, 0]}]})",
         "unknown field 'speed'"},
        {R"({"keys": [{"time": 0, "stick": [0, 0], "facing": [0, 0]}, {"time": 1, "stick": [0, 0]}]})",
         "non-zero"},
        {R"({"maxSpeed": -1, "keys": [{"time": 0, "stick": [0, 0]}, {"time": 1, "stick": [0, 0]}]})",
         "positive"},
    };
    for (const auto& c : cases)
    {
        std::string why;
        EXPECT_FALSE(StickTimeline::Parse(c.text, "f.json", why).has_value()) << c.text;
        EXPECT_NE(why.find("Stick timeline 'f.json': "), std::string::npos) << why;
        EXPECT_NE(why.find(c.problem), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
    std::string why;
    EXPECT_FALSE(StickTimeline::Load("/no/such/stick.json", why).has_value());
    EXPECT_NE(why.find("cannot read the file"), std::string::npos) << why;
}

// Joints: 0 = hips, 1 = left foot, 2 = right foot. The character walks at 1 m/s along z; the
// left foot stays planted (world still) and low, the right foot swings at 2 m/s, 20 cm up.
TEST(MotionQuality, PlantedFootSkateTrackingPopsAndSwitches)
{
    MotionQuality quality;
    const std::vector<std::uint8_t> body = {1, 1, 1};
    const int lookAhead = static_cast<int>(std::lround(MotionQuality::k_lookAhead / k_dt));
    for (int frame = 1; frame <= 120; ++frame)
    {
        const float t = static_cast<float>(frame) * k_dt;
        const Vec3 root{0.0f, 0.0f, t};
        std::vector<Vec3> joints = {
            root + Vec3{0.0f, 1.0f, 0.0f}, {-0.1f, 0.08f, 0.3f}, {0.1f, 0.28f, 2.0f * t}};
        // A 3 cm slide of the "planted" right foot's track would count; here only the left
        // foot's track says planted, and it is still.
        quality.AddFrame(k_dt, joints, body, {1, 2}, {true, false}, frame % 30 == 0);
        // Wanted 10 cm to the side of where the character will be.
        quality.AddTracking(frame, lookAhead, root, root + Vec3{0.1f, 0.0f, MotionQuality::k_lookAhead});
    }
    const orvodemo::QualityFigures f = quality.Figures();
    EXPECT_NEAR(f.footSkateTrackCmPerS, 0.0, 1e-3);
    EXPECT_EQ(f.plantedTrackFrames, 119);
    // The height test finds only the left foot low (the right one is 20 cm higher).
    EXPECT_NEAR(f.footSkateHeightCmPerS, 0.0, 1e-3);
    EXPECT_NEAR(f.trackingErrorM, 0.1, 1e-3);
    EXPECT_EQ(f.trackingSamples, 120 - lookAhead);
    EXPECT_EQ(f.posePops, 0);
    EXPECT_EQ(f.poseSwitches, 4);
    EXPECT_NEAR(f.seconds, 2.0, 1e-4);
}

TEST(MotionQuality, SlidingFeetAndPopsAreCounted)
{
    // Pops at 20 m/s: the 30 m/s jump below counts, the 10 m/s teleports of joint 0 would not
    // even if they were body joints.
    MotionQuality quality(20.0f);
    const std::vector<std::uint8_t> body = {0, 1, 1};  // joint 0 carries the root, not the body
    for (int frame = 1; frame <= 60; ++frame)
    {
        const float t = static_cast<float>(frame) * k_dt;
        // Both feet on the ground and said planted, sliding at 0.5 m/s; joint 0 teleports every
        // frame (not counted); the right foot jumps 0.5 m in frame 30 (a pop).
        const float jump = frame >= 30 ? 0.5f : 0.0f;
        std::vector<Vec3> joints = {{10.0f * static_cast<float>(frame), 0.0f, 0.0f},
                                    {0.5f * t, 0.08f, 0.0f},
                                    {0.5f * t + jump, 0.08f, 0.3f}};
        quality.AddFrame(k_dt, joints, body, {1, 2}, {true, true}, false);
    }
    const orvodemo::QualityFigures f = quality.Figures();
    EXPECT_EQ(f.posePops, 1);
    // 59 speed samples per foot at 50 cm/s, one of the right foot's at 3050 cm/s.
    EXPECT_NEAR(f.footSkateTrackCmPerS, (118.0 * 50.0 + 3000.0) / 118.0, 0.5);
    EXPECT_NEAR(f.footSkateHeightCmPerS, f.footSkateTrackCmPerS, 1e-6);
    EXPECT_TRUE(std::isnan(f.trackingErrorM));
    EXPECT_TRUE(std::isnan(f.rootOffsetMaxM));
}

TEST(MotionQuality, RootOffsetMaxAndPercentileAndAPopSpeedAboveTheMotion)
{
    MotionQuality quality(40.0f);
    const std::vector<std::uint8_t> body = {1, 1, 1};
    for (int frame = 0; frame < 200; ++frame)
    {
        // A 0.5 m jump every frame (30 m/s) is under the 40 m/s pop speed.
        const float x = frame % 2 == 0 ? 0.0f : 0.5f;
        const std::vector<Vec3> joints = {{x, 1.0f, 0.0f}, {x, 0.0f, 0.0f}, {x, 0.0f, 0.2f}};
        quality.AddFrame(k_dt, joints, body, {1, 2}, {false, false}, false);
        // 196 frames 1 cm off, three 5 cm and one 1 m off.
        const bool some = frame == 50 || frame == 60 || frame == 70;
        quality.AddRootOffset(frame == 100 ? 1.0f : some ? 0.05f : 0.01f);
    }
    const orvodemo::QualityFigures f = quality.Figures();
    EXPECT_EQ(f.posePops, 0);
    EXPECT_TRUE(std::isnan(f.footSkateTrackCmPerS));  // never planted by a track: not measurable
    EXPECT_EQ(f.rootOffsetSamples, 200);
    EXPECT_FLOAT_EQ(static_cast<float>(f.rootOffsetMaxM), 1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(f.rootOffsetP99M), 0.05f);
}

// Walk 2 s at 1 m/s (asked 1.2), stop, stand 2 s coming to rest 0.5 s in; a held stand that
// never comes to rest; a 0.3 s tap too short to count as held.
TEST(HeldSections, AskedAchievedAndRest)
{
    std::string why;
    const auto stick = StickTimeline::Parse(R"({"keys": [
        {"time": 0, "stick": [0, 0.5], "label": "walk"},
        {"time": 2, "stick": [0, 0.5]},
        {"time": 2.1, "stick": [0, 0], "label": "stop"},
        {"time": 4.1, "stick": [0, 0]},
        {"time": 4.2, "stick": [0, 1], "label": "tap"},
        {"time": 4.5, "stick": [0, 1]},
        {"time": 4.6, "stick": [0, 0], "label": "stop again"},
        {"time": 6.0, "stick": [0, 0]}]})",
                                            "t", why);
    ASSERT_TRUE(stick.has_value()) << why;
    std::vector<orvodemo::FrameTrace> trace;
    for (int frame = 1; frame <= 360; ++frame)
    {
        orvodemo::FrameTrace f;
        f.time = static_cast<float>(frame) * k_dt;
        const bool walking = f.time <= 2.6f || f.time > 4.1f;
        f.speed = walking ? 1.0f : 0.0f;
        f.desiredSpeed = f.time <= 2.1f ? 1.2f : 0.0f;
        trace.push_back(f);
    }
    const std::vector<orvodemo::HeldSection> held = orvodemo::HeldSections::Measure(*stick, trace);
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held[0].label, "walk");
    EXPECT_FALSE(held[0].standing);
    EXPECT_NEAR(held[0].askedMps, 1.2, 1e-6);
    EXPECT_NEAR(held[0].achievedMps, 1.0, 1e-6);
    EXPECT_EQ(held[1].label, "stop");
    EXPECT_TRUE(held[1].standing);
    EXPECT_NEAR(held[1].restAfterS, 0.5, 2.0 * k_dt);
    EXPECT_EQ(held[2].label, "stop again");
    EXPECT_TRUE(std::isnan(held[2].restAfterS));
}

TEST(StickTimeline, BlendAndWaveHoldFromTheirKey)
{
    std::string why;
    const auto timeline = StickTimeline::Parse(R"({"keys": [
        {"time": 0, "stick": [0, 0]},
        {"time": 1, "stick": [0, 1], "blend": true, "wave": true},
        {"time": 2, "stick": [0, 1], "wave": false},
        {"time": 3, "stick": [0, 0], "blend": false}]})",
                                               "t", why);
    ASSERT_TRUE(timeline.has_value()) << why;
    EXPECT_FALSE(timeline->Sample(0.5).blend);
    EXPECT_TRUE(timeline->Sample(1.5).blend);
    EXPECT_TRUE(timeline->Sample(1.5).wave);
    EXPECT_TRUE(timeline->Sample(2.5).blend);
    EXPECT_FALSE(timeline->Sample(2.5).wave);
    EXPECT_FALSE(StickTimeline::Parse(R"({"keys": [{"time": 0, "stick": [0, 0], "wave": 1}, {"time": 1, "stick": [0, 0]}]})",
                                      "t", why));
    EXPECT_EQ(why, "Stick timeline 't': key 0: 'wave' must be true or false");
}

// Idle entry and secondary idles per standing section, the loop-blend speed error after its
// settling time, and the wave's figures, on a hand-made trace.
TEST(FeatureShowcase, StandsBlendErrorAndWave)
{
    std::vector<orvodemo::FrameTrace> trace;
    for (int f = 1; f <= 600; ++f)
    {
        orvodemo::FrameTrace t;
        t.time = static_cast<float>(f) / 60.0f;
        if (t.time > 2.0f && t.time <= 4.0f)
        {
            t.loopBlend = true;
            t.askedSpeed = 2.0f;
            // Off by 1 m/s while settling (not counted), then by 0.1 and once by 0.3.
            t.speed = t.time < 2.4f ? 1.0f : (f == 200 ? 2.3f : 2.1f);
            t.waveAsked = true;
            t.waveWeight = t.time > 3.0f ? 1.0f : 0.5f;
            t.handAboveHead = t.time > 3.0f ? 0.2f : -0.5f;
        }
        t.idle = t.time > 4.5f;
        t.secondaryIdle = (t.time > 6.0f && t.time <= 7.0f) || (t.time > 8.0f && t.time <= 9.0f);
        trace.push_back(t);
    }
    std::vector<orvodemo::HeldSection> held(3);
    held[0] = {"stand", 0.0f, 2.0f, true, 0.0, 0.0, 0.0};
    held[1] = {"blend", 2.0f, 4.0f, false, 2.0, 2.1, 0.0};
    held[2] = {"stop", 4.0f, 10.0f, true, 0.0, 0.0, 0.4};
    const orvodemo::ShowcaseFigures figures = orvodemo::FeatureShowcase::Measure(held, trace);
    ASSERT_EQ(figures.stands.size(), 2u);
    EXPECT_TRUE(std::isnan(figures.stands[0].idleAfterS)) << "never idle in the first stand";
    EXPECT_EQ(figures.stands[0].secondaryIdles, 0);
    EXPECT_NEAR(figures.stands[1].idleAfterS, 0.5, 1.0 / 60.0 + 1e-6);
    EXPECT_DOUBLE_EQ(figures.stands[1].restAfterS, 0.4);
    EXPECT_EQ(figures.stands[1].secondaryIdles, 2);
    EXPECT_EQ(figures.blendFrames, 90) << "2.5 s to 4.0 s after the 0.5 s settling";
    EXPECT_NEAR(figures.blendSpeedErrorMaxMps, 0.3, 1e-5);
    EXPECT_NEAR(figures.blendSpeedErrorMeanMps, (89 * 0.1 + 0.3) / 90, 1e-5);
    EXPECT_NEAR(figures.blendAskedMinMps, 2.0, 1e-6);
    EXPECT_NEAR(figures.waveWalkingS, 1.0, 1.0 / 60.0 + 1e-6);
    EXPECT_NEAR(figures.waveHandAboveHeadMaxM, 0.2, 1e-6);
}

}  // namespace
