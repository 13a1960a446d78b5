// Layered events: the fade by clip time at the listed times, the start weight, removal after the
// end, overlapping events on their own inputs, and the id checks.

#include <gtest/gtest.h>

#include "animation/core/OrvoAnimator.h"
#include "animation/core/OrvoEventLayers.h"
#include "animation/events/EventData.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "tests/animation/support/AnimatorFixture.h"

namespace Orvo
{
namespace
{

using orvotest::AnimatorScene;
using orvotest::DatabaseBuilder;

struct EventLayerFixture : ::testing::Test
{
    AnimatorScene scene;
    DatabaseBuilder builder;
    OrvoAnimator* animator = nullptr;
    OrvoEventLayers* layers = nullptr;

    void SetUp() override
    {
        builder.AddClip(1.0f, true);
        builder.AddClip(3.0f, false);  // the event's clip, poses every 0.1 s
        // One record entered at 1.0 s into its clip (pose 10), lasting 1 s.
        const int entry = builder.LastStartPose() + 10;
        builder.Data().Events.push_back(std::make_shared<EventData>(
            0, 0.25f, std::vector<float>{0.25f}, 0.25f, 0.25f, entry, std::vector<EventContact>{},
            std::vector<EventContact>(1), std::vector<EventFrameData>{}, std::vector<EventContact>{}));
        builder.Data().EventNames = {"wave"};
        orvotest::Character& hero = scene.AddCharacter(builder.Build());
        layers = &hero.node->AddComponent<OrvoEventLayers>();
        animator = hero.animator;
        animator->Initialize();
    }
    // Puts the event's clip at a_time and runs one update.
    void PlayAt(std::size_t a_event, float a_time)
    {
        engine::AnimNode node = layers->EventLayers()[a_event].ClipPlayable;
        node.SetTime(a_time);
        node.SetTime(a_time);
        layers->UpdatePhase2();
    }
    float LayerWeight() const { return animator->LayerMixerPlayable().InputWeight(layers->LayerId()); }
};

TEST_F(EventLayerFixture, FadesByClipTimeAndIsRemovedAtItsEnd)
{
    EXPECT_EQ(layers->LayerId(), 2);
    EXPECT_FLOAT_EQ(LayerWeight(), 0.0f) << "no event: the empty layer must not show";
    layers->BeginEvent("wave", nullptr, 0.25f, true, false, 1.0f);
    ASSERT_EQ(layers->EventLayers().size(), 1u);
    const EventLayerData& e = layers->EventLayers()[0];
    EXPECT_FLOAT_EQ(e.StartTime, 1.0f);
    EXPECT_FLOAT_EQ(e.EndTime, 2.0f);
    EXPECT_FLOAT_EQ(layers->LayerMixer().InputWeight(0), 0.001f);
    struct Case
    {
        float time;
        float weight;
    };
    // At the entry the computed weight is still 0, so the start weight stays until it moves.
    const Case cases[] = {{1.0f, 0.001f}, {1.125f, 0.5f}, {1.25f, 1.0f},
                          {1.6f, 1.0f},   {1.75f, 1.0f},  {1.875f, 0.5f}};
    for (const Case& c : cases)
    {
        PlayAt(0, c.time);
        EXPECT_NEAR(layers->LayerMixer().InputWeight(0), c.weight, 1e-5f) << c.time;
        EXPECT_NEAR(LayerWeight(), c.time == 1.0f ? 0.0f : c.weight, 1e-5f) << c.time;
    }
    const engine::AnimNode node = layers->EventLayers()[0].ClipPlayable;
    PlayAt(0, 2.0f);
    EXPECT_TRUE(layers->EventLayers().empty());
    EXPECT_FALSE(node.IsValid());
    EXPECT_FALSE(layers->LayerMixer().Input(0).IsValid());
    EXPECT_FLOAT_EQ(LayerWeight(), 0.0f);
}

TEST_F(EventLayerFixture, OverlappingEventsTakeTheirOwnInputsAndTheLayerFollowsTheStrongest)
{
    layers->BeginEvent(0, nullptr, 0.25f, true, false, 1.0f);
    layers->BeginEvent(0, nullptr, 0.25f, true, false, 2.0f);
    ASSERT_EQ(layers->EventLayers().size(), 2u);
    EXPECT_EQ(layers->EventLayers()[1].SlotId, 1) << "the first input is busy: the mixer grows";
    EXPECT_FLOAT_EQ(layers->EventLayers()[1].ClipPlayable.Speed(), 2.0f);
    engine::AnimNode first = layers->EventLayers()[0].ClipPlayable;
    engine::AnimNode second = layers->EventLayers()[1].ClipPlayable;
    first.SetTime(1.5f);
    first.SetTime(1.5f);
    second.SetTime(1.05f);
    second.SetTime(1.05f);
    layers->UpdatePhase2();
    EXPECT_NEAR(layers->LayerMixer().InputWeight(1), 0.2f, 1e-5f);
    EXPECT_NEAR(LayerWeight(), 1.0f, 1e-5f);
    // The first ends; the second's input keeps its index and the freed one is reused.
    first.SetTime(2.5f);
    first.SetTime(2.5f);
    layers->UpdatePhase2();
    ASSERT_EQ(layers->EventLayers().size(), 1u);
    EXPECT_NEAR(LayerWeight(), 0.2f, 1e-5f);
    layers->BeginEvent(0, nullptr, 0.25f, true, false, 1.0f);
    EXPECT_EQ(layers->EventLayers()[1].SlotId, 0);
}

TEST_F(EventLayerFixture, IdsOutOfBoundsAndNotFound)
{
    engine::LogCapture log;
    layers->BeginEvent(-1, nullptr, 0.25f, true, false, 1.0f);
    EXPECT_EQ(log.Texts(engine::LogLevel::Error),
              std::vector<std::string>{"Trying to play a layered event but the Id id is out of bounds"});
    log.Clear();
    // An id equal to the record count is not out of bounds; no record carries it.
    layers->BeginEvent(1, nullptr, 0.25f, true, false, 1.0f);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_EQ(log.Texts(engine::LogLevel::Warning),
              std::vector<std::string>{"Could not find an event to match event Id: 1"});
    EXPECT_TRUE(layers->EventLayers().empty());
}

TEST(EventLayers, WithoutAnAnimatorTheComponentDisablesItself)
{
    engine::World world;
    engine::Node& node = world.CreateNode("Lonely");
    OrvoEventLayers& layers = node.AddComponent<OrvoEventLayers>();
    engine::LogCapture log;
    layers.Initialize();
    EXPECT_TRUE(log.Has("Could not find OrvoAnimator component, OrvoEventLayers component disabled"));
    EXPECT_FALSE(layers.IsEnabled());
}

}  // namespace
}  // namespace Orvo
