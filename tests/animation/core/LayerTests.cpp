// Animation layers: input allocation, the guarded ids, the timed fades at their ends, slot
// cross-fades and recycling, IsDone and TimeRemaining, removal, and the warning texts.

#include <gtest/gtest.h>

#include "animation/core/OrvoAnimator.h"
#include "animation/core/OrvoLayer.h"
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

// Checks the layer operations of an animator by reading back both the layer objects and the inputs
// of the layer mixer they drive. The fixture adds one character on a looping 1 s clip and plays
// one frame, so the mixer exists before a test adds its first layer. Tests then work on ids
// returned by AddLayer, which are also mixer input indices. Timed changes advance in two ways:
// scene.Step() runs whole frames, while the cross-fade test first calls UpdateTransition() on the
// layer itself to see each step alone.
struct LayerFixture : ::testing::Test
{
    AnimatorScene scene;
    DatabaseBuilder builder;
    OrvoAnimator* animator = nullptr;
    std::shared_ptr<const engine::Clip> wave =
        std::make_shared<engine::Clip>(engine::Clip::Timed("wave", 1.0f, false));
    std::shared_ptr<const engine::Clip> look =
        std::make_shared<engine::Clip>(engine::Clip::Timed("look", 2.0f, true));

    void SetUp() override
    {
        builder.AddClip(1.0f, true);
        animator = scene.AddCharacter(builder.Build()).animator;
        scene.Step(0.1f);  // initialised, one frame played
        // The timed fades take their first step inside the Blend call, before another frame runs,
        // so the delta must already be 0.1 here: rate 2 then gives 0.2 at once.
        animator->p_currentDeltaTime = 0.1f;
    }
    engine::AnimNode LayerMixer() const { return animator->LayerMixerPlayable(); }
};

TEST_F(LayerFixture, AddLayerTakesInputTwoThenGrowsAndReusesEmptyInputs)
{
    // The mixer starts with three inputs and input 2 unused, so the first layer takes id 2 without
    // growing it; the second has to add input 3.
    ASSERT_EQ(LayerMixer().InputCount(), 3);
    // A null clip is refused with -1 and uses up no input, since the next call still gets id 2.
    EXPECT_EQ(animator->AddLayer(nullptr, 1.0f, false, nullptr), -1);
    EXPECT_EQ(animator->AddLayer(wave, 1.0f, false, nullptr), 2);
    EXPECT_EQ(LayerMixer().InputCount(), 3);
    EXPECT_EQ(animator->AddLayer(wave, 3.0f, true, nullptr), 3);
    EXPECT_EQ(LayerMixer().InputCount(), 4);
    EXPECT_FLOAT_EQ(LayerMixer().InputWeight(3), 1.0f) << "clamped";
    EXPECT_TRUE(LayerMixer().IsLayerAdditive(3));

    // Removing a layer empties its input but does not shrink the mixer, so the id of layer 3 stays
    // valid and id 2 becomes free for the next AddLayer.
    ASSERT_TRUE(animator->RemoveLayer(2, true));
    EXPECT_EQ(animator->GetLayer(2), nullptr);
    EXPECT_FALSE(LayerMixer().Input(2).IsValid()) << "its nodes are gone";
    EXPECT_FLOAT_EQ(LayerMixer().InputWeight(2), 0.0f);
    EXPECT_EQ(animator->AddLayer(look, 0.5f, false, nullptr), 2) << "the emptied input is reused";
    EXPECT_EQ(LayerMixer().InputCount(), 4);
}

