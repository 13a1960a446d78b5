// A takedown on the stealth animation set, end to end: a guard's brain reports reach, the
// player presses "Melee" from behind or in front, both animators take their takedown states,
// the player's left hand is matched to the guard's KOPOS or KOPOS2 (position and facing), the
// guard's knock-out clip ends with DeathKO, its ragdoll takes over at the animated pose and comes
// to rest, and the player drags the body and drops it again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "PlayerRig.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "scenarios/stealth/StealthAssets.h"
#include "stealth/Vesk_AIBrain.h"
#include "stealth/Vesk_Controller.h"
#include "stealth/Vesk_Health.h"
#include "stealth/Vesk_Ragdoll.h"

namespace
{

using engine::Quat;
using engine::Vec3;

constexpr float k_frame = stealthtest::k_rigFrame;
using stealthtest::FindBelow;

struct Takedown : stealthtest::PlayerRig
{
    engine::Node* guard = nullptr;
    engine::Animator* guardAnimator = nullptr;
    Vesk_Health* guardHealth = nullptr;
    Vesk_Ragdoll* ragdoll = nullptr;
    std::vector<engine::RigidBody*> bones;

    // The guard stands at a_at (the player is at the origin facing +z), turned by a_guardYaw.
    Takedown(const Vec3& a_at, float a_guardYaw)
    {
        const auto skeleton = scenarios::StealthAssets::Skeleton();
        guard = &world.CreateNode("Guard");
        guard->SetLayer(11);
        guard->SetPosition(a_at);
        guard->SetRotation(Quat::FromYaw(a_guardYaw));
        stealthtest::AddJointNodes(world, *guard, *skeleton);
        guard->AddComponent<engine::AnimationComponent>().SetSkeleton(skeleton);
        guardAnimator = &guard->AddComponent<engine::Animator>();
        guardAnimator->SetControllerAsset(scenarios::StealthAssets::Guard());
        auto& body = guard->AddComponent<engine::CapsuleCollider>();
        body.SetHeight(1.8f);
        body.SetRadius(0.3f);
        body.SetCenter({0, 0.9f, 0});
        Bone("Hips", nullptr, {0.32f, 0.22f, 0.2f}, {0, 0, 0});
        Bone("Spine1", bones[0], {0.34f, 0.36f, 0.2f}, {0, 0.15f, 0});
        Bone("Head", bones[1], {}, {0, 0.1f, 0});
        Bone("LeftUpperLeg", bones[0], {0.13f, 0.42f, 0.13f}, {0, -0.21f, 0});
        Bone("RightUpperLeg", bones[0], {0.13f, 0.42f, 0.13f}, {0, -0.21f, 0});
        ragdoll = &guard->AddComponent<Vesk_Ragdoll>();
        for (engine::RigidBody* bone : bones)
        {
            ragdoll->BoneRig.emplace_back(bone);
        }
        ragdoll->GrabBone = bones[1];
        engine::Node& hitBox = world.CreateNode("HitBox", guard);
        guardHealth = &guard->AddComponent<Vesk_Health>();
        guardHealth->collider = &hitBox;
        // Where the player's left palm goes: behind the guard's neck from behind, at its collar
        // from the front (the player then faces the guard).
        engine::Node& kopos = world.CreateNode("KOPOS", guard);
        kopos.SetLocalPosition({-0.05f, 1.3f, -0.3f});
        engine::Node& kopos2 = world.CreateNode("KOPOS2", guard);
        kopos2.SetLocalPosition({0.05f, 1.4f, 0.45f});
        kopos2.SetLocalRotation(Quat::FromYaw(180.0f));
        auto& brain = guard->AddComponent<Vesk_AIBrain>();
        brain.isIsAI = false;
        brain.KOPOS = &kopos;
        brain.KOPOS2 = &kopos2;
    }

    void Bone(const char* a_joint, engine::RigidBody* a_parent, const Vec3& a_box, const Vec3& a_centre)
    {
        engine::Node& bone = *FindBelow(*guard, a_joint);
        if (a_box.x > 0.0f)
        {
            auto& box = bone.AddComponent<engine::BoxCollider>();
            box.SetSize(a_box);
            box.SetCenter(a_centre);
        }
        else
        {
            auto& skull = bone.AddComponent<engine::SphereCollider>();
            skull.SetRadius(0.11f);
            skull.SetCenter(a_centre);
        }
        auto& body = bone.AddComponent<engine::RigidBody>();
        body.SetKinematic(true);
        body.SetMass(a_parent == nullptr ? 12.0f : 6.0f);
        if (a_parent != nullptr)
        {
            auto& joint = bone.AddComponent<engine::Joint>();
            joint.SetKind(engine::EJointKind::ConeTwist);
            joint.SetAxis(a_centre.y < 0.0f ? Vec3{0, -1, 0} : Vec3{0, 1, 0});
            joint.SetConeLimits(35.0f, 35.0f, 20.0f);
            joint.SetConnectedBody(a_parent);
        }
        bones.push_back(&body);
    }

