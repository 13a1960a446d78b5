// The animator's tag interface, the native copy per tag set and foot-step reporting.

#include <gtest/gtest.h>

#include <vector>

#include "animation/core/OrvoAnimator.h"
#include "engine/core/Log.h"
#include "tests/animation/support/AnimatorFixture.h"

namespace Orvo
{
namespace
{

using orvotest::AnimatorScene;
using orvotest::Character;
using orvotest::DatabaseBuilder;

// Gives each test an initialised animator on a looping 1 s clip, with three name lists for
// required, favour and user tags. Tests call the tag interface or a phase directly, without
// stepping the scene, so they decide when a requested set takes effect. The database pointer is
// kept because the foot of the chain, the names and poses, is shared with the animator.
struct TagFixture : ::testing::Test
{
    AnimatorScene scene;
    OrvoAnimator* animator = nullptr;
    std::shared_ptr<OrvoAnimData> data;

    void SetUp() override
    {
        DatabaseBuilder builder;
        builder.AddClip(1.0f, true);
        data = builder.Build();
        // A name stands for the tag at its place in the list, counted from 1: "Crouch" is second
        // and maps to Tag2, "Armed" third and maps to Tag3. The favour and user lists work the
        // same way.
        data->TagNames = {"Stand", "Crouch", "Armed"};
        data->FavourTagNames = {"Left", "Right"};
        data->UserTagNames = {"Loud", "Quiet"};
        animator = scene.AddCharacter(data).animator;
        animator->Initialize();
    }
};

// Runs each operation from a known start set and compares the desired set. The active set must
// stay empty throughout, since no phase 1 runs here.
TEST_F(TagFixture, RequiredTagOperationsWriteOnlyTheDesiredSet)
{
    struct Case
    {
        ETags start;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*operation)(OrvoAnimator&);
        ETags expected;
        const char* name;
    };
    // Ids count from 1, so id 3 is Tag3 and id 32 is the top bit, Reserved. Out-of-range ids are
    // treated differently by operation: setting 40 clamps to 32, while adding 33 is ignored. Order
    // differs too: with tag sets the removal comes first, so a tag in both ends up set, whereas
    // with names the removal comes last and the same tag ends up cleared.
    const Case cases[] = {
        {ETags::Tag5, [](OrvoAnimator& a) { a.SetRequiredTag(0); }, ETags::None, "SetRequiredTag(0)"},
        {ETags::None, [](OrvoAnimator& a) { a.SetRequiredTag(40); }, ETags::Reserved, "SetRequiredTag(40) clamps"},
        {ETags::Tag1, [](OrvoAnimator& a) { a.SetRequiredTag(3); }, ETags::Tag3, "SetRequiredTag(3)"},
        {ETags::Tag1, [](OrvoAnimator& a) { a.SetRequiredTag("Crouch"); }, ETags::Tag2, "by name"},
        {ETags::Tag1, [](OrvoAnimator& a) { a.SetRequiredTag("Prone"); }, ETags::Tag1, "unknown name"},
        {ETags::Tag1, [](OrvoAnimator& a) { a.AddRequiredTag(33); }, ETags::Tag1, "AddRequiredTag(33)"},
        {ETags::Tag1, [](OrvoAnimator& a) { a.AddRequiredTag(32); }, ETags::Tag1 | ETags::Reserved, "add bit 31"},
        {ETags::Tag1, [](OrvoAnimator& a) { a.RemoveRequiredTag(0); }, ETags::Tag1, "RemoveRequiredTag(0)"},
        {ETags::Tag1 | ETags::Tag3, [](OrvoAnimator& a) { a.RemoveRequiredTag("Armed"); }, ETags::Tag1, "remove name"},
        {ETags::Tag1, [](OrvoAnimator& a) { a.AddAndRemoveRequiredTags(ETags::Tag2, ETags::Tag1); }, ETags::Tag2,
         "add and remove sets"},
        {ETags::Tag1, [](OrvoAnimator& a) { a.AddAndRemoveRequiredTags(ETags::Tag1, ETags::Tag1); }, ETags::Tag1,
         "remove first, then add"},
        {ETags::Tag1, [](OrvoAnimator& a) { a.AddAndRemoveRequiredTag(3, 1); }, ETags::Tag3, "ids"},
        {ETags::Tag1, [](OrvoAnimator& a) { a.AddAndRemoveRequiredTag(0, 1); }, ETags::None, "add id 0 ignored"},
        {ETags::Tag2, [](OrvoAnimator& a) { a.AddAndRemoveRequiredTags("Armed", "Crouch"); }, ETags::Tag3, "names"},
        {ETags::None, [](OrvoAnimator& a) { a.AddAndRemoveRequiredTags("Armed", "Armed"); }, ETags::None,
         "same name ends cleared"},
        {ETags::Tag7, [](OrvoAnimator& a) { a.ClearRequiredTags(); }, ETags::None, "clear"},
    };
    for (const Case& c : cases)
    {
        // Overwrites whatever the previous case left, since the cases share one animator.
        animator->SetRequiredTags(c.start);
        c.operation(*animator);
        EXPECT_EQ(animator->DesiredRequiredTags(), c.expected) << c.name;
        EXPECT_EQ(animator->RequiredTags(), ETags::None) << c.name;  // takes effect in phase 1 only
    }
}

TEST_F(TagFixture, FavourTagOperations)
{
    animator->SetFavourTag("Right", 0.5f);
    EXPECT_EQ(animator->FavourTags(), ETags::Tag2);
    EXPECT_FLOAT_EQ(animator->FavourMultiplier(), 0.5f);
    // An unknown favour name clears the tags and puts the multiplier back to 1. An unknown
    // required name, by contrast, leaves its set as it was.
    animator->SetFavourTag("Centre", 0.5f);
    EXPECT_EQ(animator->FavourTags(), ETags::None);
    EXPECT_FLOAT_EQ(animator->FavourMultiplier(), 1.0f);
    animator->SetFavourTag(33, -4.0f);  // the bit wraps modulo 32; the multiplier is clamped
    EXPECT_EQ(animator->FavourTags(), ETags::Tag1);
    EXPECT_FLOAT_EQ(animator->FavourMultiplier(), 0.0f);
    animator->AddFavourTag(2);
    // Already present from the line before; setting the same bit again changes nothing.
    animator->AddFavourTag("Right");
    // Adding ignores an id above 32 instead of wrapping it as SetFavourTag does; wrapped, 40 would
    // have added Tag8.
    animator->AddFavourTag(40);
    EXPECT_EQ(animator->FavourTags(), ETags::Tag1 | ETags::Tag2);
    animator->RemoveFavourTag("Left");
    EXPECT_EQ(animator->FavourTags(), ETags::Tag2);
    // Moves the favour tags, multiplier and required tags off their defaults, so that the checks
    // after ClearAllTags cannot pass by accident.
    animator->SetFavourTags(ETags::Tag4, 2.0f);
    animator->SetDesiredPlaybackSpeed(1.0f);
    animator->SetRequiredTags(ETags::Tag3);
    animator->ClearAllTags();
    EXPECT_EQ(animator->FavourTags(), ETags::None);
    EXPECT_FLOAT_EQ(animator->FavourMultiplier(), 1.0f);
    EXPECT_EQ(animator->DesiredRequiredTags(), ETags::None);
    animator->SetFavourCurrentPose(true, 0.7f);
    EXPECT_TRUE(animator->FavourCurrentPose());
    EXPECT_FLOAT_EQ(animator->FavourMultiplier(), 0.7f);
    // When the favour is switched off the multiplier argument is ignored, so 0.7 from the previous
    // call remains.
    animator->SetFavourCurrentPose(false, 0.1f);
    EXPECT_FLOAT_EQ(animator->FavourMultiplier(), 0.7f);
}

TEST_F(TagFixture, UserTagQueriesReadTheCurrentPose)
{
    // Writes the interpolated pose directly, because that is where the queries read from; no
    // search or blending is needed.
    animator->m_curInterpolatedPose.UserTags = EUserTags::UserTag2 | EUserTags::UserTag32;
    EXPECT_EQ(animator->UserTags(), EUserTags::UserTag2 | EUserTags::UserTag32);
    EXPECT_TRUE(animator->QueryUserTags(EUserTags::UserTag2));
    // A query for several tags succeeds only if the pose carries them all, and UserTag1 is absent
    // here.
    EXPECT_FALSE(animator->QueryUserTags(EUserTags::UserTag1 | EUserTags::UserTag2));
    EXPECT_TRUE(animator->QueryUserTag(32));
    EXPECT_TRUE(animator->QueryUserTag(34));  // modulo 32: bit 1
    // "Quiet" is the second user name and so asks for UserTag2, which is set. "Loud" asks for
    // UserTag1, and an unknown name simply answers false.
    EXPECT_TRUE(animator->QueryUserTag("Quiet"));
    EXPECT_FALSE(animator->QueryUserTag("Loud"));
    EXPECT_FALSE(animator->QueryUserTag("Whisper"));
}

TEST_F(TagFixture, RequiredTagsChangeAtPhaseOneAndReportMissingNativeData)
{
    engine::LogCapture log;
    animator->SetRequiredTags(ETags::Tag1 | ETags::Tag3);
    // The scene normally supplies the frame time; calling the phase directly means it must be set
    // by hand.
    animator->p_currentDeltaTime = 0.01f;
    animator->OrvoUpdate_Phase1();
    EXPECT_EQ(animator->RequiredTags(), ETags::Tag1 | ETags::Tag3);
    // No pose carries that set, so there is no native copy for it.
    EXPECT_TRUE(log.Has("OrvoAnimator - cannot find native animator to suite tags: Tag1|Tag3"));
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
    // The lookup for a native copy happens when the set changes, so a missing copy is logged once
    // and not on each frame.
    animator->OrvoUpdate_Phase1();  // unchanged: nothing more is logged
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
}

// One 1 s clip whose poses all use track 0: one left step (walk, scuff) and one right step
// (run, stomp) over the ranges given, seconds.
std::shared_ptr<OrvoAnimData> OneStepPerFoot(bool a_looping, engine::Vec2 a_left, engine::Vec2 a_right)
{
    DatabaseBuilder builder;
    builder.AddClip(1.0f, a_looping);
    std::shared_ptr<OrvoAnimData> data = builder.Build();
    for (PoseData& pose : data->Poses)
    {
        // Points the poses at track 0, the single entry added to both foot-step lists below.
        pose.TracksId = 0;
    }
    data->LeftFootSteps.emplace_back(0, 1);
    data->LeftFootSteps[0].SetFootStep(0, a_left, EFootstepPace::Walk, EFootstepType::Scuff);
    data->RightFootSteps.emplace_back(0, 1);
    data->RightFootSteps[0].SetFootStep(0, a_right, EFootstepPace::Run, EFootstepType::Stomp);
    return data;
}

// Calls UpdateFootSteps by hand with a fixed frame time of 0.05 s. The tested range runs from the
// current clip time minus that to the current time, with the end left out, so consecutive frames
// neither skip a step nor report it twice.
TEST(AnimatorFootSteps, StepsAreReportedOnceInTheFrameThatReachesThem)
{
    AnimatorScene scene;
    std::shared_ptr<OrvoAnimData> data = OneStepPerFoot(true, {0.5f, 0.6f}, {0.01f, 0.1f});
    Character& hero = scene.AddCharacter(data);
    OrvoAnimator& a = *hero.animator;
    a.m_transitionMethod = ETransitionMethod::None;
    a.Initialize();
    std::vector<FootStepData> left;
    std::vector<FootStepData> right;
    // The handlers append to a vector, so its size shows how often a step was reported as well as
    // which one.
    a.OnLeftFootStepStart().Add([&](FootStepData a_step) { left.push_back(a_step); });
    a.OnRightFootStepStart().Add([&](FootStepData a_step) { right.push_back(a_step); });

    // After a jump the dominant slot's age starts at the blend time: the dominant pose's time
    // plus that age is what is tested.
    a.JumpToPose(data->Poses[2], 1.0f);  // time 0.2 + age 0.3 = 0.5
    a.p_currentDeltaTime = 0.05f;
    a.UpdateFootSteps();  // range [0.45, 0.5): the step at 0.5 is not in it yet
    EXPECT_TRUE(left.empty());
    // Pose 3 is at 0.3 s and the age adds 0.3 s. The clip is then inside the step's 0.5 to 0.6
    // range, but its start has already passed, and it is the start that triggers a report.
    a.JumpToPose(data->Poses[3], 1.0f);  // 0.6: range [0.55, 0.6)
    a.UpdateFootSteps();
    EXPECT_TRUE(left.empty());
    a.JumpToPose(data->Poses[2], 1.0f);
    // Must be set before the jump, because the new slot takes its starting age from the blend
    // time.
    a.m_matchBlendTime = 0.32f;
    a.JumpToPose(data->Poses[2], 1.0f);  // 0.52: range [0.47, 0.52) holds 0.5
    a.UpdateFootSteps();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], FootStepData(EFootstepPace::Walk, EFootstepType::Scuff));

    // In a looping clip the time past the end is wrapped: 1.02 tests [-0.03, 0.02).
    a.m_matchBlendTime = 0.32f;
    // The wrapped window contains 0.01, where the right step begins. Without wrapping, the range
    // [0.97, 1.02) would miss it.
    a.JumpToPose(data->Poses[7], 1.0f);  // 0.7 + 0.32 = 1.02
    a.UpdateFootSteps();
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0], FootStepData(EFootstepPace::Run, EFootstepType::Stomp));

    // A pose without tracks reports nothing.
    for (PoseData& pose : data->Poses)
    {
        // There is a single track, number 0, so 3 refers to none.
        pose.TracksId = 3;
    }
    // The jump must follow the change so that the dominant pose carries the new id. The time is
    // 0.2 + 0.32 = 0.52 again, where the left step was reported earlier, so the missing track is
    // the one reason for silence.
    a.JumpToPose(data->Poses[2], 1.0f);
    a.UpdateFootSteps();
    EXPECT_EQ(left.size(), 1u);
}

