// Blend spaces: the weights at the listed positions, every smoothing mode frame by frame at 30
// and 60 fps, the position interface and its clamps, and the loop blend.

#include <gtest/gtest.h>

#include <cmath>

#include "animation/core/OrvoAnimator.h"
#include "tests/animation/support/AnimatorFixture.h"

namespace Orvo
{
namespace
{

using orvotest::AnimatorScene;
using orvotest::Character;
using orvotest::DatabaseBuilder;

// Sets up a plain looping clip next to a blend space of three clips at (0, 0), (1, 0) and (0, 1).
// Tests call Start themselves, then either use the weighting functions directly or make the blend
// space dominant through HoldBlendSpace first. The builder is a member because the tests look up
// poses and blend-space data in it after the build.
struct BlendSpaceFixture : ::testing::Test
{
    AnimatorScene scene;
    DatabaseBuilder builder;
    Character* hero = nullptr;
    OrvoAnimator* animator = nullptr;
    int clipStart = 0;
    int space = 0;

    void Start()
    {
        builder.AddClip(1.0f, true);
        // Read before the blend space is added, so that it refers to the plain clip.
        clipStart = builder.LastStartPose();
        space = builder.AddBlendSpace({1.0f, 1.0f, 1.0f}, {{0, 0}, {1, 0}, {0, 1}}, true);
        // The blend space's own rates, used by the two Unique modes. They differ per axis, and
        // from the default rates set later, so that a mode reading the wrong pair gives a wrong
        // position.
        builder.Data().BlendSpaces[0].Smoothing = {0.1f, 0.2f};
        hero = &scene.AddCharacter(builder.Build());
        animator = hero->animator;
        animator->Initialize();
        // The tests call the update functions without stepping the scene, so the frame time has to
        // be set here.
        animator->p_currentDeltaTime = 1.0f / 60.0f;
    }
    const PoseData& Pose(int a_id) { return builder.Data().Poses[static_cast<std::size_t>(a_id)]; }
    // Loop-blends into the blend space and eases its slot in until it is dominant.
    void HoldBlendSpace()
    {
        ASSERT_TRUE(animator->BeginLoopBlend(space, 0.0f, 0.0f));
        // 40 updates at 1/60 s cover about 0.67 s, enough for the new slot to finish blending in.
        for (int i = 0; i < 40; ++i)
        {
            animator->UpdateBlending();
        }
        // A fatal assertion in a helper leaves just the helper; the calling test would carry on.
        ASSERT_EQ(animator->m_dominantPose.AnimType, EOrvoAnimtype::BlendSpace);
    }
    // The first index picks the mixer slot, the second a clip within the blend space playing in
    // that slot.
    float InputWeight(int a_slot, int a_input) const
    {
        return animator->MixerPlayable().Input(a_slot).InputWeight(a_input);
    }
};

TEST_F(BlendSpaceFixture, WeightsAtTheListedPositions)
{
    Start();
    struct Case
    {
        std::vector<engine::Vec2> positions;
        engine::Vec2 at;
        std::vector<float> weights;
    };
    // Weights add up to 1 and a position beyond the outermost clip gives that clip everything, as
    // at (2, 0) and (-1, 0). On the line of three, 0.7 lies 0.2 into the 0.5 gap between the
    // second and third clip, or 0.4 of the way, giving 0.6 and 0.4 and nothing for the first.
    const Case cases[] = {
        {{{0, 0}, {1, 0}}, {0.25f, 0}, {0.75f, 0.25f}},
        {{{0, 0}, {1, 0}}, {2, 0}, {0, 1}},
        {{{0, 0}, {1, 0}}, {-1, 0}, {1, 0}},
        {{{0, 0}, {1, 0}, {0, 1}}, {0, 0}, {1, 0, 0}},
        {{{0, 0}, {1, 0}, {0, 1}}, {0.5f, 0.5f}, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}},
        {{{0, 0}}, {0.7f, -3}, {1}},
        // A line of three (walk, jog, run by speed): linear between neighbours.
        {{{0, 0}, {0.5f, 0}, {1, 0}}, {0.7f, 0}, {0, 0.6f, 0.4f}},
        // Two clips on the same spot share it instead of dividing by zero.
        {{{0, 0}, {0, 0}, {1, 0}}, {0, 0}, {0.5f, 0.5f, 0}},
    };
    for (const Case& c : cases)
    {
        // Written to the field because the public setter clamps to [-1, 1], which would turn the 2
        // and -3 in the table into other positions.
        animator->m_blendSpacePosition = c.at;
        animator->CalculateBlendSpaceWeightings(c.positions);
        const std::span<const float> w = animator->BlendSpaceWeightings();
        // Asserted before the loop, which indexes the expected weights by the same counter.
        ASSERT_EQ(w.size(), c.weights.size());
        for (std::size_t i = 0; i < w.size(); ++i)
        {
            EXPECT_NEAR(w[i], c.weights[i], 1e-5f) << "at (" << c.at.x << ", " << c.at.y << ") clip " << i;
        }
    }
}

// Repeats the expected smoothing beside the animator and compares the two after each of three
// frames, for both frame rates.
TEST_F(BlendSpaceFixture, EverySmoothingModeFrameByFrameAt30And60Fps)
{
    Start();
    HoldBlendSpace();
    animator->SetDefaultBlendSpaceSmoothRate({0.25f, 0.5f});
    struct Case
    {
        EBlendSpaceSmoothing mode;
        float rateX;  // per 1/60 s
        float rateY;
    };
    // The plain modes apply the x rate to both axes, the 2D modes take x and y separately. Lerp
    // modes use the default rates, Unique modes those of the blend space.
    const Case cases[] = {
        {EBlendSpaceSmoothing::Lerp, 0.25f, 0.25f},
        {EBlendSpaceSmoothing::Lerp2D, 0.25f, 0.5f},
        {EBlendSpaceSmoothing::Unique, 0.1f, 0.1f},
        {EBlendSpaceSmoothing::Unique2D, 0.1f, 0.2f},
    };
    const engine::Vec2 target{1.0f, 1.0f};
    for (const float fps : {60.0f, 30.0f})
    {
        for (const Case& c : cases)
        {
            // The mode has to be set before the position, because without smoothing a new position
            // is taken over at once.
            animator->SetDefaultBlendSpaceSmoothType(c.mode);
            animator->m_blendSpacePosition = {0, 0};
            animator->SetBlendSpacePosition(target.x, target.y);
            EXPECT_EQ(animator->BlendSpacePosition(), engine::Vec2(0, 0)) << "smoothed: set only requests";
            animator->p_currentDeltaTime = 1.0f / fps;
            // Rates are per 1/60 s, so at 30 fps they double: 0.25 becomes 0.5 and 0.1 becomes
            // 0.2. The y rate of 0.5 reaches 1 and lands on the target in the first frame; the
            // limit of 1 prevents any overshoot.
            const float fx = std::min(1.0f, c.rateX * 60.0f / fps);
            const float fy = std::min(1.0f, c.rateY * 60.0f / fps);
            float x = 0.0f;
            float y = 0.0f;
            for (int frame = 1; frame <= 3; ++frame)
            {
                animator->UpdateBlendSpaces();
                // Closes a fraction of the remaining distance. With 0.25 the position runs 0.25,
                // 0.4375, 0.578 towards 1.
                x += (target.x - x) * fx;
                y += (target.y - y) * fy;
                const engine::Vec2 p = animator->BlendSpacePosition();
                EXPECT_NEAR(p.x, x, 1e-5f)
                    << static_cast<int>(c.mode) << " at " << fps << " fps, frame " << frame;
                EXPECT_NEAR(p.y, y, 1e-5f)
                    << static_cast<int>(c.mode) << " at " << fps << " fps, frame " << frame;
                // The dominant slot's inputs carry the weights of the played position.
                const std::span<const float> w = animator->BlendSpaceWeightings();
                for (int i = 0; i < 3; ++i)
                {
                    EXPECT_FLOAT_EQ(InputWeight(animator->m_dominantBlendChannel, i),
                                    w[static_cast<std::size_t>(i)]);
                }
            }
        }
    }
    // Lerp at 0.25: a quarter of the remaining way per frame at 60 fps, half of it at 30.
    animator->SetDefaultBlendSpaceSmoothType(EBlendSpaceSmoothing::Lerp);
    for (const auto& [fps, fraction] : {std::pair{60.0f, 0.25f}, std::pair{30.0f, 0.5f}})
    {
        // Resets the played position alone. The desired position is still (1, 1) from the loops
        // above, and that is what the update moves towards.
        animator->m_blendSpacePosition = {0, 0};
        animator->p_currentDeltaTime = 1.0f / fps;
        animator->UpdateBlendSpaces();
        EXPECT_NEAR(animator->BlendSpacePosition().x, fraction, 1e-6f) << fps;
    }
}

TEST_F(BlendSpaceFixture, NoneJumpsAtOnceAndTheStepLeavesThePositionAlone)
{
    Start();
    HoldBlendSpace();
    animator->SetBlendSpacePosition(3.0f, -2.0f);
    EXPECT_EQ(animator->DesiredBlendSpacePosition(), engine::Vec2(1, -1)) << "clamped to [-1, 1]";
    EXPECT_EQ(animator->BlendSpacePosition(), engine::Vec2(1, -1));
    // (1, -1) lies past clip 1 at (1, 0) on the far side from clip 2.
    EXPECT_NEAR(InputWeight(animator->m_curBlendSpaceChannel, 1), 1.0f, 1e-6f);
    // Played and desired position already agree, so a further update must not move it.
    animator->UpdateBlendSpaces();
    EXPECT_EQ(animator->BlendSpacePosition(), engine::Vec2(1, -1));

    // Setting one axis keeps the other: x stays 1 here, and y stays 0.5 when x is then clamped
    // from -4 to -1.
    animator->SetBlendSpacePositionY(0.5f);
    EXPECT_EQ(animator->BlendSpacePosition(), engine::Vec2(1, 0.5f));
    animator->SetBlendSpacePositionX(-4.0f);
    EXPECT_EQ(animator->BlendSpacePosition(), engine::Vec2(-1, 0.5f));
    animator->ResetBlendSpacePositions();
    EXPECT_EQ(animator->BlendSpacePosition(), engine::Vec2(0, 0));
}

// The position setters look at the chosen pose, so a request made while a plain clip is chosen is
// dropped, not stored for the next blend space.
TEST_F(BlendSpaceFixture, PositionsAreIgnoredWhileAPlainClipIsChosen)
{
    Start();
    // Chooses the plain clip explicitly, so the test does not depend on where the animator
    // started.
    animator->m_chosenPose = Pose(clipStart);
    animator->SetBlendSpacePosition(0.5f, 0.5f);
    animator->SetBlendSpacePositionX(0.5f);
    animator->ResetBlendSpacePositions();
    EXPECT_EQ(animator->DesiredBlendSpacePosition(), engine::Vec2(0, 0));
    EXPECT_EQ(animator->BlendSpacePosition(), engine::Vec2(0, 0));
    EXPECT_EQ(animator->MixerPlayable().Input(0).InputCount(), 0) << "the clip slot has no inputs to weight";
}

// Covers refusal, entry, holding and leaving of the loop blend state in turn, through real scene
// steps once it has begun.
TEST_F(BlendSpaceFixture, LoopBlendHoldsTheBlendSpaceWithoutSearchingUntilItEnds)
{
    Start();
    const std::uint32_t matching = static_cast<std::uint32_t>(EOrvoStates::Matching);
    const std::uint32_t loopBlend = static_cast<std::uint32_t>(EOrvoStates::LoopBlend);
    // The database holds one blend space, index 0, so -1 and 1 lie just outside on either side. A
    // refused call must leave the state as it was.
    EXPECT_FALSE(animator->BeginLoopBlend(-1, 0, 0));
    EXPECT_FALSE(animator->BeginLoopBlend(1, 0, 0));
    EXPECT_EQ(animator->CurrentStateId(), matching);
    // Ending a loop blend that is not running has no effect.
    animator->EndLoopBlend();
    EXPECT_EQ(animator->CurrentStateId(), matching);

    // The current pose sits at 0.4 s: the blend space's pose at 0.4 s is the cheapest entry.
    animator->m_curInterpolatedPose = Pose(builder.Data().BlendSpaces[0].StartPoseId + 4);
    ASSERT_TRUE(animator->BeginLoopBlend(space, 2.0f, 0.0f));
    EXPECT_EQ(animator->CurrentStateId(), loopBlend);
    EXPECT_EQ(animator->m_chosenPose.PoseId, builder.Data().BlendSpaces[0].StartPoseId + 4);
    EXPECT_EQ(animator->BlendSpacePosition(), engine::Vec2(2, 0)) << "taken as given, not clamped";
    EXPECT_EQ(animator->DesiredBlendSpacePosition(), engine::Vec2(2, 0));
    // At (2, 0) the position is past the clip at (1, 0), which takes the full weight. This is
    // checked before any update, so the slot does not begin with unset weights.
    EXPECT_NEAR(InputWeight(animator->m_primaryBlendChannel, 1), 1.0f, 1e-6f) << "weighted at once";

    // A moving goal would make the search pick the plain clip; no search runs while it lasts.
    hero->generator->SetVelocity(engine::Vec3(0, 0, 1));
    // One second of frames, long enough for the blend-space slot to become dominant.
    for (int frame = 0; frame < 60; ++frame)
    {
        scene.Step(1.0f / 60.0f);
    }
    EXPECT_EQ(animator->CurrentStateId(), loopBlend);
    EXPECT_EQ(animator->m_chosenPose.AnimType, EOrvoAnimtype::BlendSpace);
    // Dominance passed to the blend-space slot: the played position restarted at position 0.
    EXPECT_EQ(animator->m_dominantPose.AnimType, EOrvoAnimtype::BlendSpace);
    EXPECT_EQ(animator->BlendSpacePosition(), engine::Vec2(0, 0));

    // Leaving the state returns the animator to matching straight away, without waiting for a
    // frame.
    animator->EndLoopBlend();
    EXPECT_EQ(animator->CurrentStateId(), matching);
}

}  // namespace
}  // namespace Orvo