    Vec3 Palm() const
    {
        const engine::Node& joint = *FindBelow(*player, "LeftHand");
        return joint.Position() + joint.Rotation() * Vec3{0.0f, -0.07f, 0.0f};
    }
};

TEST(Takedown, FromBehindOrTheFrontTheHandMeetsItsMarkAndTheBodyIsKnockedOutAndDragged)
{
    const struct
    {
        const char* name;
        Vec3 at;
        float guardYaw;
        float id;
        const char* mark;
    } cases[] = {
        {"behind", {0, 0, 0.9f}, 15.0f, 0.0f, "KOPOS"},
        {"front", {0, 0, 1.05f}, 195.0f, 1.0f, "KOPOS2"},
        {"side-on", {0.8f, 0, 0}, 0.0f, 1.0f, "KOPOS2"},  // dot exactly 0 counts as in front
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Takedown t(c.at, c.guardYaw);
        engine::LogCapture log;
        t.Run(0.2f);
        ASSERT_EQ(t.controller->AutoTarget.Get(), t.guard);  // the brain reports reach
        t.Press("Melee");
        t.Run(2 * k_frame);
        EXPECT_EQ(t.animator->GetFloat("TakeDownID"), c.id);
        EXPECT_EQ(t.guardAnimator->GetFloat("TakeDownID"), c.id);
        EXPECT_TRUE(t.guardAnimator->GetBool("TakedDown"));
        EXPECT_TRUE(log.Has("KNOCKOUT - False"));
        if (std::string(c.name) == "side-on")
        {
            continue;
        }
        // Through the matching window: the palm arrives at the mark, the player turned to its facing.
        const engine::Node& mark = *FindBelow(*t.guard, c.mark);
        float previous = 0.0f;
        float error = -1.0f;
        float yawError = 0.0f;
        for (int i = 0; i < 120 && error < 0.0f; ++i)
        {
            t.Run(k_frame);
            const engine::AnimatorStateInfo state = t.animator->GetCurrentAnimatorStateInfo(0);
            if (state.IsName("TakeDown") && !t.animator->IsInTransition(0))
            {
                if (previous < Vesk_Controller::m_TakeDownMatchTargetStop &&
                    state.normalizedTime >= Vesk_Controller::m_TakeDownMatchTargetStop)
                {
                    error = (t.Palm() - mark.Position()).Length();
                    yawError = std::fabs(engine::DeltaAngle(t.player->Yaw(), mark.Yaw()));
                }
                previous = state.normalizedTime;
            }
        }
        std::printf("takedown %s: palm %.1f mm from %s, facing off by %.2f degrees\n", c.name, 1000.0f * error,
                    c.mark, yawError);
        ASSERT_GE(error, 0.0f) << "the takedown's matching window never ended";
        EXPECT_LT(error, 0.02f);
        EXPECT_LT(yawError, 1.0f);

        // The knock-out clip ends with DeathKO: Subdued, the ragdoll takes over where the pose was.
        std::vector<Vec3> animated;
        for (int i = 0; i < 400 && !t.ragdoll->Ragdoll; ++i)
        {
            animated.clear();
            for (const engine::RigidBody* bone : t.bones)
            {
                animated.push_back(bone->GetNode().Position());
            }
            t.Run(k_frame);
        }
        ASSERT_TRUE(t.guardHealth->Subdued);
        ASSERT_TRUE(t.ragdoll->Ragdoll);
        EXPECT_EQ(t.guardHealth->health, 100.0f);
        t.Run(k_frame);
        float farthest = 0.0f;
        for (std::size_t i = 0; i < t.bones.size(); ++i)
        {
            EXPECT_FALSE(t.bones[i]->IsKinematic());
            farthest = std::max(farthest, (t.bones[i]->GetNode().Position() - animated[i]).Length());
        }
        std::printf("  ragdoll switch: farthest body %.1f mm from its animated pose after one step\n",
                    1000.0f * farthest);
        EXPECT_LT(farthest, 0.01f);
        t.Run(4.0f);
        for (const engine::RigidBody* bone : t.bones)
        {
            EXPECT_LT(bone->Velocity().Length(), 0.05f) << bone->GetNode().Name();
            EXPECT_GT(bone->GetNode().Position().y, -0.01f) << bone->GetNode().Name();
            EXPECT_LT(bone->GetNode().Position().y, 0.45f) << bone->GetNode().Name();
        }

        // Drag: the hand holds the grab bone and the body follows the player; pressing again drops it.
        ASSERT_EQ(t.controller->AutoTarget.Get(), t.guard);
        t.Press("DragBody");
        t.Run(2 * k_frame);
        EXPECT_TRUE(t.controller->DragBody);
        EXPECT_EQ(t.hand->ConnectedBody(), t.ragdoll->GrabBone.Get());
        // Each frame the body goes dt x 5 of the way to where the player stood at the frame step.
        const Vec3 from = t.guard->Position();
        const Vec3 towards = t.player->Position();
        t.Run(k_frame);
        EXPECT_LT((t.guard->Position() - (from + (towards - from) * (5.0f * k_frame))).Length(), 1e-4f);
        t.Press("DragBody");
        t.Run(2 * k_frame);
        EXPECT_FALSE(t.controller->DragBody);
        EXPECT_EQ(t.hand->ConnectedBody(), nullptr);
    }
}

}  // namespace
