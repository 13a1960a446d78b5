// The whole matching cycle on the search module's jobs: a desired trajectory picks the motion
// that continues along it, and the shared native copies live as long as their last animator.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "animation/core/OrvoAnimator.h"
#include "animation/events/EventData.h"
#include "animation/search/OrvoNativeAnimData.h"
#include "engine/core/Log.h"
#include "tests/animation/support/AnimatorFixture.h"

namespace Orvo
{
namespace
{

using orvotest::AnimatorScene;
using orvotest::Character;
using orvotest::DatabaseBuilder;

// Raising the wanted velocity from 0 to 3 and then lowering it to 1 makes the choice move to the
// fast clip and back, so it follows the goal both ways instead of sticking to one clip.
TEST(SearchCycle, TheDesiredSpeedSelectsTheMatchingClip)
{
    AnimatorScene scene;
    DatabaseBuilder builder;
    const int walk = builder.AddClip(2.0f, true, 1.0f);
    const int run = builder.AddClip(2.0f, true, 3.0f);
    Character& hero = scene.AddCharacter(builder.Build());
    OrvoAnimator& a = *hero.animator;
    // No velocity is set yet, so this step fixes a known start: the native copy exists and the
    // slow clip is chosen.
    scene.Step(0.016f);
    ASSERT_NE(a.CurrentNativeAnimData(), nullptr);
    EXPECT_EQ(a.m_chosenPose.AnimId, walk);

    hero.generator->SetVelocity(engine::Vec3(0, 0, 3));
    // 30 steps of 0.016 s give 0.48 s, in which the node moves 3 * 0.48 = 1.44 along z.
    for (int i = 0; i < 30; ++i)
    {
        // Keep the record consistent with the wanted motion.
        hero.node->SetPosition(hero.node->Position() + engine::Vec3(0, 0, 3.0f * 0.016f));
        scene.Step(0.016f);
    }
    EXPECT_EQ(a.m_chosenPose.AnimId, run);
    // The chosen pose is what the search picked, while the dominant one belongs to the slot with
    // the most blend weight, so this also needs the blend to have passed over to the fast clip.
    EXPECT_EQ(a.m_dominantPose.AnimId, run);

    hero.generator->SetVelocity(engine::Vec3(0, 0, 1));
    for (int i = 0; i < 60; ++i)
    {
        hero.node->SetPosition(hero.node->Position() + engine::Vec3(0, 0, 1.0f * 0.016f));
        scene.Step(0.016f);
    }
    EXPECT_EQ(a.m_chosenPose.AnimId, walk);
}

// The wanted velocity never changes here, so the switch has to come from the short clip reaching
// its end.
TEST(SearchCycle, ANonLoopingClipThatRunsOutIsLeft)
{
    AnimatorScene scene;
    DatabaseBuilder builder;
    const int start = builder.AddClip(0.5f, false, 1.0f);
    const int loop = builder.AddClip(2.0f, true, 1.0f);
    Character& hero = scene.AddCharacter(builder.Build());
    OrvoAnimator& a = *hero.animator;
    hero.generator->SetVelocity(engine::Vec3(0, 0, 1));
    scene.Step(0.016f);
    // If the short clip were not playing first, the final check would hold without any clip
    // running out.
    ASSERT_EQ(a.m_chosenPose.AnimId, start);
    // 60 steps cover 0.96 s, well past the 0.5 s clip even when it is entered at its first pose.
    for (int i = 0; i < 60; ++i)
    {
        hero.node->SetPosition(hero.node->Position() + engine::Vec3(0, 0, 0.016f));
        scene.Step(0.016f);
    }
    // The two clips look alike; only the enforced change moves the animator off the short one.
    EXPECT_EQ(a.m_chosenPose.AnimId, loop);
}

// The four clips carry the sets None, Tag1, Tag1|Tag2 and DoNotUse. The first three each get a
// copy, and both animators work on the same ones.
TEST(SearchCycle, NativeCopiesAreSharedAndDisposedWithTheLastAnimator)
{
    DatabaseBuilder builder;
    builder.AddClip(1.0f, true);
    builder.AddClip(1.0f, true, 2.0f, ETags::Tag1);
    builder.AddClip(1.0f, true, 2.0f, ETags::Tag1 | ETags::Tag2);
    builder.AddClip(1.0f, true, 2.0f, ETags::DoNotUse);
    std::shared_ptr<OrvoAnimData> data = builder.Build();
    AnimatorScene scene;
    Character& first = scene.AddCharacter(data, "First");
    Character& second = scene.AddCharacter(data, "Second");
    scene.Step(0.016f);
    // One copy per distinct set; DoNotUse poses are in none.
    ASSERT_EQ(data->NativeAnimData.size(), 3u);
    // This is the size of the largest copy, not the sum over the copies: each holds one clip of
    // 1.0 s with poses 0.1 s apart, and 0.0 to 1.0 with both ends is 11 poses.
    EXPECT_EQ(data->MaxPoseUseCount(), 11);
    // Holding the pointer lets the test question the copy after the data has let go of it.
    const std::shared_ptr<OrvoNativeAnimData> copy = data->NativeAnimData.at(ETags::None);
    EXPECT_EQ(first.animator->CurrentNativeAnimData(), copy);
    EXPECT_EQ(second.animator->CurrentNativeAnimData(), copy);

    first.node->Destroy();
    scene.Step(0.016f);
    // One animator still uses the data, so losing the other must not dispose the copy.
    EXPECT_TRUE(copy->IsSearchable());
    second.node->Destroy();
    scene.Step(0.016f);
    // The test's own pointer still keeps the object alive, so a false result means the contents
    // were disposed explicitly and not by the last pointer going away.
    EXPECT_FALSE(copy->IsSearchable());
    EXPECT_FALSE(data->m_isInitialized);
}

TEST(SearchCycle, RequiredTagsSelectTheirCopy)
{
    DatabaseBuilder builder;
    builder.AddClip(1.0f, true);
    builder.AddClip(1.0f, true, 2.0f, ETags::Tag1);
    std::shared_ptr<OrvoAnimData> data = builder.Build();
    AnimatorScene scene;
    Character& hero = scene.AddCharacter(data);
    scene.Step(0.016f);
    hero.animator->SetRequiredTags(ETags::Tag1);
    // Capturing starts after the first step, so the empty log speaks for the switch to the other
    // copy alone.
    engine::LogCapture log;
    scene.Step(0.016f);
    EXPECT_EQ(hero.animator->CurrentNativeAnimData(), data->NativeAnimData.at(ETags::Tag1));
    EXPECT_EQ(log.Count(), 0u);
    // The copy changes within one step, but the pose is checked only after ten more, which leaves
    // the search time to replace the untagged one.
    for (int i = 0; i < 10; ++i)
    {
        scene.Step(0.016f);
    }
    // Only poses of the required set are searched.
    EXPECT_EQ(hero.animator->m_chosenPose.Tags, ETags::Tag1);
}

}  // namespace
}  // namespace Orvo

