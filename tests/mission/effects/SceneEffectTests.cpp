// The scene effects: the HUD element's slide-in and fade-out, the flickering lamp, lamps
// switched by the player's distance, the shadow distance and surface kinds from a scene file.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/render/Display.h"
#include "engine/render/Light.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/tween/Tweener.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "mission/effects/ImageAnimator.h"
#include "mission/effects/LightFlicker.h"
#include "mission/effects/LightOptimize.h"
#include "mission/effects/SceneEffectTypes.h"
#include "mission/effects/ShadowDistance.h"
#include "mission/effects/SurfaceType.h"

namespace
{
using engine::Vec2;

// Builds small scenes from JSON text, steps them in frames of 0.02 s and compares the public
// fields of the effect components with values worked out by hand. Much of the behaviour happens
// while a scene loads, such as taking start values, starting an animation or switching off for
// want of a partner, so several checks run before any step. Where load-time messages matter, the
// log capture is created before the load.
constexpr float k_frame = 1.0f / 50.0f;  // one physics step per frame

// Scenes come from text so that the components are created as authored: every field set and
// every node present before OnCreate.
bool Load(engine::World& a_world, const std::string& a_nodes)
{
    // Runs on every load, several times in one process, so registering the same types again has to
    // be harmless.
    RegisterSceneEffectTypes();
    // The argument is one node object or several separated by commas, since it is placed inside
    // the array as it is. The result is false when the scene is rejected.
    return a_world.LoadSceneFromText("{\"nodes\": [" + a_nodes + "]}", "effects.json");
}

// Steps whole frames until the time is covered: 0.3 s takes 15, while 0.25 s rounds up to 13, or
// 0.26 s. The allowance of 1e-4 stops rounding in the running sum from adding one more.
void Advance(engine::World& a_world, float a_seconds)
{
    for (float t = 0.0f; t < a_seconds - 1e-4f; t += k_frame)
    {
        a_world.Step(k_frame);
    }
}

// A panel and the animator that moves it, on separate nodes, so that the animator's node can start
// inactive while the panel stays active. The tweener is created before the load because an
// animation may start during it.
struct Hud
{
    engine::World world;
    engine::Tweener tweener{world};
    engine::Image* image = nullptr;
    engine::CanvasGroup* group = nullptr;
    ImageAnimator* animator = nullptr;

    Hud(const std::string& a_edge, bool a_onEnabled, bool a_active = true)
    {
        world.SetPhysicsDelta(k_frame);
        // The animator names its target by the id "panel", which the Panel node in the scene text
        // below carries.
        const std::string node =
            R"({"name": "Animator", "active": )" + std::string(a_active ? "true" : "false") +
            R"(, "components": [{"type": "ImageAnimator", "fields": {"imageResource": "panel",
                "desiredEdge": ")" +
            a_edge + R"(", "distanceFromStart": 30, "onEnabled": )" + (a_onEnabled ? "true" : "false") +
            "}}]}";
        // The panel starts at (100, 40) and fully transparent, the values the expected positions
        // and fades are counted from.
        EXPECT_TRUE(Load(world, R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
                {"name": "Panel", "id": "panel", "components": [
                    {"type": "Image", "fields": {"m_anchoredPosition": [100, 40]}},
                    {"type": "CanvasGroup", "fields": {"m_alpha": 0}}]}]},)" +
                                    node));
        image = world.FindByName("Panel")->GetComponent<engine::Image>();
        group = world.FindByName("Panel")->GetComponent<engine::CanvasGroup>();
        // The argument true lets the search reach an inactive node, which is needed when a_active
        // is false.
        animator = world.FindFirst<ImageAnimator>(true);
    }
};

// An edge name and where the panel must stand right after the jump, before any frame has moved it
// back.
struct EdgeCase
{
    const char* edge;
    Vec2 jumped;
};

