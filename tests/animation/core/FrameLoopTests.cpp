// Where the animator's phases run in the engine's frame: phase 1 in the update (or each physics
// step), phase 2 inside the animation pass, the post step after it; extensions hook in at the
// end of each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/core/IOrvoExtension.h"
#include "animation/core/OrvoAnimator.h"
#include "engine/animation/AnimationComponent.h"
#include "tests/animation/support/AnimatorFixture.h"

namespace Orvo
{
namespace
{

using orvotest::AnimatorScene;
using orvotest::Character;
using orvotest::DatabaseBuilder;

class RecordingExtension : public engine::Component, public IOrvoExtension
{
public:
    std::vector<std::string>* journal = nullptr;
    bool phase1 = true;
    bool phase2 = true;
    bool post = true;

    bool DoUpdatePhase1() const override { return phase1; }
    bool DoUpdatePhase2() const override { return phase2; }
    bool DoUpdatePost() const override { return post; }
    void Initialize() override { journal->push_back("init"); }
    void UpdatePhase1() override { journal->push_back("p1"); }
    void UpdatePhase2() override { journal->push_back("p2"); }
    void UpdatePost() override { journal->push_back("post"); }
    void Terminate() override { journal->push_back("terminate"); }
};

std::shared_ptr<OrvoAnimData> LoopDatabase()
{
    DatabaseBuilder builder;
    builder.AddClip(1.0f, true);
    return builder.Build();
}

TEST(AnimatorFrameLoop, PhasesRunInFrameOrderWithExtensionsAtTheirEnds)
{
    AnimatorScene scene;
    Character& hero = scene.AddCharacter(LoopDatabase());
    std::vector<std::string> journal;
    RecordingExtension& extension = hero.node->AddComponent<RecordingExtension>();
    extension.journal = &journal;
    RecordingExtension& postOnly = hero.node->AddComponent<RecordingExtension>();
    postOnly.journal = &journal;
    postOnly.phase1 = false;
    postOnly.phase2 = false;

    scene.Step(0.016f);
    EXPECT_EQ(journal, (std::vector<std::string>{"init", "init", "p1", "p2", "post", "post"}));
    EXPECT_NEAR(hero.animator->m_timeSinceMotionChosen, 0.016f, 1e-6f);
    // Phase 2 eased the slots inside the pass.
    EXPECT_EQ(hero.engineAnimator->PlayingGraph(), hero.animator->OrvoPlayableGraph());

    // Paused: neither phase runs, the post step still does.
    journal.clear();
    hero.animator->Pause();
    scene.Step(0.016f);
    EXPECT_EQ(journal, (std::vector<std::string>{"post", "post"}));
}

TEST(AnimatorFrameLoop, PhysicsStepModeRunsPhaseOneOnlyInPhysicsSteps)
{
    AnimatorScene scene;
    Character& hero = scene.AddCharacter(LoopDatabase());
    hero.engineAnimator->SetUpdateMode(engine::EAnimatorUpdateMode::PhysicsStep);
    std::vector<std::string> journal;
    RecordingExtension& extension = hero.node->AddComponent<RecordingExtension>();
    extension.journal = &journal;
    scene.World().SetPhysicsDelta(0.02f);

    scene.Step(0.01f);  // no physics step falls due yet: nothing of phase 1
    EXPECT_EQ(journal, (std::vector<std::string>{"init", "post"}));
    EXPECT_FLOAT_EQ(hero.animator->m_timeSinceMotionChosen, 0.0f);

    journal.clear();
    scene.Step(0.04f);  // two steps fall due (0.02 and 0.04)
    EXPECT_EQ(journal, (std::vector<std::string>{"p1", "p2", "p1", "p2", "post"}));
    EXPECT_NEAR(hero.animator->m_timeSinceMotionChosen, 0.04f, 1e-6f);
    EXPECT_FLOAT_EQ(hero.animator->p_currentDeltaTime, 0.02f);
}

TEST(AnimatorFrameLoop, AChosenPoseBlendsInOverFrames)
{
    AnimatorScene scene;
    DatabaseBuilder builder;
    builder.AddClip(1.0f, true);
    builder.AddClip(1.0f, true, 3.0f);
    Character& hero = scene.AddCharacter(builder.Build());
    scene.Step(0.1f);
    hero.animator->BlendToPose(builder.Data().Poses[12], 1.0f);
    scene.Step(0.1f);
    scene.Step(0.1f);
    // Two passes of 0.1 s with the default 0.3 s blend: the new slot leads at sin(60 deg).
    EXPECT_EQ(hero.animator->m_dominantBlendChannel, 1);
    EXPECT_NEAR(hero.animator->AnimationStates()[1].Weight, std::sin(1.5707964f * 2.0f / 3.0f), 1e-5f);
    EXPECT_EQ(hero.animator->m_dominantPose.PoseId, 12);
    // The slot's clip node played on through the engine's passes.
    EXPECT_NEAR(hero.animator->MixerPlayable().Input(1).Time(), 0.1f + 0.2f, 1e-4f);
}

}  // namespace
}  // namespace Orvo
