// Contact warping: the linear and dynamic steps of one pass, a record without a warping table,
// the placement at a contact, the end of warping at ContactCountToWarp, and moving the next
// contact while the event plays.

#include <gtest/gtest.h>

#include <vector>

#include "animation/core/OrvoAnimator.h"
#include "animation/events/EventData.h"
#include "animation/rootmotion/IOrvoRootMotion.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "tests/animation/support/AnimatorFixture.h"

namespace Orvo
{
namespace
{

using engine::Quat;
using engine::Vec3;

// Remembers where the animator placed the character.
class PlacementRecorder : public engine::Component, public IOrvoRootMotion
{
public:
    // The motion handlers have empty bodies, so whatever reaches them is dropped and this
    // component leaves the node where it is.
    void HandleRootMotion(const Vec3&, const Quat&, const Vec3&, const Quat&, float) override {}
    void HandleAngularErrorWarping(const Quat&) override {}
    void SetPosition(const Vec3& a_position) override { positions.push_back(a_position); }
    void SetRotation(const Quat& a_rotation) override { rotations.push_back(a_rotation); }
    void SetPositionAndRotation(const Vec3&, const Quat&) override {}
    // One entry per SetPosition call, so the size also tells how often the root was placed.
    // SetPositionAndRotation adds to neither list.
    std::vector<Vec3> positions;
    std::vector<Quat> rotations;
};

// Build comes first, then Begin, then Pass: the pointers are null until Build sets them, and
// recorder stays null unless Build is asked for one.
struct WarpScene
{
    orvotest::AnimatorScene scene;
    orvotest::DatabaseBuilder builder;
    OrvoAnimator* animator = nullptr;
    engine::Node* node = nullptr;
    PlacementRecorder* recorder = nullptr;