TEST(ImageAnimator, ShowingSlidesInFromTheEdgeAndHidingFadesOutInPlace)
{
    // The offset is 30 along one axis from (100, 40), with y pointing up: TOP gives 40 + 30 = 70
    // and LEFT gives 100 - 30 = 70.
    const EdgeCase cases[] = {{"TOP", {100.0f, 70.0f}},
                              {"BOTTOM", {100.0f, 10.0f}},
                              {"RIGHT", {130.0f, 40.0f}},
                              {"LEFT", {70.0f, 40.0f}}};
    for (const EdgeCase& c : cases)
    {
        SCOPED_TRACE(c.edge);
        Hud hud(c.edge, false);
        ImageAnimator& animator = *hud.animator;
        EXPECT_EQ(animator.rect.Get(), hud.image);
        EXPECT_EQ(animator.startPosition, (Vec2{100.0f, 40.0f}));

        // The call toggles: this first one shows the panel and the next one hides it. The jump to
        // the edge happens within the call.
        animator.FadeInPlace();
        EXPECT_TRUE(animator.fadeState);
        EXPECT_EQ(hud.image->m_anchoredPosition, c.jumped);
        Advance(hud.world, 0.25f);
        // Halfway: on the way in from the edge and fading in.
        EXPECT_GT(hud.group->m_alpha, 0.1f);
        EXPECT_LT(hud.group->m_alpha, 0.99f);
        EXPECT_NE(hud.image->m_anchoredPosition, c.jumped);
        EXPECT_NE(hud.image->m_anchoredPosition, animator.startPosition);
        // Together with the 13 frames before, these 15 make 0.56 s, by which time both the slide
        // and the fade must have ended.
        Advance(hud.world, 0.3f);
        EXPECT_FLOAT_EQ(hud.group->m_alpha, 1.0f);
        EXPECT_EQ(hud.image->m_anchoredPosition, animator.startPosition);

        // Hiding changes only the alpha. The position is checked at the call and halfway, so a
        // slide back out would be caught.
        animator.FadeInPlace();
        EXPECT_FALSE(animator.fadeState);
        EXPECT_EQ(hud.image->m_anchoredPosition, animator.startPosition);
        Advance(hud.world, 0.25f);
        EXPECT_EQ(hud.image->m_anchoredPosition, animator.startPosition);
        EXPECT_LT(hud.group->m_alpha, 0.9f);
        Advance(hud.world, 0.3f);
        EXPECT_FLOAT_EQ(hud.group->m_alpha, 0.0f);
    }
}

TEST(ImageAnimator, PlaysOnEnableOnlyWhenAskedAndNeedsItsGroup)
{
    // The node is loaded inactive so that the test itself triggers the enabling, and the effect
    // can be compared before and after.
    Hud playing("LEFT", true, false);
    EXPECT_FALSE(playing.animator->fadeState);
    playing.animator->GetNode().SetActive(true);
    EXPECT_TRUE(playing.animator->fadeState);
    EXPECT_EQ(playing.image->m_anchoredPosition, (Vec2{70.0f, 40.0f}));

    Hud quiet("LEFT", false, false);
    quiet.animator->GetNode().SetActive(true);
    EXPECT_FALSE(quiet.animator->fadeState);
    EXPECT_EQ(quiet.image->m_anchoredPosition, (Vec2{100.0f, 40.0f}));

    // This animator has no target at all. The capture starts after the load, so the single message
    // counted is the one from the call, and the state must not toggle.
    engine::World world;
    ASSERT_TRUE(Load(world, R"({"name": "Bare", "components": [{"type": "ImageAnimator"}]})"));
    engine::LogCapture log;
    auto* bare = world.FindByName("Bare")->GetComponent<ImageAnimator>();
    bare->FadeInPlace();
    EXPECT_FALSE(bare->fadeState);
    EXPECT_TRUE(log.Has("ImageAnimator on Bare: no image group with a UI element to animate"));
    EXPECT_EQ(log.Count(), 1u);
}

// A lamp at intensity 0.8 with a flicker on the same node. The argument is the inside of the
// flicker's JSON fields object, so one field or several can be set.
struct Lamp
{
    engine::World world;
    engine::Light* light = nullptr;
    LightFlicker* flicker = nullptr;

