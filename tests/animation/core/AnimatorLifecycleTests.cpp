// Animator set-up, the game-built graph, pausing, properties and the shared native-data count.

#include <gtest/gtest.h>

#include "animation/core/OrvoAnimator.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/core/Log.h"
#include "tests/animation/support/AnimatorFixture.h"

namespace Orvo
{
namespace
{

using orvotest::AnimatorScene;
using orvotest::Character;
using orvotest::DatabaseBuilder;

// Builds a fresh looping database per call, so m_refCount and StartPoseId changed in one test
// cannot leak into another. The 0.2 s clip yields three poses 0.1 s apart, which makes 0 to 2 the
// valid pose ids that the start-pose cases rely on. Most tests hand it to a scene character and
// let the first step, or a direct Initialize, set the animator up before they read its counters
// and playables.
std::shared_ptr<OrvoAnimData> ThreePoseDatabase()
{
    DatabaseBuilder builder;
    builder.AddClip(0.2f, true);  // poses 0, 1, 2
    return builder.Build();
}

// The first scene step performs the set-up, so the callback has to be registered before it.
// Counting the calls, rather than setting a flag, is what lets the later Initialize prove that
// set-up is not reported twice.
TEST(AnimatorLifecycle, InitialisesBeforeTheFirstFrame)
{
    AnimatorScene scene;
    Character& hero = scene.AddCharacter(ThreePoseDatabase(), "Hero");
    int setups = 0;
    hero.animator->OnSetupComplete().Add([&] { ++setups; });
    EXPECT_FALSE(hero.animator->IsInitialized());
    scene.Step(0.02f);
    ASSERT_TRUE(hero.animator->IsInitialized());
    EXPECT_EQ(setups, 1);
    // The graph takes its name from the node, here "Hero", plus the suffix "_MotionMatching".
    EXPECT_EQ(hero.animator->OrvoPlayableGraph().Name(), "Hero_MotionMatching");
    EXPECT_EQ(hero.animator->CurrentStateId(), 1u);
    EXPECT_EQ(hero.animator->MixerPlayable().InputCount(), 8);
    EXPECT_EQ(hero.animator->AnimationRoot(), hero.node);
    // One state per mixer input: both have size 8, and slot 0 starts as the dominant one. The size
    // is asserted because the next line indexes the vector.
    ASSERT_EQ(hero.animator->AnimationStates().size(), 8u);
    EXPECT_EQ(hero.animator->AnimationStates()[0].BlendStatus, EBlendStatus::Dominant);
    EXPECT_EQ(hero.animator->m_desiredGoal.size(), 4u);
    EXPECT_EQ(hero.animator->m_startFutureTrajIndex, 1);
    // A second call changes nothing.
    const engine::AnimGraph graph = hero.animator->OrvoPlayableGraph();
    // The graph handle was taken before this call, so a rebuilt graph would compare unequal and a
    // repeated set-up would raise the count to 2.
    hero.animator->Initialize();
    EXPECT_EQ(hero.animator->OrvoPlayableGraph(), graph);
    EXPECT_EQ(setups, 1);
}

// The start pose is settled during Initialize, so both inputs are written beforehand. Each case
// needs its own scene because a second Initialize on the same animator changes nothing.
TEST(AnimatorLifecycle, StartPoseSelection)
{
    struct Case
    {
        int override;
        int databaseStart;
        int expected;
    };
    // With ids 0 to 2 valid, -1 means no override and the database start 2 is used, while an
    // override of 1 beats that 2. An override of 5 is out of range and ends at pose 0. Database
    // starts of 7 and -3 are out of range on either side and also fall back to pose 0.
    const Case cases[] = {{-1, 2, 2}, {1, 2, 1}, {5, 0, 0}, {-1, 7, 0}, {-1, -3, 0}};
    for (const Case& c : cases)
    {
        AnimatorScene scene;
        std::shared_ptr<OrvoAnimData> data = ThreePoseDatabase();
        data->StartPoseId = c.databaseStart;
        Character& hero = scene.AddCharacter(data);
        hero.animator->m_startPoseOverride = c.override;
        hero.animator->Initialize();
        EXPECT_EQ(hero.animator->m_chosenPose.PoseId, c.expected) << c.override << " " << c.databaseStart;
        // The chosen pose and the first slot must agree, or the animator would search from one
        // pose while playing another.
        EXPECT_EQ(hero.animator->AnimationStates()[0].StartPoseId, c.expected);
    }
}

// Walks through the set-up requirements one at a time. The log capture spans the three attempts,
// so the final count also proves that a failed Initialize writes one line and stops at the first
// requirement it misses.
TEST(AnimatorLifecycle, MissingDataOrGeneratorDisablesTheAnimator)
{
    AnimatorScene scene;
    engine::LogCapture log;
    Character& empty = scene.AddCharacter(nullptr, "Empty");
    empty.animator->Initialize();
    EXPECT_FALSE(empty.animator->IsInitialized());
    EXPECT_FALSE(empty.animator->IsEnabledSelf());
    EXPECT_TRUE(
        log.Has("OrvoAnimator: Initialize - Empty has no animation data with poses in entry 0; the animator "
                "is disabled."));

    // Built by hand instead of through AddCharacter so that components can be left out. This node
    // lacks a trajectory generator as well, yet the message names the animation component, which
    // shows that the component is looked for first.
    engine::Node& lone = scene.World().CreateNode("Lone");
    OrvoAnimator& animator = lone.AddComponent<OrvoAnimator>();
    animator.m_animData.push_back(ThreePoseDatabase());
    animator.Initialize();
    EXPECT_FALSE(animator.IsInitialized());
    EXPECT_TRUE(
        log.Has("OrvoAnimator: Initialize - Lone has no animation component; the animator is disabled."));

    // Adding the engine component gets Initialize past the previous check, leaving the generator
    // as the sole missing piece.
    engine::Node& walker = scene.World().CreateNode("Walker");
    walker.AddComponent<engine::AnimationComponent>();
    OrvoAnimator& second = walker.AddComponent<OrvoAnimator>();
    second.m_animData.push_back(ThreePoseDatabase());
    second.Initialize();
    EXPECT_FALSE(second.IsInitialized());
    EXPECT_TRUE(
        log.Has("OrvoAnimator: Initialize - Walker has no trajectory generator; the animator is disabled."));
    // Three failures, three lines: a follow-up message from any of the attempts would raise this
    // count.
    EXPECT_EQ(log.Count(), 3u);
}

// Follows the entry point through refusal, waiting and success on one animator. The refused call
// must leave the animator uninitialised, otherwise the later call with the flag set would have
// nothing left to build.
TEST(AnimatorLifecycle, GameBuiltGraph)
{
    AnimatorScene scene;
    Character& hero = scene.AddCharacter(ThreePoseDatabase());
    engine::LogCapture log;

    // Without the flag the entry point refuses.
    engine::AnimGraph graph = engine::AnimGraph::Create("Game");
    // A refusal is reported through an invalid node as well as the log, so a caller can test the
    // result before connecting it.
    EXPECT_FALSE(hero.animator->CreateMotionMatchingPlayable(graph).IsValid());
    EXPECT_TRUE(
        log.Has("Attempting to use a DIYPlayableGraph feature without checking DIYPlayableGraph in the "
                "OrvoAnimator. Aborting Operation"));
    EXPECT_FALSE(hero.animator->IsInitialized());

    // With the flag nothing happens before the first frame.
    hero.animator->p_DIYPlayableGraph = true;
    // With the flag set, the step that would normally initialise the animator leaves it alone,
    // because the game has not yet supplied a graph.
    scene.Step(0.02f);
    EXPECT_FALSE(hero.animator->IsInitialized());

    // This call performs the initialisation itself, and the animator adopts the graph passed in
    // instead of creating its own.
    const engine::AnimNode script = hero.animator->CreateMotionMatchingPlayable(graph);
    EXPECT_TRUE(script.IsValid());
    EXPECT_TRUE(hero.animator->IsInitialized());
    EXPECT_EQ(hero.animator->OrvoPlayableGraph(), graph);
    EXPECT_FALSE(graph.IsPlaying());  // the game starts its own graph
    EXPECT_EQ(script.Traversal(), engine::ETraversalMode::Mix);
    // The test created the graph, so the test destroys it.
    graph.Destroy();
}

// An invalid graph gives a mixed result: the animator counts as initialised, yet the returned node
// is invalid. IsInitialized alone therefore does not tell a caller that there is a graph to drive.
TEST(AnimatorLifecycle, GameBuiltGraphThatIsInvalidIsLoggedAndBuildsNothing)
{
    AnimatorScene scene;
    Character& hero = scene.AddCharacter(ThreePoseDatabase());
    hero.animator->p_DIYPlayableGraph = true;
    engine::LogCapture log;
    // A default-constructed graph handle refers to no graph.
    engine::AnimGraph invalid;
    const engine::AnimNode script = hero.animator->CreateMotionMatchingPlayable(invalid);
    ASSERT_FALSE(log.Lines().empty());
    // Searching backwards from position 0 can match at the very start and nowhere else, so a
    // result of 0 means the line begins with this text.
    EXPECT_EQ(log.Lines()[0].text.rfind("Trying to create a MotionMatchingPlayable, but the passed", 0), 0u);
    EXPECT_TRUE(hero.animator->IsInitialized());
    EXPECT_FALSE(script.IsValid());
    // Nothing to drive: phase 1 stays off.
    scene.Step(0.02f);
    // Phase 1 advances this timer, so a value still at zero after a step shows that the phase did
    // not run.
    EXPECT_FLOAT_EQ(hero.animator->m_timeSinceMotionChosen, 0.0f);
}

// Setters are deliberately paired with getters of another name where two properties share one
// value, so the table checks the aliasing along with the limits.
TEST(AnimatorLifecycle, PropertyClamps)
{
    AnimatorScene scene;
    Character& hero = scene.AddCharacter(ThreePoseDatabase());
    OrvoAnimator& a = *hero.animator;
    struct Case
    {
        void (OrvoAnimator::*set)(float);
        float (OrvoAnimator::*get)() const;
        float written;
        float expected;
        const char* name;
    };
    // Rate and interval differ by a factor of 60: a rate of 3 is stored as 3 / 60 = 0.05, and 600
    // would give 10 but stops at the upper limit of 3. Read the other way, an interval of 0.05
    // gives a rate of 3. The blend times are held between 0.0001 and 5, so a written 0 does not
    // stay 0.
    const Case cases[] = {
        {&OrvoAnimator::SetUpdateRate, &OrvoAnimator::UpdateInterval, 3.0f, 0.05f, "UpdateRate 3"},
        {&OrvoAnimator::SetUpdateRate, &OrvoAnimator::UpdateInterval, 600.0f, 3.0f, "UpdateRate 600"},
        {&OrvoAnimator::SetUpdateInterval, &OrvoAnimator::UpdateInterval, 4.0f, 3.0f, "UpdateInterval 4"},
        {&OrvoAnimator::SetUpdateInterval, &OrvoAnimator::UpdateInterval, -1.0f, 0.0f, "UpdateInterval -1"},
        {&OrvoAnimator::SetUpdateInterval, &OrvoAnimator::UpdateRate, 0.05f, 3.0f, "UpdateRate read"},
        {&OrvoAnimator::SetIdleBlendTime, &OrvoAnimator::MatchBlendTime, 0.0f, 0.0001f, "IdleBlendTime 0"},
        {&OrvoAnimator::SetEventBlendTime, &OrvoAnimator::BlendTime, 9.0f, 5.0f, "EventBlendTime 9"},
        {&OrvoAnimator::SetBlendTime, &OrvoAnimator::IdleBlendTime, 0.4f, 0.4f, "BlendTime 0.4"},
        {&OrvoAnimator::SetFavourMultiplier, &OrvoAnimator::FavourMultiplier, -2.0f, 0.0f,
         "FavourMultiplier -2"},
    };
    for (const Case& c : cases)
    {
        (a.*c.set)(c.written);
        // The tolerance has to be well below 0.0001, or a blend time clamped to plain zero would
        // pass for the required minimum.
        EXPECT_NEAR((a.*c.get)(), c.expected, 1e-6f) << c.name;
    }
    // The warp threshold property is the angle threshold.
    a.SetAngularErrorWarpThreshold(30.0f);
    EXPECT_FLOAT_EQ(a.m_angularErrorWarpAngleThreshold, 30.0f);
    // The similarly named field keeps its 0.5, proving that the setter wrote the angle threshold
    // and not this one.
    EXPECT_FLOAT_EQ(a.m_angularErrorWarpThreshold, 0.5f);
    // Writing IsPaused does not pause.
    const int count = OrvoAnimator::AnimatorCount();
    // Only the flag changes here. Pause also lowers the shared animator count, so code that needs
    // the counters kept right must call Pause and not this setter.
    a.SetIsPaused(true);
    EXPECT_TRUE(a.IsPaused());
    EXPECT_EQ(OrvoAnimator::AnimatorCount(), count);
    a.SetIsPaused(false);
}

// The counters are static and shared between animators, so the test compares against values taken
// after set-up instead of fixed numbers.
TEST(AnimatorLifecycle, PauseCountsOnceAndToggles)
{
    AnimatorScene scene;
    Character& hero = scene.AddCharacter(ThreePoseDatabase());
    scene.Step(0.02f);
    const int before = OrvoAnimator::AnimatorCount();
    const int generatorsBefore = OrvoTrajectoryGeneratorBase::GeneratorCount();
    hero.animator->Pause();
    // The repeated call must not count again. Were it to, the total would be before - 2, and a
    // single UnPause could not bring it back.
    hero.animator->Pause();
    EXPECT_EQ(OrvoAnimator::AnimatorCount(), before - 1);
    // Pausing the animator also pauses its trajectory generator, which keeps a counter of its own.
    EXPECT_TRUE(hero.generator->IsPaused());
    EXPECT_EQ(OrvoTrajectoryGeneratorBase::GeneratorCount(), generatorsBefore - 1);
    EXPECT_FALSE(hero.animator->MixerPlayable().IsPlaying());

    // Paused: no phase 1.
    const float chosen = hero.animator->m_timeSinceMotionChosen;
    scene.Step(0.02f);
    EXPECT_FLOAT_EQ(hero.animator->m_timeSinceMotionChosen, chosen);

    hero.animator->TogglePause();
    EXPECT_FALSE(hero.animator->IsPaused());
    EXPECT_EQ(OrvoAnimator::AnimatorCount(), before);
    EXPECT_TRUE(hero.animator->MixerPlayable().IsPlaying());
    hero.animator->TogglePause();  // a running animator toggles to paused
    EXPECT_TRUE(hero.animator->IsPaused());
    // Balances the toggle just above, after which both counters must be back at their starting
    // values.
    hero.animator->UnPause();
    EXPECT_EQ(OrvoAnimator::AnimatorCount(), before);
    EXPECT_EQ(OrvoTrajectoryGeneratorBase::GeneratorCount(), generatorsBefore);
}

// Disabling goes through the same pause bookkeeping and also takes the motion matching input's
// weight to 0. Enabling has to undo both, or the character would run with no visible animation.
TEST(AnimatorLifecycle, DisableAndEnableBalanceTheCounters)
{
    AnimatorScene scene;
    Character& hero = scene.AddCharacter(ThreePoseDatabase());
    scene.Step(0.02f);
    const int before = OrvoAnimator::AnimatorCount();
    hero.animator->SetEnabled(false);
    EXPECT_TRUE(hero.animator->IsPaused());
    EXPECT_FLOAT_EQ(hero.animator->MotionMatchPlayable().InputWeight(0), 0.0f);
    hero.animator->SetEnabled(true);
    EXPECT_FALSE(hero.animator->IsPaused());
    EXPECT_FLOAT_EQ(hero.animator->MotionMatchPlayable().InputWeight(0), 1.0f);
    EXPECT_EQ(OrvoAnimator::AnimatorCount(), before);
}

// The database is shared by three characters, and the test keeps its own pointer so that the count
// can still be read once the animators are gone.
TEST(AnimatorLifecycle, NativeDataIsCountedPerAnimatorAndReleasedWithTheLast)
{
    std::shared_ptr<OrvoAnimData> data = ThreePoseDatabase();
    AnimatorScene scene;
    Character& first = scene.AddCharacter(data, "First");
    Character& second = scene.AddCharacter(data, "Second");
    // Never initialised: its destruction must not release the others' count.
    Character& idle = scene.AddCharacter(data, "Unstarted");
    // The flag keeps the coming step from initialising this character, which is why the count
    // reaches 2 and not 3.
    idle.animator->p_DIYPlayableGraph = true;
    scene.Step(0.02f);
    EXPECT_EQ(data->m_refCount, 2);
    EXPECT_TRUE(data->m_isInitialized);

    idle.node->Destroy();
    // The scene is stepped after each Destroy before the count is read, so that the destruction
    // has been carried out by then.
    scene.Step(0.02f);
    EXPECT_EQ(data->m_refCount, 2);

    first.node->Destroy();
    scene.Step(0.02f);
    EXPECT_EQ(data->m_refCount, 1);
    EXPECT_TRUE(data->m_isInitialized);

    second.node->Destroy();
    scene.Step(0.02f);
    // The last initialised animator takes the count to 0, and that releases the native data while
    // the database object itself lives on.
    EXPECT_EQ(data->m_refCount, 0);
    EXPECT_FALSE(data->m_isInitialized);
}

// Counting goes by database, not by entry. Entry 0 and entry 2 hold the same pointer, and a count
// of 2 would leave the native data behind if the animator gave back just one.
TEST(AnimatorLifecycle, OneDatabaseInTwoEntriesIsCountedOnce)
{
    std::shared_ptr<OrvoAnimData> data = ThreePoseDatabase();
    AnimatorScene scene;
    Character& hero = scene.AddCharacter(data);
    // An empty entry between the two checks that set-up skips over a null pointer after entry 0.
    hero.animator->m_animData.push_back(nullptr);
    hero.animator->m_animData.push_back(data);
    hero.animator->Initialize();
    EXPECT_EQ(data->m_refCount, 1);
}

}  // namespace
}  // namespace Orvo

