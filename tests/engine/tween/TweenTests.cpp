// Tweens: values along the way and at the end whatever the frame rate, replacement of a running
// tween on the same property, and misuse.

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/tween/Tweener.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UIElement.h"

namespace engine::test
{
namespace
{

// Animates properties by stepping a World and compares their values at chosen frame times. The
// fixture ties a Tweener to a World and gives one node a CanvasGroup and a UIElement, so alpha,
// anchored position and local scale can be tweened side by side. Tests start tweens through the
// Tweener, step the World, and read the properties straight from the objects. The members depend
// on their declaration order: the World must be built before the Tweener and node that use it, and
// it is destroyed after the Tweener.
struct TweenScene
{
    World world;
    Tweener tweens{world};
    Node& node = world.CreateNode("Panel");
    CanvasGroup& group = node.AddComponent<CanvasGroup>();
    UIElement& element = node.AddComponent<UIElement>();
};

// Runs frames of a_delta until the frame time reaches a_until (within a tolerance).
void RunUntil(World& a_world, float a_delta, double a_until)
{
    // a_until is an absolute frame time, not a duration, so a later call carries on from where the
    // last one stopped. The 1e-6 absorbs rounding in the summed deltas; without it, ten steps of
    // 0.05 that add up to just under 0.5 would cause an eleventh.
    while (a_world.GetTime().FrameTime() + 1e-6 < a_until)
    {
        a_world.Step(a_delta);
    }
}

TEST(Tweens, ValuesDependOnTimeNotFrameRateAndEndExactlyOnTheTarget)
{
    // The times checked below fall on whole frames at each of these rates; 0.3 s, for example, is
    // 9, 18 and 30 frames.
    for (const int fps : {30, 60, 100})
    {
        SCOPED_TRACE(fps);
        const float delta = 1.0f / static_cast<float>(fps);
        TweenScene scene;
        // Start values are set before the tweens are created, because a tween runs from the value
        // the property has then.
        scene.group.m_alpha = 0.0f;
        scene.element.m_anchoredPosition = {0.0f, -50.0f};
        const TweenId fade = scene.tweens.FadeAlpha(scene.group, 1.0f, 0.5f, EEase::Linear);
        const TweenId move = scene.tweens.MoveAnchored(scene.element, {0.0f, 0.0f}, 0.5f);  // OutQuad
        scene.tweens.Scale(scene.node, {2.0f, 2.0f, 2.0f}, 1.0f, EEase::InOutSine);

        RunUntil(scene.world, delta, 0.3);
        EXPECT_NEAR(scene.group.m_alpha, 0.6f, 1e-4f);
        // At 0.3 s of 0.5 s the progress is 0.6, which OutQuad maps to 0.6 * 1.4 = 0.84, so y is
        // -50 + 42 = -8.
        EXPECT_NEAR(scene.element.m_anchoredPosition.y, -50.0f + 50.0f * (0.6f * (2.0f - 0.6f)), 1e-3f);

        // The frame that reaches 0.5 s writes the targets exactly and ends both tweens.
        RunUntil(scene.world, delta, 0.5);
        EXPECT_EQ(scene.group.m_alpha, 1.0f);
        EXPECT_EQ(scene.element.m_anchoredPosition, Vec2(0.0f, 0.0f));
        EXPECT_FALSE(scene.tweens.IsRunning(fade));
        EXPECT_FALSE(scene.tweens.IsRunning(move));
        // The scale tween is half way through its 1 s, where InOutSine gives 0.5, so the scale is
        // midway between 1 and 2.
        EXPECT_NEAR(scene.node.LocalScale().x, 1.5f, 1e-4f);

        RunUntil(scene.world, delta, 1.0);
        EXPECT_EQ(scene.node.LocalScale(), Vec3(2.0f, 2.0f, 2.0f));
        EXPECT_EQ(scene.tweens.RunningCount(), 0u);
    }
}

TEST(Tweens, ANewTweenOnTheSamePropertyReplacesTheRunningOneFromWhereItIs)
{
    TweenScene scene;
    scene.group.m_alpha = 0.0f;
    const TweenId in = scene.tweens.FadeAlpha(scene.group, 1.0f, 1.0f, EEase::Linear);
    const TweenId move = scene.tweens.MoveAnchored(scene.element, {100.0f, 0.0f}, 1.0f, false, EEase::Linear);
    RunUntil(scene.world, 0.05f, 0.5);
    EXPECT_NEAR(scene.group.m_alpha, 0.5f, 1e-5f);

    // The new fade starts from the alpha reached so far, 0.5. At 0.6 s it has run 0.1 of 0.25 s,
    // or 40 percent, which leaves 0.5 * 0.6 = 0.3.
    const TweenId out = scene.tweens.FadeAlpha(scene.group, 0.0f, 0.25f, EEase::Linear);
    EXPECT_FALSE(scene.tweens.IsRunning(in));
    EXPECT_TRUE(scene.tweens.IsRunning(move));  // another property of the same object runs on
    RunUntil(scene.world, 0.05f, 0.6);
    EXPECT_NEAR(scene.group.m_alpha, 0.3f, 1e-5f);
    RunUntil(scene.world, 0.05f, 0.75);
    EXPECT_EQ(scene.group.m_alpha, 0.0f);
    EXPECT_FALSE(scene.tweens.IsRunning(out));
    // Runs on to 1.0 s, when the replaced fade-in would have ended at alpha 1 and when the move
    // reaches its target.
    RunUntil(scene.world, 0.05f, 1.0);
    EXPECT_EQ(scene.group.m_alpha, 0.0f);  // the replaced fade-in never comes back
    EXPECT_EQ(scene.element.m_anchoredPosition.x, 100.0f);
}

TEST(Tweens, StartTimingZeroDurationSnappingKillAndDestroyedTargets)
{
    TweenScene scene;
    scene.world.Step(0.1f);
    // Started between frames: it starts at the current frame time and moves in the next frame.
    scene.tweens.FadeAlpha(scene.group, 0.0f, 0.0f);
    // Even with zero duration the call itself writes nothing; the alpha keeps its initial 1 until
    // the next Step.
    EXPECT_EQ(scene.group.m_alpha, 1.0f);
    scene.world.Step(0.1f);
    EXPECT_EQ(scene.group.m_alpha, 0.0f);

    const TweenId snapped = scene.tweens.MoveAnchored(scene.element, {10.0f, 0.0f}, 1.0f, true, EEase::Linear);
    scene.world.Step(0.33f);
    // Linear progress of 0.33 over 10 units is 3.3, which snapping turns into the whole number 3.
    EXPECT_EQ(scene.element.m_anchoredPosition.x, 3.0f);
    // Completing writes the target within this call, with no Step needed.
    scene.tweens.Kill(snapped, /*complete*/ true);
    EXPECT_EQ(scene.element.m_anchoredPosition.x, 10.0f);

    scene.tweens.Scale(scene.node, {3.0f, 3.0f, 3.0f}, 1.0f);
    scene.node.Destroy();
    scene.world.Step(0.1f);
    scene.world.Step(0.1f);
    // Only 0.2 s of the 1 s tween has passed, so a count of zero means it was dropped with its
    // target, not that it finished.
    EXPECT_EQ(scene.tweens.RunningCount(), 0u);
}

TEST(Tweens, MisuseIsOneErrorAndStartsNothing)
{
    TweenScene scene;
    LogCapture capture;
    // An id of 0 means that no tween was started.
    EXPECT_EQ(scene.tweens.FadeAlpha(scene.group, 0.0f, -1.0f), 0u);
    EXPECT_EQ(scene.tweens.FadeAlpha(scene.group, std::numeric_limits<float>::quiet_NaN(), 1.0f), 0u);
    EXPECT_EQ(scene.tweens.RunningCount(), 0u);
    World other;
    Node& lonely = other.CreateNode("NoTweener");
    // The static call has only the target to go by, so it looks for a Tweener in that node's
    // World, and this second World was given none.
    EXPECT_EQ(Tweener::ScaleTo(lonely, {2.0f, 2.0f, 2.0f}, 1.0f), 0u);
    // Comparing the whole list checks the order as well, and that each misuse logs exactly one
    // error.
    EXPECT_EQ(capture.Texts(LogLevel::Error),
              (std::vector<std::string>{"Tweener: duration must be finite and not negative, got -1",
                                        "Tweener: the target value is not finite",
                                        "Tweener: this World has no Tweener; the tween is not started"}));
}

}  // namespace
}  // namespace engine::test