    explicit Lamp(const std::string& a_fields)
    {
        world.SetPhysicsDelta(k_frame);
        EXPECT_TRUE(
            Load(world, R"({"name": "Lamp", "components": [{"type": "Light", "fields": {"m_intensity": 0.8}},
            {"type": "LightFlicker", "fields": {)" +
                            a_fields + "}}]}"));
        light = world.FindByName("Lamp")->GetComponent<engine::Light>();
        flicker = world.FindByName("Lamp")->GetComponent<LightFlicker>();
    }
};

TEST(LightFlicker, EasesLinearlyToEachTargetThenDrawsTheNextInRange)
{
    // A fixed seed makes the run repeatable. That matters because a new target is recognised below
    // by its changed value, so two equal draws in a row would be missed.
    engine::Random::Global().Seed(7);
    Lamp lamp(R"("AccelerateTime": 0.1)");
    LightFlicker& flicker = *lamp.flicker;
    // Creation took the lamp's level and ran one step (with the frame delta, 0 before a frame).
    EXPECT_FLOAT_EQ(flicker._lastIntensity, 0.8f);
    // The first target is 1.0, the top of the range checked below, which makes the first step
    // predictable.
    EXPECT_FLOAT_EQ(flicker._targetIntensity, 1.0f);
    EXPECT_FLOAT_EQ(lamp.light->m_intensity, 0.8f);

    lamp.world.Step(k_frame);
    // One frame covers 0.02 of the 0.1 s ramp, a fifth of the gap of 0.2, so the level goes from
    // 0.8 to 0.84.
    EXPECT_NEAR(lamp.light->m_intensity, 0.8f + 0.2f * (k_frame / 0.1f), 1e-5f);

    float lastTarget = flicker._targetIntensity;
    int targets = 0;
    for (int i = 0; i < 500; ++i)
    {
        // Both ends of the ramp are read before the step, because the step that finishes a ramp
        // replaces them.
        const float from = flicker._lastIntensity;
        const float to = flicker._targetIntensity;
        lamp.world.Step(k_frame);
        const float level = lamp.light->m_intensity;
        // The level may never overshoot either end; the margin only absorbs rounding.
        EXPECT_GE(level, std::min(from, to) - 1e-6f);
        EXPECT_LE(level, std::max(from, to) + 1e-6f);
        // A changed target means that the ramp just ended: the level has reached the old target,
        // becomes the start of the next ramp, and the timer is back at 0.
        if (flicker._targetIntensity != lastTarget)
        {
            ++targets;
            EXPECT_NEAR(level, to, LightFlicker::Tolerance);
            EXPECT_EQ(flicker._lastIntensity, level);
            EXPECT_GE(flicker._targetIntensity, 0.6f);
            EXPECT_LE(flicker._targetIntensity, 1.0f);
            EXPECT_EQ(flicker._timePassed, 0.0f);
            lastTarget = flicker._targetIntensity;
        }
    }
    // 0.1 s ramps of 0.02 s steps: a new target every 5 steps.
    EXPECT_EQ(targets, 100);
}

// With no gap to ease over, the step must end the ramp at once. Equal limits of 0.9 leave only one
// possible draw, so no seed is needed.
TEST(LightFlicker, ATargetEqualToTheLevelIsReplacedOnTheNextStep)
{
    Lamp lamp(R"("MinLightIntensity": 0.9, "MaxLightIntensity": 0.9)");
    LightFlicker& flicker = *lamp.flicker;
    flicker._targetIntensity = flicker._lastIntensity = 0.5f;
    lamp.world.Step(k_frame);
    // The lamp still shows the old level in this step; the new target only affects later ones.
    EXPECT_FLOAT_EQ(lamp.light->m_intensity, 0.5f);
    EXPECT_FLOAT_EQ(flicker._targetIntensity, 0.9f);
    EXPECT_EQ(flicker._timePassed, 0.0f);
}

// The component gives up during the load, so the capture has to exist before it. The step
// afterwards shows that the message is not repeated.
TEST(LightFlicker, WithoutALampLogsAndSwitchesItselfOff)
{
    engine::World world;
    engine::LogCapture log;
    ASSERT_TRUE(Load(world, R"({"name": "Dark", "components": [{"type": "LightFlicker"}]})"));
    EXPECT_FALSE(world.FindByName("Dark")->GetComponent<LightFlicker>()->IsEnabledSelf());
    EXPECT_TRUE(log.Has("LightFlicker on Dark: no Light on the object"));
    world.Step(k_frame);
    EXPECT_EQ(log.Count(), 1u);
}

// Nearer than the limit switches the lamp on and farther switches it off, while exactly at the
// limit nothing changes. Each distance is tried from both starting states to tell switching from
// keeping.
TEST(LightOptimize, SwitchesByDistanceAndKeepsItsStateAtExactlyTheLimit)
{
    struct Case
    {
        float distance;
        bool litBefore;
        bool litAfter;
    };
    const Case cases[] = {{3.0f, false, true}, {3.0f, true, true},  {5.0f, false, false},
                          {5.0f, true, true},  {7.0f, true, false}, {7.0f, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.distance) + (c.litBefore ? " lit" : " dark"));
        engine::World world;
        // Lamp and player share x and y, so the distance is just the difference in z: for 3 the
        // lamp stands at z = 5 and the player at z = 2.
        ASSERT_TRUE(Load(world, R"({"name": "Hero", "tag": "Player", "position": [1, 0, 2]},
            {"name": "Lamp", "position": [1, 0, )" +
                                    std::to_string(2.0f + c.distance) + R"(], "components": [
                {"type": "Light", "enabled": )" +
                                    (c.litBefore ? "true" : "false") + R"(},
                {"type": "LightOptimize", "fields": {"availableDistance": 5}}]})"));
        const engine::Node* lamp = world.FindByName("Lamp");
        world.Step(k_frame);
        EXPECT_FLOAT_EQ(lamp->GetComponent<LightOptimize>()->Distance, c.distance);
        EXPECT_EQ(lamp->GetComponent<engine::Light>()->IsEnabledSelf(), c.litAfter);
    }
}

