// Playback slots: the sine-ease weights, release below dt, slot reuse, dominance, jumps,
// composites, blended clips and the playback speed.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "animation/core/OrvoAnimator.h"
#include "engine/animation/Clip.h"
#include "engine/core/Log.h"
#include "tests/animation/support/AnimatorFixture.h"

namespace Orvo
{
namespace
{

using orvotest::AnimatorScene;
using orvotest::Character;
using orvotest::DatabaseBuilder;

struct SlotFixture : ::testing::Test
{
    AnimatorScene scene;
    DatabaseBuilder builder;
    OrvoAnimator* animator = nullptr;
    int walk = 0;  // looping clip, poses from walkStart
    int walkStart = 0;
    int run = 0;
    int runStart = 0;

    void SetUp() override
    {
        walk = builder.AddClip(1.0f, true);
        walkStart = builder.LastStartPose();
        run = builder.AddClip(1.0f, true, 3.0f);
        runStart = builder.LastStartPose();
    }
    void Start()
    {
        Character& hero = scene.AddCharacter(builder.Build());
        animator = hero.animator;
        animator->Initialize();
        animator->p_currentDeltaTime = 0.1f;
    }
    const PoseData& Pose(int a_id) { return builder.Data().Poses[static_cast<std::size_t>(a_id)]; }
    const OrvoPlayableState& Slot(int a_i) const
    {
        return animator->AnimationStates()[static_cast<std::size_t>(a_i)];
    }
    float MixerSum() const
    {
        float sum = 0.0f;
        for (int i = 0; i < animator->MixerPlayable().InputCount(); ++i)
        {
            sum += animator->MixerPlayable().InputWeight(i);
        }
        return sum;
    }
};

TEST_F(SlotFixture, NewSlotEasesInAndTheOldOneDecaysAndIsReleased)
{
    Start();
    animator->BlendToPose(Pose(runStart + 2), 1.0f);
    ASSERT_EQ(animator->m_primaryBlendChannel, 1);
    EXPECT_EQ(Slot(1).BlendStatus, EBlendStatus::Chosen);
    // The tiny start weight until UpdateBlending sets the real one.
    EXPECT_GT(animator->MixerPlayable().InputWeight(1), 0.0f);

    struct Step
    {
        float primary;
        float decaying;
        int dominant;
        EBlendStatus oldStatus;
    };
    const float s60 = std::sin(1.5707964f * 2.0f / 3.0f);
    const Step steps[] = {
        {0.5f, 1.0f, 0, EBlendStatus::Dominant},
        {s60, 0.5f, 1, EBlendStatus::Decaying},
        {1.0f, 1.0f - s60, 1, EBlendStatus::Decaying},
        {1.0f, 0.0f, 1, EBlendStatus::None},  // 0 < dt: released
    };
    for (const Step& step : steps)
    {
        animator->UpdateBlending();
        EXPECT_NEAR(Slot(1).Weight, step.primary, 1e-5f);
        EXPECT_NEAR(Slot(0).Weight, step.decaying, 1e-5f);
        EXPECT_EQ(animator->m_dominantBlendChannel, step.dominant);
        EXPECT_EQ(Slot(0).BlendStatus, step.oldStatus);
        EXPECT_NEAR(MixerSum(), 1.0f, 1e-5f);
    }
    EXPECT_EQ(animator->m_dominantPose.PoseId, runStart + 2);
    EXPECT_EQ(Slot(1).BlendStatus, EBlendStatus::Dominant);
    // A released slot keeps its node connected at weight 0 until it is reused.
    EXPECT_TRUE(animator->MixerPlayable().Input(0).IsValid());
    EXPECT_FLOAT_EQ(animator->MixerPlayable().InputWeight(0), 0.0f);
}

TEST_F(SlotFixture, ReleaseHappensInTheFirstUpdateBelowDt)
{
    Start();
    animator->p_currentDeltaTime = 0.05f;  // T = 0.3: decay 1 - sin(pi/2 * n / 6)
    animator->BlendToPose(Pose(runStart), 1.0f);
    int released = 0;
    for (int n = 1; n <= 8 && released == 0; ++n)
    {
        animator->UpdateBlending();
        if (Slot(0).BlendStatus == EBlendStatus::None)
        {
            released = n;
        }
    }
    // Decay weights before each update: n=5 -> 1 - sin(75 deg) = 0.034 < 0.05.
    EXPECT_EQ(released, 6);

    // The released slot 0 still holds its node; a jump must clear it before reusing input 0.
    const engine::AnimNode stale = animator->MixerPlayable().Input(0);
    ASSERT_TRUE(stale.IsValid());
    engine::LogCapture log;
    animator->JumpToPose(Pose(walkStart + 3), 1.0f);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_FALSE(stale.IsValid());
    EXPECT_NE(animator->MixerPlayable().Input(0), stale);
    EXPECT_EQ(animator->MixerPlayable().Input(0).GetClip(), builder.Data().Clips[0].get());
}

TEST_F(SlotFixture, NineChoicesOnEightSlotsReuseTheWeakest)
{
    Start();
    animator->p_currentDeltaTime = 0.01f;
    for (int choice = 1; choice <= 7; ++choice)
    {
        animator->BlendToPose(Pose(runStart + choice), 1.0f);
        EXPECT_EQ(animator->m_primaryBlendChannel, choice) << "free slots are taken in order";
        animator->UpdateBlending();
    }
    for (int choice = 8; choice <= 9; ++choice)
    {
        int weakest = 0;
        for (int i = 1; i < 8; ++i)
        {
            if (Slot(i).Weight < Slot(weakest).Weight)
            {
                weakest = i;
            }
        }
        ASSERT_NE(Slot(weakest).BlendStatus, EBlendStatus::None);
        animator->BlendToPose(Pose(walkStart + choice - 7), 1.0f);
        EXPECT_EQ(animator->m_primaryBlendChannel, weakest);
        EXPECT_EQ(Slot(weakest).StartPoseId, walkStart + choice - 7);
        EXPECT_EQ(Slot(weakest).BlendStatus, EBlendStatus::Chosen);
        animator->UpdateBlending();
    }
    EXPECT_EQ(animator->AnimationStates().size(), 8u);
}

TEST_F(SlotFixture, EqualWeightsLeaveTheLowerSlotDominant)
{
    Start();
    animator->m_playbackSpeed = 10.0f;  // one update takes the new slot to full weight
    animator->BlendToPose(Pose(runStart + 1), 1.0f);
    animator->UpdateBlending();
    EXPECT_FLOAT_EQ(Slot(1).Weight, 1.0f);
    EXPECT_FLOAT_EQ(Slot(0).Weight, 1.0f);
    EXPECT_EQ(animator->m_dominantBlendChannel, 0);
    EXPECT_NEAR(animator->MixerPlayable().InputWeight(0), 0.5f, 1e-6f);
}

TEST_F(SlotFixture, AllWeightsDecayedGivesTheDominantSlotATenth)
{
    Start();
    animator->m_playbackSpeed = 0.0f;  // the primary never grows
    animator->BlendToPose(Pose(runStart + 1), 1.0f);
    animator->p_currentDeltaTime = 2.0f;  // the dominant slot's weight 1 is below dt: released
    animator->UpdateBlending();
    EXPECT_EQ(Slot(0).BlendStatus, EBlendStatus::None);
    // Nothing has weight: the scan names free slot 0, which has no pose; the dominant slot stays.
    EXPECT_EQ(animator->m_dominantBlendChannel, 0);
    EXPECT_FLOAT_EQ(Slot(0).Weight, 0.1f);
    EXPECT_EQ(animator->m_dominantPose.PoseId, animator->m_chosenPose.PoseId);
    EXPECT_NEAR(MixerSum(), 1.0f, 1e-6f);  // the mixer never gets an all-zero set of weights
    EXPECT_FLOAT_EQ(animator->MixerPlayable().InputWeight(0), 1.0f);
}

TEST_F(SlotFixture, JumpClearsEverySlotAndPlaysSlotZeroFullyBlended)
{
    Start();
    animator->BlendToPose(Pose(runStart + 1), 1.0f);
    animator->UpdateBlending();
    animator->BlendToPose(Pose(runStart + 3), 1.0f);
    const int nodesBefore = animator->OrvoPlayableGraph().NodeCount();
    animator->JumpToPose(Pose(walkStart + 4), 1.0f);
    for (int i = 1; i < 8; ++i)
    {
        EXPECT_EQ(Slot(i).BlendStatus, EBlendStatus::None);
        EXPECT_EQ(Slot(i).StartPoseId, -1);
        EXPECT_FALSE(animator->MixerPlayable().Input(i).IsValid());
    }
    EXPECT_EQ(Slot(0).BlendStatus, EBlendStatus::Dominant);
    EXPECT_FLOAT_EQ(Slot(0).Age, animator->m_matchBlendTime);
    EXPECT_EQ(Slot(0).StartPoseId, walkStart + 4);
    EXPECT_EQ(animator->m_dominantPose.PoseId, walkStart + 4);
    const engine::AnimNode node = animator->MixerPlayable().Input(0);
    ASSERT_TRUE(node.IsValid());
    EXPECT_NEAR(node.Time(), 0.4f, 1e-6f);
    EXPECT_NEAR(node.PreviousTime(), 0.4f, 1e-6f);  // set twice: no root motion from the jump
    EXPECT_FLOAT_EQ(animator->MixerPlayable().InputWeight(0), 1.0f);
    EXPECT_LT(animator->OrvoPlayableGraph().NodeCount(), nodesBefore);
}

TEST_F(SlotFixture, JumpToAnInvalidClipAndBlendToANegativeAnimationDoNothing)
{
    Start();
    PoseData bad = Pose(runStart);
    bad.PrimaryClipId = 99;
    animator->JumpToPose(bad, 1.0f);
    bad = Pose(runStart);
    bad.AnimId = -1;
    animator->BlendToPose(bad, 1.0f);
    EXPECT_EQ(animator->m_primaryBlendChannel, 0);
    EXPECT_EQ(Slot(0).StartPoseId, animator->m_chosenPose.PoseId);
    EXPECT_EQ(Slot(1).BlendStatus, EBlendStatus::None);
}

TEST(PlaybackSlots, CompositeBeforeAndAfterClipAEnds)
{
    AnimatorScene scene;
    DatabaseBuilder builder;
    builder.AddClip(1.0f, true);
    const int composite = builder.AddComposite(0.5f, 0.5f);
    const int start = builder.LastStartPose();
    std::shared_ptr<OrvoAnimData> data = builder.Build();
    Character& hero = scene.AddCharacter(data);
    OrvoAnimator& a = *hero.animator;
    a.Initialize();
    a.p_currentDeltaTime = 0.1f;
    ASSERT_EQ(data->Composites[static_cast<std::size_t>(composite)].ClipALength, 0.5f);

    // Chosen past clip A: clip B alone, at the offset time.
    a.BlendToPose(data->Poses[static_cast<std::size_t>(start + 6)], 1.0f);
    engine::AnimNode late = a.MixerPlayable().Input(a.m_primaryBlendChannel);
    EXPECT_EQ(late.Type(), engine::EAnimNodeType::Clip);
    EXPECT_EQ(late.GetClip(), data->Clips[2].get());
    EXPECT_NEAR(late.Time(), 0.1f, 1e-5f);

    // Chosen in clip A: a two-input mixer that switches to B once the slot's time passes A.
    a.BlendToPose(data->Poses[static_cast<std::size_t>(start + 3)], 1.0f);
    const int slot = a.m_primaryBlendChannel;
    engine::AnimNode mixer = a.MixerPlayable().Input(slot);
    ASSERT_EQ(mixer.Type(), engine::EAnimNodeType::Mixer);
    ASSERT_EQ(mixer.InputCount(), 2);
    EXPECT_FLOAT_EQ(mixer.InputWeight(0), 1.0f);
    EXPECT_FLOAT_EQ(mixer.InputWeight(1), 0.0f);
    EXPECT_NEAR(mixer.Input(0).Time(), 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(mixer.Input(1).Speed(), 1.0f);

    a.UpdateBlending();  // age 0.1: x = 0.4
    a.UpdateComplexAnims();
    EXPECT_FLOAT_EQ(mixer.InputWeight(0), 1.0f);
    a.UpdateBlending();  // 0.2 -> 0.5, not past
    a.UpdateComplexAnims();
    EXPECT_FLOAT_EQ(mixer.InputWeight(0), 1.0f);
    a.UpdateBlending();  // 0.3 -> 0.6
    a.UpdateComplexAnims();
    EXPECT_FLOAT_EQ(mixer.InputWeight(0), 0.0f);
    EXPECT_FLOAT_EQ(mixer.InputWeight(1), 1.0f);
    EXPECT_NEAR(mixer.Input(1).Time(), 0.1f, 1e-5f);
    EXPECT_NEAR(mixer.Input(1).PreviousTime(), 0.1f, 1e-5f);

    // A jump takes the composite's clips with it: script, layer mixer, main mixer and one clip.
    a.JumpToPose(data->Poses[0], 1.0f);
    EXPECT_EQ(a.OrvoPlayableGraph().NodeCount(), 4);
}

TEST(PlaybackSlots, BlendedClipsAndBlendSpaces)
{
    AnimatorScene scene;
    DatabaseBuilder builder;
    builder.AddClip(1.0f, true);
    builder.AddBlendClip({1.0f}, {1.0f});
    const int single = builder.LastStartPose();
    builder.AddBlendClip({1.0f, 2.0f}, {0.7f, 0.3f});
    const int pair = builder.LastStartPose();
    builder.AddBlendSpace({1.0f, 2.0f, 4.0f}, {engine::Vec2(1, 0), engine::Vec2(0, 0), engine::Vec2(0, 1)},
                          true);
    const int space = builder.LastStartPose();
    std::shared_ptr<OrvoAnimData> data = builder.Build();
    Character& hero = scene.AddCharacter(data);
    OrvoAnimator& a = *hero.animator;
    a.Initialize();

    a.BlendToPose(data->Poses[static_cast<std::size_t>(single + 2)], 1.0f);
    EXPECT_EQ(a.MixerPlayable().Input(a.m_primaryBlendChannel).Type(), engine::EAnimNodeType::Clip);

    a.BlendToPose(data->Poses[static_cast<std::size_t>(pair + 2)], 1.0f);
    engine::AnimNode blend = a.MixerPlayable().Input(a.m_primaryBlendChannel);
    ASSERT_EQ(blend.InputCount(), 2);
    EXPECT_FALSE(blend.NormalizesWeights());
    EXPECT_FLOAT_EQ(blend.InputWeight(0), 0.7f);
    EXPECT_FLOAT_EQ(blend.InputWeight(1), 0.3f);
    EXPECT_EQ(a.m_curBlendSpaceChannel, a.m_primaryBlendChannel);

    // Clip 0 is the one at the origin (length 2); with normalised time the others scale by
    // their length over it.
    a.BlendToPose(data->Poses[static_cast<std::size_t>(space + 2)], 1.0f);
    engine::AnimNode spaceNode = a.MixerPlayable().Input(a.m_primaryBlendChannel);
    ASSERT_EQ(spaceNode.InputCount(), 3);
    EXPECT_FLOAT_EQ(spaceNode.InputWeight(0), 1.0f);
    EXPECT_FLOAT_EQ(spaceNode.InputWeight(1), 0.0f);
    EXPECT_NEAR(spaceNode.Input(0).Time(), 0.2f, 1e-5f);
    EXPECT_NEAR(spaceNode.Input(1).Time(), 0.1f, 1e-5f);
    EXPECT_NEAR(spaceNode.Input(1).Speed(), 0.5f, 1e-5f);
    EXPECT_NEAR(spaceNode.Input(2).Time(), 0.4f, 1e-5f);
    EXPECT_NEAR(spaceNode.Input(2).Speed(), 2.0f, 1e-5f);
}

TEST_F(SlotFixture, PlaybackSpeed)
{
    Start();
    animator->SetPlaybackSpeed(-1.0f, false);
    EXPECT_FLOAT_EQ(animator->PlaybackSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(animator->DesiredPlaybackSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(animator->MixerPlayable().Input(0).Speed(), 0.0f);

    // Smoothed: the speed moves by at most the rate per second, and the clip already playing
    // follows it (from a standstill it takes the speed itself).
    animator->SetPlaybackSpeed(2.0f, true);
    animator->p_currentDeltaTime = 0.5f;
    animator->UpdatePlaybackSpeed();
    EXPECT_FLOAT_EQ(animator->PlaybackSpeed(), 0.5f);
    EXPECT_FLOAT_EQ(animator->MixerPlayable().Input(0).Speed(), 0.5f);
    for (int i = 0; i < 5; ++i)
    {
        animator->UpdatePlaybackSpeed();
    }
    EXPECT_FLOAT_EQ(animator->PlaybackSpeed(), 2.0f);
    EXPECT_FLOAT_EQ(animator->MixerPlayable().Input(0).Speed(), 2.0f);

    // A new slot plays at speed times the speed factor, and keeps that factor as the speed moves.
    animator->BlendToPose(Pose(runStart + 1), 1.5f);
    const int slot = animator->m_primaryBlendChannel;
    EXPECT_FLOAT_EQ(animator->MixerPlayable().Input(slot).Speed(), 3.0f);
    animator->SetPlaybackSpeed(1.0f, true);
    animator->UpdatePlaybackSpeed();
    EXPECT_FLOAT_EQ(animator->PlaybackSpeed(), 1.5f);
    EXPECT_FLOAT_EQ(animator->MixerPlayable().Input(slot).Speed(), 2.25f);
    EXPECT_FLOAT_EQ(animator->MixerPlayable().Input(0).Speed(), 1.5f);

    // Written at once: the primary slot takes the value, the fading one keeps pace.
    animator->SetPlaybackSpeed(3.0f, false);
    EXPECT_FLOAT_EQ(animator->MixerPlayable().Input(slot).Speed(), 3.0f);
    EXPECT_FLOAT_EQ(animator->MixerPlayable().Input(0).Speed(), 3.0f);
}

TEST_F(SlotFixture, ResetPlayableGraphDropsExtraLayers)
{
    Start();
    engine::AnimNode layers = animator->LayerMixerPlayable();
    layers.SetInputCount(5);
    layers.ConnectInput(3, animator->OrvoPlayableGraph().CreateMixerNode(1), 0.4f);
    layers.SetInputWeight(1, 0.7f);
    animator->ResetPlayableGraph();
    EXPECT_EQ(layers.InputCount(), 3);
    EXPECT_FLOAT_EQ(layers.InputWeight(0), 1.0f);
    EXPECT_FLOAT_EQ(layers.InputWeight(1), 0.0f);
}

}  // namespace
}  // namespace Orvo

namespace Orvo
{
namespace
{

TEST_F(SlotFixture, AZeroAuthoredBlendTimeBlendsAtOnce)
{
    Start();
    animator->m_matchBlendTime = 0.0f;  // authored values are not clamped like the property
    animator->BlendToPose(Pose(runStart + 1), 1.0f);
    animator->UpdateBlending();
    EXPECT_FLOAT_EQ(Slot(1).Weight, 1.0f);
    EXPECT_EQ(Slot(0).BlendStatus, EBlendStatus::None);  // its decay is over at once
    EXPECT_EQ(animator->m_dominantBlendChannel, 1);
    EXPECT_FLOAT_EQ(animator->MixerPlayable().InputWeight(1), 1.0f);
}

}  // namespace
}  // namespace Orvo