TEST_F(LayerFixture, TheMotionMatchingAndControllerInputsAreGuarded)
{
    const int id = animator->AddLayer(wave, 0.5f, false, nullptr);
    engine::LogCapture log;
    // Ids 0 and 1 are refused silently, unlike the missing ids in the next test: the log must stay
    // empty and input 0 must keep weight 1.
    animator->SetLayerWeight(0, 0.2f);
    animator->SetLayerAdditive(0, true);
    animator->SetLayerClip(1, look);
    animator->SetLayerMask(1, nullptr);
    EXPECT_FLOAT_EQ(LayerMixer().InputWeight(0), 1.0f);
    EXPECT_FALSE(LayerMixer().IsLayerAdditive(0));
    EXPECT_EQ(log.Count(), 0u);
    // The same call on an ordinary layer takes effect, which shows that the id decides the refusal
    // and not the clip.
    animator->SetLayerClip(id, look);
    EXPECT_EQ(animator->GetLayer(id)->PrimaryClip(), look);
}

TEST_F(LayerFixture, OperationsOnMissingLayersLogTheirLine)
{
    engine::LogCapture log;
    struct Case
    {
        // Each call is deferred in a function so that the loop can clear the log just before
        // running it.
        std::function<void()> call;
        engine::LogLevel level;
        const char* text;
    };
    // The two SetLayer overloads share one text but differ in level: the clip version logs an
    // error, the node version a warning.
    const Case cases[] = {
        {[&] { animator->SetLayer(7, wave, 1, false, nullptr); }, engine::LogLevel::Error,
         "Could not set layer. Layer does not exist."},
        {[&] { animator->SetLayer(7, animator->MixerPlayable(), 1, false, nullptr); },
         engine::LogLevel::Warning, "Could not set layer. Layer does not exist."},
        {[&] { animator->RemoveLayer(7, true); }, engine::LogLevel::Warning,
         "Could not remove Orvo Layer. The player doesn't exist"},
        {[&] { animator->SetLayerWeight(7, 1); }, engine::LogLevel::Warning,
         "Trying to set the layer weight on an OrvoLayer but the layer doesn't exist"},
        {[&] { animator->SetLayerAdditive(7, true); }, engine::LogLevel::Warning,
         "Trying to set layer additive on an OrvoLayer but the layer doesn't exist"},
        {[&] { animator->SetLayerMask(7, nullptr); }, engine::LogLevel::Error,
         "Trying to set a layer mask before the playable graph is created. Aborting Operation"},
        {[&] { animator->SetControllerMask(nullptr); }, engine::LogLevel::Warning,
         "Cannot set animator controller mask on OrvoAnimator with a null mask"},
    };
    for (const Case& c : cases)
    {
        // Without this the count would include earlier cases. Reading the text through its level
        // below also checks that the line was logged at that level.
        log.Clear();
        c.call();
        ASSERT_EQ(log.Count(), 1u) << c.text;
        EXPECT_EQ(log.Texts(c.level).at(0), c.text);
    }
    // Missing layers otherwise: nothing at all.
    log.Clear();
    // These three calls ignore a missing layer without a line, and the transition must not put id
    // 7 on the list that the animator steps each frame.
    animator->TransitionLayerClip(7, wave, 1, 0);
    animator->BlendInLayer(7, 1, 1);
    animator->SetLayerClip(7, wave);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_TRUE(animator->TransitioningLayers().empty());
}