// The distance has no meaning without a tagged player, so the component must turn itself off while
// loading, with one message.
TEST(LightOptimize, WithoutAPlayerLogsAndSwitchesItselfOff)
{
    engine::World world;
    engine::LogCapture log;
    ASSERT_TRUE(
        Load(world, R"({"name": "Lamp", "components": [{"type": "Light"}, {"type": "LightOptimize"}]})"));
    EXPECT_FALSE(world.FindByName("Lamp")->GetComponent<LightOptimize>()->IsEnabledSelf());
    EXPECT_TRUE(log.Has("LightOptimize on Lamp: no object tagged \"Player\""));
    EXPECT_EQ(log.Count(), 1u);
}

// Puts the effects together in one scene to show that they load side by side without a message.
// The display and the tweener exist before the load because the shadow distance and the banner's
// animation take effect during it.
TEST(SceneEffects, AuthoredInASceneFile)
{
    engine::World world;
    engine::Display display{world};
    engine::Tweener tweener{world};
    // The surface kind is written once by name and once by number, where 1 must come out as wood.
    const char* scene = R"(
        {"name": "Hero", "tag": "Player"},
        {"name": "Settings", "components": [{"type": "ShadowDistance", "fields": {"shadowDistance": 45}}]},
        {"name": "Plate", "components": [{"type": "SurfaceType", "fields": {"TypeOfSurface": "glass"}}]},
        {"name": "Crate", "components": [{"type": "SurfaceType", "fields": {"TypeOfSurface": 1}}]},
        {"name": "Lamp", "position": [0, 0, 20], "components": [
            {"type": "Light"}, {"type": "LightOptimize", "fields": {"availableDistance": 15}},
            {"type": "LightFlicker", "fields": {"MinLightIntensity": 0.2, "AccelerateTime": 0.3}}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Banner", "id": "banner", "components": [
                {"type": "Image", "fields": {"m_anchoredPosition": [0, 200]}}, {"type": "CanvasGroup"},
                {"type": "ImageAnimator", "fields": {"imageResource": "banner", "desiredEdge": "RIGHT",
                                                     "distanceFromStart": 80, "onEnabled": true}}]}]})";
    engine::LogCapture log;
    ASSERT_TRUE(Load(world, scene));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_FLOAT_EQ(display.GetShadowDistance(), 45.0f);
    EXPECT_EQ(world.FindByName("Plate")->GetComponent<SurfaceType>()->TypeOfSurface, Surface::glass);
    EXPECT_EQ(world.FindByName("Crate")->GetComponent<SurfaceType>()->TypeOfSurface, Surface::wood);
    auto* banner = world.FindByName("Banner")->GetComponent<ImageAnimator>();
    EXPECT_TRUE(banner->fadeState);
    // The start position is recorded before the jump, so it stays (0, 200) while the banner
    // already stands 80 to the right.
    EXPECT_EQ(banner->startPosition, (Vec2{0.0f, 200.0f}));
    EXPECT_EQ(banner->GetComponent<engine::Image>()->m_anchoredPosition, (Vec2{80.0f, 200.0f}));
    EXPECT_FLOAT_EQ(world.FindByName("Lamp")->GetComponent<LightFlicker>()->MinLightIntensity, 0.2f);
    // The lamp is 20 units from the player and its limit is 15, so one step must switch it off.
    world.Step(k_frame);
    EXPECT_FALSE(world.FindByName("Lamp")->GetComponent<engine::Light>()->IsEnabledSelf());

    // A surface name that is not known must fail the whole load and log one error, instead of
    // falling back to some default kind.
    EXPECT_FALSE(Load(
        world,
        R"({"name": "P", "components": [{"type": "SurfaceType", "fields": {"TypeOfSurface": "stone"}}]})"));
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
}

}  // namespace