namespace Orvo
{
namespace
{

// The poses chosen over a run of frames with a turning, accelerating goal.
std::vector<int> ChosenPoses(engine::JobBackend a_backend, int a_workers)
{
    // Each call builds its own scene and database, so two runs differ only in the backend and the
    // worker count.
    AnimatorScene scene(a_backend, a_workers);
    DatabaseBuilder builder;
    for (int i = 0; i < 40; ++i)
    {
        // The third argument runs from 0.5 to 4.4, and every third clip from the first (0, 3, 6
        // and so on) does not loop, so clips running out are part of the sequence too.
        builder.AddClip(1.0f, (i % 3) != 0, 0.5f + 0.1f * static_cast<float>(i));
    }
    Character& hero = scene.AddCharacter(builder.Build());
    std::vector<int> chosen;
    for (int frame = 0; frame < 120; ++frame)
    {
        // The speed climbs from 0.5 to 0.5 + 0.03 * 119 = 4.07, which stays inside the span the
        // clips cover.
        const float speed = 0.5f + 0.03f * static_cast<float>(frame);
        hero.generator->SetVelocity(engine::Vec3(0, 0, speed));
        hero.node->SetPosition(hero.node->Position() + engine::Vec3(0, 0, speed * 0.016f));
        scene.Step(0.016f);
        chosen.push_back(hero.animator->m_chosenPose.PoseId);
    }
    return chosen;
}

TEST(SearchCycle, ResultsDoNotDependOnTheWorkerCount)
{
    const std::vector<int> inline_ = ChosenPoses(engine::JobBackend::Inline, 1);
    EXPECT_GT(std::set<int>(inline_.begin(), inline_.end()).size(), 3u);  // the run does change poses
    // One worker changes the backend alone and four then add parallel work. The vectors must agree
    // in all 120 pose ids, frame by frame, with no tolerance.
    EXPECT_EQ(ChosenPoses(engine::JobBackend::Tbb, 1), inline_);
    EXPECT_EQ(ChosenPoses(engine::JobBackend::Tbb, 4), inline_);
}

}  // namespace
}  // namespace Orvo