TEST_F(LayerFixture, TimedFadesStepOncePerFrameAndEndAtTheirTarget)
{
    const int id = animator->AddLayer(wave, 0.0f, false, nullptr);
    struct Case
    {
        bool in;
        float start;
        float rate;
        float target;
        std::vector<float> steps;  // the weight after the start and after each frame
    };
    // At dt 0.1 a rate of 2 moves 0.2 per step, so the third step would reach 0.6 and is held at
    // the target 0.5. In the last row 0.1 - 0.3 would be -0.2 and stops at 0.
    const Case cases[] = {
        {true, 0.0f, 2.0f, 0.5f, {0.2f, 0.4f, 0.5f}},
        {true, 0.0f, 4.0f, 3.0f, {0.4f, 0.8f, 1.0f}},  // a target above 1 fades to 1
        {false, 1.0f, 3.0f, 0.0f, {0.7f, 0.4f, 0.1f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        // Each case reuses the same layer, so the weight left by the previous fade has to be
        // overwritten first.
        animator->SetLayerWeight(id, c.start);
        if (c.in)
        {
            animator->BlendInLayer(id, c.rate, c.target);
        }
        else
        {
            animator->BlendOutLayer(id, c.rate, c.target);
        }
        OrvoLayer* layer = animator->GetLayer(id);
        for (std::size_t i = 0; i < c.steps.size(); ++i)
        {
            // Checked before stepping, because the first change has already happened in the Blend
            // call. The sequence still counts as running when the target is reached and ends one
            // frame later.
            EXPECT_NEAR(LayerMixer().InputWeight(id), c.steps[i], 1e-5f) << "step " << i;
            EXPECT_TRUE(animator->IsSequenceRunning(layer->FadeCoroutine)) << "step " << i;
            scene.Step(0.1f);
        }
        EXPECT_FALSE(animator->IsSequenceRunning(layer->FadeCoroutine)) << "ends the frame after it arrives";
        EXPECT_NEAR(LayerMixer().InputWeight(id), c.steps.back(), 1e-5f);
    }
    // A new fade stops the running one.
    animator->SetLayerWeight(id, 0.0f);
    animator->BlendInLayer(id, 1.0f, 1.0f);
    // Read before the second fade starts, so that the check below asks about the first sequence
    // whatever FadeCoroutine holds by then.
    const engine::SequenceId first = animator->GetLayer(id)->FadeCoroutine;
    animator->BlendOutLayer(id, 1.0f, 0.0f);
    EXPECT_FALSE(animator->IsSequenceRunning(first));
}

TEST_F(LayerFixture, CrossFadeStepsToTheEndAndRecyclesTheWeakerSlot)
{
    const int id = animator->AddLayer(wave, 1.0f, false, nullptr);
    OrvoLayer& layer = *animator->GetLayer(id);
    // The layer already plays in slot 0, so the new clip goes into slot 1, which becomes primary
    // at once although its weight still has to rise.
    animator->TransitionLayerClip(id, look, 4.0f, 0.5f);
    ASSERT_EQ(animator->TransitioningLayers().size(), 1u);
    EXPECT_EQ(layer.PrimaryInputId(), 1);
    EXPECT_FLOAT_EQ(layer.PrimaryClipTime(), 0.5f);
    EXPECT_EQ(layer.PrimaryClip(), wave) << "a transition does not change the primary clip";
    struct Step
    {
        float old;
        float primary;
        bool done;
    };
    // Rate 4 at dt 0.1: 0.4 per step; the old slot is destroyed once it falls below zero.
    const Step steps[] = {{0.6f, 0.4f, false}, {0.2f, 0.8f, false}, {0.0f, 1.2f, false}, {0.0f, 1.6f, true}};
    // The slot weights are raw and may pass 1, while the mixer gets them divided by their sum.
    // After the third step the old slot is 0 and the new one 1.2, so the mixer weight is 1.2 / 1.2
    // = 1. Done is reported only by the following call.
    for (const Step& s : steps)
    {
        EXPECT_EQ(layer.UpdateTransition(0.1f), s.done);
        EXPECT_NEAR(layer.SubLayerWeights()[0], s.old, 1e-5f);
        EXPECT_NEAR(layer.SubLayerWeights()[1], s.primary, 1e-5f);
        const float sum = s.old + s.primary;
        EXPECT_NEAR(layer.Mixer().InputWeight(1), s.primary / sum, 1e-5f);
    }
    EXPECT_FALSE(layer.Mixer().Input(0).IsValid()) << "the faded-out slot's node is destroyed";

    // Both slots busy: the next transition replaces the one with the smaller mixer weight.
    layer.TransitionToClip(wave, 4.0f, 0.0f);  // slot 0 (empty)
    layer.UpdateTransition(0.1f);              // slot 0 at 0.4 / 2.0, slot 1 at 1.2 / 2.0... weaker is 0
    ASSERT_TRUE(layer.Mixer().Input(0).IsValid());
    ASSERT_TRUE(layer.Mixer().Input(1).IsValid());
    // The recycling below has a clear answer only if slot 0 is the lighter one, so this is
    // asserted first.
    ASSERT_LT(layer.Mixer().InputWeight(0), layer.Mixer().InputWeight(1));
    // Kept to prove that recycling leaves the heavier slot's node in place instead of rebuilding
    // both.
    const engine::AnimNode stronger = layer.Mixer().Input(1);
    layer.TransitionToClip(look, 4.0f, 0.0f);
    EXPECT_EQ(layer.PrimaryInputId(), 0);
    EXPECT_EQ(layer.Mixer().Input(1), stronger);
    EXPECT_EQ(layer.Mixer().Input(0).GetClip(), look.get());

    // The animator's per-frame step drops the layer from its list once the fade is done.
    for (int frame = 0; frame < 20 && !animator->TransitioningLayers().empty(); ++frame)
    {
        // The limit of 20 frames makes a layer that stays on the list fail the check below instead
        // of looping forever.
        scene.Step(0.1f);
    }
    EXPECT_TRUE(animator->TransitioningLayers().empty());
}

TEST_F(LayerFixture, DoneAndTimeRemainingFollowThePrimaryClip)
{
    const int once = animator->AddLayer(wave, 1.0f, false, nullptr);
    const int loops = animator->AddLayer(look, 1.0f, false, nullptr);
    OrvoLayer& a = *animator->GetLayer(once);
    OrvoLayer& b = *animator->GetLayer(loops);
    struct Case
    {
        float time;
        bool done;
        float remaining;
    };
    // Done needs a time past the clip's length: at exactly 1.0 nothing remains, yet the clip is
    // not done. Beyond the end the remaining time stays at 0 instead of turning negative.
    const Case cases[] = {
        {0.0f, false, 1.0f}, {0.75f, false, 0.25f}, {1.0f, false, 0.0f}, {1.5f, true, 0.0f}};
    for (const Case& c : cases)
    {
        a.SetPrimaryClipTime(c.time);
        b.SetPrimaryClipTime(c.time);
        EXPECT_EQ(a.IsDone(), c.done) << c.time;
        EXPECT_FLOAT_EQ(a.TimeRemaining(), c.remaining) << c.time;
        EXPECT_FALSE(b.IsDone()) << "a looping clip is never done";
        EXPECT_EQ(b.TimeRemaining(), engine::k_floatMax);
    }
    EXPECT_FLOAT_EQ(a.Duration(), 1.0f);
    // Clearing keeps the layer object, so the reference stays usable. An empty layer counts as
    // done but reports -1, which tells it apart from a clip that has reached its end at 0.
    a.ClearLayer();
    EXPECT_TRUE(a.IsDone()) << "no clip";
    EXPECT_FLOAT_EQ(a.TimeRemaining(), -1.0f);
    EXPECT_FLOAT_EQ(a.Duration(), 0.0f);
}

TEST_F(LayerFixture, RemoveAllLayersClearsNodesButKeepsTheLayers)
{
    const int a = animator->AddLayer(wave, 1.0f, false, nullptr);
    const int b = animator->AddLayer(look, 0.5f, false, nullptr);
    // Unlike RemoveLayer, after which GetLayer returns null, this leaves the layer objects in
    // place and only empties their mixer inputs.
    animator->RemoveAllLayers(true);
    for (const int id : {a, b})
    {
        ASSERT_NE(animator->GetLayer(id), nullptr);
        EXPECT_FALSE(LayerMixer().Input(id).IsValid());
        EXPECT_FLOAT_EQ(LayerMixer().InputWeight(id), 0.0f);
    }
    animator->ResetLayerWeights();
    EXPECT_FLOAT_EQ(LayerMixer().InputWeight(0), 1.0f);
}

}  // namespace
}  // namespace Orvo