TEST(AnimatorFootSteps, PlantedFeetPastTheEndOfAClipAreReadAtItsLastFrameUnlessItLoops)
{
    // Left planted over the clip's last 0.2 s, right over its first 0.2 s; the dominant slot
    // has played to 0.7 + 0.4 = 1.1 s of a 1 s clip.
    struct Case
    {
        bool looping;
        bool left;
        bool right;
    };
    // The same 1.1 s gives opposite feet. Without looping it is held at 1.0, the end of the left
    // range, which therefore counts as inside. With looping it wraps to 0.1, within the right
    // foot's 0 to 0.2.
    for (const Case& c : {Case{false, true, false}, Case{true, false, true}})
    {
        AnimatorScene scene;
        std::shared_ptr<OrvoAnimData> data = OneStepPerFoot(c.looping, {0.8f, 1.0f}, {0.0f, 0.2f});
        OrvoAnimator& a = *scene.AddCharacter(data).animator;
        a.m_transitionMethod = ETransitionMethod::None;
        a.Initialize();
        // Supplies the 0.4 s of age that carries pose 7, at 0.7 s, past the end of the clip.
        a.m_matchBlendTime = 0.4f;
        a.JumpToPose(data->Poses[7], 1.0f);
        const OrvoAnimator::PlantedFeet feet = a.FeetPlanted();
        EXPECT_TRUE(feet.known) << "looping " << c.looping;
        EXPECT_EQ(feet.left, c.left) << "looping " << c.looping;
        EXPECT_EQ(feet.right, c.right) << "looping " << c.looping;
    }
}

}  // namespace
}  // namespace Orvo