namespace Orvo
{
namespace
{

TEST(SearchCycle, ATagChangeDuringAnEventShapesTheFirstSearchAfterIt)
{
    DatabaseBuilder builder;
    builder.AddClip(1.0f, true);
    builder.AddClip(1.0f, true, 2.0f, ETags::Tag1);
    // An event on the untagged clip that lasts longer than the frames below.
    builder.Data().Events.push_back(std::make_shared<EventData>(
        0, 0.5f, std::vector<float>{0.2f}, 0.1f, 0.1f, 0, std::vector<EventContact>(1),
        std::vector<EventContact>(1), std::vector<EventFrameData>{}, std::vector<EventContact>{}));
    builder.Data().EventNames = {"e"};
    std::shared_ptr<OrvoAnimData> data = builder.Build();
    AnimatorScene scene;
    Character& hero = scene.AddCharacter(data);
    OrvoAnimator& a = *hero.animator;
    scene.Step(0.016f);
    a.BeginEvent(0, -1, false);
    // The tags change while the event is running. The next step already switches the copy, but the
    // chosen pose keeps its old tags until a search runs.
    a.SetRequiredTags(ETags::Tag1);
    scene.Step(0.016f);
    EXPECT_EQ(a.CurrentStateId(), static_cast<std::uint32_t>(EOrvoStates::Event));
    EXPECT_EQ(a.RequiredTags(), ETags::Tag1);
    EXPECT_EQ(a.CurrentNativeAnimData(), data->NativeAnimData.at(ETags::Tag1));
    EXPECT_EQ(a.m_chosenPose.Tags, ETags::None);  // no search inside the event

    a.ForceExitEvent();
    // A single step after the exit has to be enough, so the first search must already read the
    // Tag1 copy.
    scene.Step(0.016f);
    EXPECT_EQ(a.m_chosenPose.Tags, ETags::Tag1);
}

}  // namespace
}  // namespace Orvo

namespace Orvo
{
namespace
{

TEST(SearchCycle, AssetNotificationsDisposeTheCopiesWhateverTheCount)
{
    DatabaseBuilder builder;
    builder.AddClip(1.0f, true);
    std::shared_ptr<OrvoAnimData> data = builder.Build();
    data->InitializeNativeData();
    // The second call only raises the count: two users, still one copy.
    data->InitializeNativeData();
    EXPECT_EQ(data->m_refCount, 2);
    ASSERT_EQ(data->NativeAnimData.size(), 1u);
    const std::shared_ptr<OrvoNativeAnimData> copy = data->NativeAnimData.begin()->second;
    EXPECT_TRUE(copy->IsSearchable());
    // One notification takes the count from 2 straight to 0, where a release counted per user
    // would leave 1 and keep the copy searchable.
    data->OnAssetDisabled();
    EXPECT_EQ(data->m_refCount, 0);
    EXPECT_FALSE(data->m_isInitialized);
    EXPECT_FALSE(copy->IsSearchable());
    data->ReleaseNativeData();  // not initialised: nothing
    // A release that still counted down here would leave -1.
    EXPECT_EQ(data->m_refCount, 0);
}

}  // namespace
}  // namespace Orvo

namespace Orvo
{
namespace
{

TEST(SearchCycle, DisabledMatchingStillLeavesAClipThatRunsOutWithThePreviousCosts)
{
    DatabaseBuilder builder;
    const int start = builder.AddClip(0.5f, false, 1.0f);
    const int loop = builder.AddClip(2.0f, true, 1.0f);
    std::shared_ptr<OrvoAnimData> data = builder.Build();
    AnimatorScene scene;
    Character& hero = scene.AddCharacter(data);
    OrvoAnimator& a = *hero.animator;
    hero.generator->SetVelocity(engine::Vec3(0, 0, 1));
    scene.Step(0.016f);  // the first search fills the cost buffers
    ASSERT_EQ(a.m_chosenPose.AnimId, start);
    // The poses are marked only after the first search, so the short clip could still be chosen.
    // The looping clip stays unmarked.
    for (PoseData& pose : data->Poses)
    {
        if (pose.AnimId == start)
        {
            pose.GenericTags = EGenericTags::DisableMatching;
        }
    }
    // Count the searches scheduled, and take away the next-pose shortcut, so that every step with
    // matching on would schedule one.
    a.m_nextPoseToleranceTest = false;
    int scheduled = 0;
    // The init-capture copies the old delegate before the assignment replaces it, so the wrapper
    // calls the original and not itself.
    a.m_poseJobDelegate = [&scheduled, inner = a.m_poseJobDelegate](int a_numPoses)
    {
        ++scheduled;
        return inner(a_numPoses);
    };
    int searchesWhileDisabled = 0;
    int disabledSteps = 0;
    for (int i = 0; i < 50 && a.m_chosenPose.AnimId == start; ++i)
    {
        // Read before the step, because the step may move on to another pose.
        const bool disabled = (static_cast<std::uint32_t>(a.m_curInterpolatedPose.GenericTags) &
                               static_cast<std::uint32_t>(EGenericTags::DisableMatching)) != 0;
        const int before = scheduled;
        scene.Step(0.016f);
        // A step that enforces a clip change may search in spite of the tag, so it is left out of
        // the count.
        if (disabled && !a.m_enforceClipChange)
        {
            ++disabledSteps;
            searchesWhileDisabled += scheduled - before;
        }
    }
    // Without this lower bound, the zero below would also hold if no disabled step had been
    // counted.
    EXPECT_GE(disabledSteps, 3);
    EXPECT_EQ(searchesWhileDisabled, 0);
    EXPECT_GT(scheduled, 0);  // the clip running out searched all the same
    EXPECT_EQ(a.m_chosenPose.AnimId, loop);
}

}  // namespace
}  // namespace Orvo