    // One record with two contacts whose warping table says, at every sample, that the root
    // will be a_relative ahead (yaw a_relativeYaw) with a_remaining seconds of warping left.
    void Build(Vec3 a_relative, float a_relativeYaw, float a_remaining, bool a_table = true,
               bool a_recorder = false)
    {
        builder.AddClip(2.0f, true);
        // Must be the last clip added, because the record below takes its start pose from
        // LastStartPose.
        builder.AddClip(3.0f, false, 0.0f);
        EventFrameData sample;
        sample.relativeContactRoot = a_relative;
        sample.relativeContactRootRotY = a_relativeYaw;
        sample.RemainingWarpTime = sample.RemainingRotWarpTime = a_remaining;
        sample.WarpPosThisFrame = sample.WarpRotThisFrame = true;
        // All 120 samples are equal, so the expected warp does not depend on which one is read.
        // The 0.5 s durations end the windup at 0.5 s and put the first contact at 1.0 s, the
        // times the contact test sets.
        builder.Data().Events.push_back(std::make_shared<EventData>(
            0, 0.5f, std::vector<float>{0.5f, 0.5f}, 0.2f, 0.2f, builder.LastStartPose(),
            std::vector<EventContact>(2), std::vector<EventContact>(1),
            a_table ? std::vector<EventFrameData>(120, sample) : std::vector<EventFrameData>{},
            std::vector<EventContact>(1)));
        builder.Data().EventNames = {"e"};
        orvotest::Character& hero = scene.AddCharacter(builder.Build());
        node = hero.node;
        if (a_recorder)
        {
            recorder = &node->AddComponent<PlacementRecorder>();
        }
        animator = hero.animator;
        animator->Initialize();
    }
    // The default target is 1 along x from the root predicted by Build({0, 0, 1}, ...) and has a
    // yaw of 10, so there is an error for position and for rotation.
    void Begin(EEventWarpType a_position, EEventWarpType a_rotation, EventContact a_first = {{1, 0, 1}, 10.0f})
    {
        animator->BeginEvent(0, std::make_shared<std::vector<EventContact>>(std::vector<EventContact>{a_first, {}}),
                             0.0f, -1, a_position, a_rotation, false);
        ASSERT_TRUE(animator->IsEventPlaying());
    }
    // One pass without animated motion; returns the warp the root received.
    Vec3 Pass(float a_dt)
    {
        // DeliverRootMotion is called directly and not through a scene step, so the frame time has
        // to be set by hand.
        animator->p_currentDeltaTime = a_dt;
        const Vec3 before = node->Position();
        OrvoRootMotionPass pass;
        pass.RootRotation = node->Rotation();
        animator->DeliverRootMotion(pass);
        return node->Position() - before;
    }
};

TEST(EventWarping, LinearPositionStepsSpreadTheErrorAndCutTheLastStepToIt)
{
    struct Case
    {
        float remaining;
        Vec3 warp;
    };
    // The root would reach (0, 0, 1); the desired root is (1, 0, 1): an error of (1, 0, 0).
    const Case cases[] = {{0.5f, {0.04f, 0, 0}}, {0.01f, {1, 0, 0}}, {0.0f, {1, 0, 0}}};
    // With a step of 0.02 s, 0.5 s left gives 0.02 / 0.5 * 1 = 0.04. With 0.01 s left the same
    // ratio would be 2 and overshoot, and with 0 s it would divide by zero, so both expect the
    // whole error of 1 at once.
    for (const Case& c : cases)
    {
        // A fresh scene per case, since a pass moves both the node and the predicted contact.
        WarpScene local;
        local.Build({0, 0, 1}, 0.0f, c.remaining);
        local.Begin(EEventWarpType::Linear, EEventWarpType::None);
        const Vec3 warp = local.Pass(0.02f);
        EXPECT_NEAR(warp.x, c.warp.x, 1e-5f) << c.remaining;
        EXPECT_NEAR(warp.z, c.warp.z, 1e-5f) << c.remaining;
        EXPECT_NEAR(local.animator->NextEventContact_Actual_World().Position.x, c.warp.x, 1e-5f)
            << "the prediction moves with the step";
    }
}

TEST(EventWarping, LinearRotationTakesTheShortWayAtTheRemainingRate)
{
    WarpScene w;
    // The root would face 350 at the contact; the desired yaw is 10.
    w.Build({0, 0, 1}, 350.0f, 1.0f);
    w.Begin(EEventWarpType::None, EEventWarpType::Linear);
    w.Pass(0.1f);
    // From 350 to 10 is +20 degrees the short way, not -340. Over the 1 s left that is 20 degrees
    // per second, so 0.1 s turns the root by 2.
    EXPECT_NEAR(w.animator->LinearWarpRotRate(), 20.0f, 1e-3f);
    EXPECT_NEAR(engine::DeltaAngle(0.0f, w.node->Yaw()), 2.0f, 1e-3f);
}

TEST(EventWarping, DynamicFallsBackToAnEvenSpreadWhereTheAnimationDoesNotMove)
{
    WarpScene w;
    // No animated motion across x: the x error is spread evenly, as the linear step does.
    w.Build({0, 0, 1}, 0.0f, 0.5f);
    w.Begin(EEventWarpType::Dynamic, EEventWarpType::None);
    const Vec3 warp = w.Pass(0.02f);
    EXPECT_NEAR(warp.x, 0.04f, 1e-5f);
    EXPECT_NEAR(warp.z, 0.0f, 1e-5f);
}

TEST(EventWarping, ARecordWithoutAWarpingTableWarpsNothing)
{
    WarpScene w;
    w.Build({0, 0, 1}, 0.0f, 0.5f, false);
    // The target is off in x and in yaw as in the other tests, so standing still comes from the
    // empty table and not from a lack of error.
    w.Begin(EEventWarpType::Linear, EEventWarpType::Linear);
    EXPECT_EQ(w.Pass(0.02f), Vec3::Zero());
    EXPECT_NEAR(w.node->Yaw(), 0.0f, 1e-4f);
}

TEST(EventWarping, AtAContactTheRootIsPlacedSoItsContactLandsOnTheTargetAndWarpingEnds)
{
    WarpScene w;
    w.Build({0, 0, 1}, 0.0f, 0.5f, true, true);
    w.Begin(EEventWarpType::Dynamic, EEventWarpType::Dynamic);
    w.Pass(0.02f);
    // The motion time is set directly and the step lasts 0 s, so the event changes phase without
    // further time being added.
    w.animator->m_timeSinceMotionChosen = 0.5f;
    w.scene.Step(0.0f);  // windup -> action
    // The error still open has to be read before the contact is reached, because from then on the
    // next contact is the second one. Moving the root by this rest moves its contact onto the
    // target.
    const Vec3 rest = w.animator->NextEventContact_Desired_World().Position -
                      w.animator->NextEventContact_Actual_World().Position;
    const Vec3 root = w.node->Position();
    w.animator->m_timeSinceMotionChosen = 1.0f;
    w.scene.Step(0.0f);  // the first contact
    ASSERT_EQ(w.animator->CurrentEventContactIndex(), 1);
    ASSERT_EQ(w.recorder->positions.size(), 1u);
    const Vec3 placed = w.recorder->positions[0];
    EXPECT_NEAR(placed.x, root.x + rest.x, 1e-4f);
    EXPECT_NEAR(placed.z, root.z + rest.z, 1e-4f);
    ASSERT_EQ(w.recorder->rotations.size(), 1u);
    EXPECT_NEAR(engine::DeltaAngle(0.0f, w.recorder->rotations[0].Yaw()), 10.0f, 1e-3f);
    EXPECT_EQ(w.animator->WarpType(), EEventWarpType::Dynamic) << "two contacts to warp";

    // With one contact to warp every warp type is None from the first contact on.
    WarpScene single;
    single.Build({0, 0, 1}, 0.0f, 0.5f);
    // Begin would pass two contacts, so BeginEvent is called directly with a list of one. The
    // record still has two, so the event plays on after the first contact.
    single.animator->BeginEvent(0, std::make_shared<std::vector<EventContact>>(1), 0.0f, -1, EEventWarpType::Linear,
                                EEventWarpType::Linear, false);
    single.animator->m_timeSinceMotionChosen = 0.5f;
    single.scene.Step(0.0f);
    single.animator->m_timeSinceMotionChosen = 1.0f;
    single.scene.Step(0.0f);
    EXPECT_EQ(single.animator->WarpType(), EEventWarpType::None);
    EXPECT_EQ(single.animator->RotWarpType(), EEventWarpType::None);
}

TEST(EventWarping, TheNextContactMovesOnlyWhileAnEventPlays)
{
    WarpScene w;
    w.Build({0, 0, 1}, 0.0f, 0.5f);
    w.animator->ModifyDesiredEventContactPosition({5, 0, 5});
    EXPECT_EQ(w.animator->NextEventContact_Desired_World().Position, Vec3::Zero()) << "no event: nothing";
    w.Begin(EEventWarpType::Linear, EEventWarpType::Linear);
    w.animator->ModifyDesiredEventContactPosition({2, 0, 3});
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(w.animator->NextEventContact_Desired_World().Position, (Vec3{2, 0, 3}));
    EXPECT_FLOAT_EQ(w.animator->NextEventContact_Desired_World().RotationY, 10.0f) << "the yaw stays";
    w.animator->ModifyDesiredEventContactRotation(40.0f);
    EXPECT_FLOAT_EQ(w.animator->NextEventContact_Desired_World().RotationY, 40.0f);
    w.animator->ModifyDesiredEventContact({{1, 1, 1}, -20.0f});
    EXPECT_EQ(w.animator->NextEventContact_Desired_World(), EventContact({1, 1, 1}, -20.0f));
    // The change also reaches the event's own contact list, at index 0 because the first contact
    // is still ahead.
    EXPECT_EQ((*w.animator->CurEventContacts())[0], EventContact({1, 1, 1}, -20.0f));
}

}  // namespace
}  // namespace Orvo