namespace Orvo
{
namespace
{

// The animator reaches its generator and engine animator during updates and when pausing.
// Destroying both under a running animator therefore has to be followed by steps and by a pause
// cycle, covering each of those paths.
TEST(AnimatorLifecycle, CollaboratorsDestroyedOnTheirOwnAreNotUsed)
{
    AnimatorScene scene;
    Character& hero = scene.AddCharacter(ThreePoseDatabase());
    scene.Step(0.016f);
    hero.generator->Destroy();
    hero.engineAnimator->Destroy();
    scene.Step(0.016f);
    scene.Step(0.016f);
    hero.animator->Pause();
    hero.animator->UnPause();
    // The accessors give null once the component is gone, so callers must check the result instead
    // of keeping an earlier pointer.
    EXPECT_EQ(hero.animator->TrajectoryGenerator(), nullptr);
    EXPECT_EQ(hero.animator->EngineAnimator(), nullptr);
}

}  // namespace
}  // namespace Orvo

namespace Orvo
{
namespace
{

// The game owns the graph it passes in, so destroying the character must detach the animator from
// the script node without destroying the graph.
TEST(AnimatorLifecycle, AGameBuiltGraphOutlivesItsAnimator)
{
    AnimatorScene scene;
    Character& hero = scene.AddCharacter(ThreePoseDatabase());
    hero.animator->p_DIYPlayableGraph = true;
    engine::AnimGraph graph = engine::AnimGraph::Create("Game");
    const engine::AnimNode script = hero.animator->CreateMotionMatchingPlayable(graph);
    ASSERT_TRUE(script.IsValid());
    // Evaluating once while the animator lives shows that the node really was connected, which
    // gives the second evaluation its meaning.
    graph.Evaluate(script, 0.016f);  // phase 2 runs from the script node
    hero.node->Destroy();
    scene.Step(0.016f);
    EXPECT_TRUE(graph.IsValid());
    graph.Evaluate(script, 0.016f);  // the script node no longer calls the destroyed animator
    graph.Destroy();
}

}  // namespace
}  // namespace Orvo
