// The ragdoll switch on an animated guard: its bodies take over where the animation left the
// joints, fall, and come to rest on the floor; while animated they follow the pose with their
// colliders off, and the capsule follows "ColOff".

#include <gtest/gtest.h>

#include <cmath>

#include "StealthTestKit.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/animation/Animator.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "stealth/Vesk_Health.h"
#include "stealth/Vesk_Ragdoll.h"

namespace
{

using engine::Quat;
using engine::Vec3;

// Plays a looping stagger on a guard with a four-joint skeleton, kills the guard through its
// health component and checks how its bones pass from animation to physics. The guard fixture
// builds everything in one world: floor, capsule, animator, and a node for each joint with a
// kinematic body and a collider. The tests step that world, so animation, health, ragdoll and
// physics run in their normal order. Bone positions read at the moment of the switch are the
// reference for the physics step that follows, so nothing may step the world in between.
constexpr float k_frame = 1.0f / 60.0f;

// hips (1 m above the feet) -> spine -> head, hips -> left thigh.
std::shared_ptr<engine::Skeleton> GuardSkeleton()
{
    auto skeleton = std::make_shared<engine::Skeleton>();
    skeleton->AddJoint("Hips", -1, {{0.0f, 1.0f, 0.0f}, Quat::Identity(), Vec3::One()});
    skeleton->AddJoint("Spine", 0, {{0.0f, 0.2f, 0.0f}, Quat::Identity(), Vec3::One()});
    skeleton->AddJoint("Head", 1, {{0.0f, 0.45f, 0.0f}, Quat::Identity(), Vec3::One()});
    skeleton->AddJoint("LeftThigh", 0, {{0.12f, -0.05f, 0.0f}, Quat::Identity(), Vec3::One()});
    return skeleton;
}

// A stagger: the hips drift and lean forward, the spine bends, the thigh swings.
std::shared_ptr<engine::Clip> StaggerClip(const engine::Skeleton& a_skeleton)
{
    const int frames = 31;
    auto clip = std::make_shared<engine::Clip>("stagger", frames, 30.0f, a_skeleton.JointCount(), true);
    for (int f = 0; f < frames; ++f)
    {
        // Dividing by frames - 1 gives frame 30 a full turn, so it repeats the pose of frame 0 and
        // the cycle closes without a jump.
        const float phase = std::sin(6.2831853f * static_cast<float>(f) / static_cast<float>(frames - 1));
        for (int j = 0; j < a_skeleton.JointCount(); ++j)
        {
            // Each key starts from the bind pose, so the bone lengths stay as built and the head,
            // which has no branch below, keeps its bind transform.
            engine::Transform key = a_skeleton.BindPose()[static_cast<std::size_t>(j)];
            if (j == 0)
            {
                // The constant parts hold even where phase is 0: the hips are 0.05 m lower, 0.15 m
                // along z and pitched by 20 degrees, so no frame equals the bind pose.
                key.translation += Vec3{0.1f * phase, -0.05f, 0.15f};
                key.rotation = Quat::Euler({20.0f + 10.0f * phase, 15.0f * phase, 0.0f});
            }
            else if (j == 1)
            {
                key.rotation = Quat::Euler({25.0f, 0.0f, 10.0f * phase});
            }
            else if (j == 3)
            {
                key.rotation = Quat::Euler({-30.0f * phase, 0.0f, 0.0f});
            }
            clip->SetKey(f, j, key);
        }
    }
    return clip;
}

struct Guard
{
    engine::World world;
    // Takes the world by reference, so it has to be declared after it; members are destroyed in
    // reverse order and the world outlives it.
    engine::PhysicsWorld physics{world};
    engine::Node* node = nullptr;
    engine::Animator* animator = nullptr;
    engine::CapsuleCollider* capsule = nullptr;
    Vesk_Ragdoll* ragdoll = nullptr;
    Vesk_Health* health = nullptr;
    std::vector<engine::RigidBody*> bones;

    Guard()
    {
        // Physics steps are longer than the 1/60 s frames, so some frames run without a physics
        // step.
        world.SetPhysicsDelta(1.0f / 50.0f);
        engine::Node& floor = world.CreateNode("Floor");
        // The box is 1 m thick, so a centre at -0.5 puts its top at y = 0, the height the resting
        // bodies are measured against.
        floor.SetPosition({0, -0.5f, 0});
        floor.AddComponent<engine::BoxCollider>().SetSize({20, 1, 20});

        node = &world.CreateNode("Guard");
        // Off the origin and turned, so local and world coordinates differ and a mix-up of the two
        // would show in the positions.
        node->SetPosition({1, 0, 2});
        node->SetRotation(Quat::FromYaw(40.0f));
        capsule = &node->AddComponent<engine::CapsuleCollider>();
        capsule->SetHeight(1.8f);
        capsule->SetRadius(0.3f);
        capsule->SetCenter({0, 0.9f, 0});
        auto skeleton = GuardSkeleton();
        // Must come before the first Bone call, which reads the joint offsets from this
        // component's skeleton.
        node->AddComponent<engine::AnimationComponent>().SetSkeleton(skeleton);
        animator = &node->AddComponent<engine::Animator>();
        animator->SetControllerAsset(stealthtest::Controller(
            R"({"clips": {"stagger": "stagger"},
              "parameters": [{"name": "ColOff", "type": "float"}, {"name": "Dead", "type": "bool"}],
              "layers": [{"name": "Base", "states": [{"name": "Walk_AI", "clip": "stagger"}]}]})",
            {{"stagger", StaggerClip(*skeleton)}}));

        // Creation order fixes the indices used from here on: bones[0] hips, bones[1] spine,
        // bones[2] head, bones[3] left thigh. A parent must exist before its children.
        engine::Node& hips = Bone("Hips", *node, nullptr);
        hips.AddComponent<engine::BoxCollider>().SetSize({0.32f, 0.22f, 0.2f});
        engine::Node& spine = Bone("Spine", hips, bones[0]);
        auto& chest = spine.AddComponent<engine::BoxCollider>();
        chest.SetSize({0.34f, 0.36f, 0.2f});
        chest.SetCenter({0, 0.2f, 0});
        engine::Node& head = Bone("Head", spine, bones[1]);
        auto& skull = head.AddComponent<engine::SphereCollider>();
        skull.SetRadius(0.11f);
        skull.SetCenter({0, 0.12f, 0});
        engine::Node& thigh = Bone("LeftThigh", hips, bones[0]);
        auto& leg = thigh.AddComponent<engine::BoxCollider>();
        leg.SetSize({0.13f, 0.45f, 0.13f});
        leg.SetCenter({0, -0.24f, 0});

        ragdoll = &node->AddComponent<Vesk_Ragdoll>();
        for (engine::RigidBody* bone : bones)
        {
            ragdoll->BoneRig.emplace_back(bone);
        }
        ragdoll->GrabBone = bones[1];
        health = &node->AddComponent<Vesk_Health>();
    }

    // Makes the node and body for one joint. The offset comes from the bind pose and is relative
    // to the parent, so a_parent must be the node of that joint's skeleton parent, and a_name must
    // be a joint of the skeleton. A null a_parentBody marks the root of the chain, which is
    // heavier and gets no joint.
    engine::Node& Bone(const char* a_name, engine::Node& a_parent, engine::RigidBody* a_parentBody)
    {
        const auto& skeleton = *node->GetComponent<engine::AnimationComponent>()->GetSkeleton();
        engine::Node& bone = world.CreateNode(a_name, &a_parent);
        bone.SetLocalPosition(
            skeleton.BindPose()[static_cast<std::size_t>(skeleton.FindJoint(a_name))].translation);
        auto& body = bone.AddComponent<engine::RigidBody>();
        body.SetKinematic(true);
        body.SetMass(a_parentBody == nullptr ? 12.0f : 6.0f);
        if (a_parentBody != nullptr)
        {
            auto& joint = bone.AddComponent<engine::Joint>();
            joint.SetKind(engine::EJointKind::ConeTwist);
            // The axis runs along the limb: the thigh hangs down from its joint, while spine and
            // head extend upwards.
            joint.SetAxis(std::string_view(a_name) == "LeftThigh" ? Vec3{0, -1, 0} : Vec3{0, 1, 0});
            joint.SetConeLimits(35.0f, 35.0f, 20.0f);
            joint.SetConnectedBody(a_parentBody);
        }
        bones.push_back(&body);
        return bone;
    }
};

// Looks the collider up by its base class, so boxes and the head's sphere are both found; the
// bone's node must carry one.
bool CollidersOn(const engine::RigidBody& a_bone)
{
    return a_bone.GetNode().GetComponent<engine::Collider>()->IsEnabledSelf();
}

TEST(Ragdoll, TheBodiesTakeOverAtTheAnimatedPoseAndComeToRestOnTheFloor)
{
    Guard g;
    // 40 frames are about 0.67 s, so the kill lands in the middle of the one-second stagger.
    for (int i = 0; i < 40; ++i)
    {
        g.world.Step(k_frame);
        for (const engine::RigidBody* bone : g.bones)
        {
            ASSERT_TRUE(bone->IsKinematic());
            ASSERT_FALSE(CollidersOn(*bone));
        }
        ASSERT_TRUE(g.capsule->IsEnabledSelf());
    }
    // The animation has moved the joints well away from the bind pose.
    const Vec3 bindHead = g.node->TransformPoint({0, 1.65f, 0});
    // The bind height of the head is 1.0 + 0.2 + 0.45 = 1.65 m. Without this gap, bodies that
    // snapped back to the bind pose could still pass the position check further down.
    ASSERT_GT(Distance(g.bones[2]->GetNode().Position(), bindHead), 0.1f);

    g.health->TakeDamage(200.0f);
    std::vector<Vec3> animated;
    // The health step turns the flag on, the frame's update switches; the pose of the last pass
    // is where the bodies start.
    for (int i = 0; i < 3 && !g.ragdoll->Ragdoll; ++i)
    {
        g.world.Step(k_frame);
    }
    ASSERT_TRUE(g.ragdoll->Ragdoll);
    for (const engine::RigidBody* bone : g.bones)
    {
        animated.push_back(bone->GetNode().Position());
        EXPECT_FALSE(bone->IsKinematic());
        EXPECT_TRUE(CollidersOn(*bone));
    }
    EXPECT_FALSE(g.capsule->IsEnabledSelf());
    EXPECT_FALSE(g.animator->IsEnabledSelf());
    // The first physics steps of the ragdoll: every body within 1 cm of where the animation had it.
    g.world.Step(1.0f / 50.0f);
    // Free fall over one 0.02 s step is about 4 mm (9.8 * 0.02 * 0.02), so 1 cm admits gravity but
    // not a jump in the pose.
    for (std::size_t i = 0; i < g.bones.size(); ++i)
    {
        EXPECT_LT(Distance(g.bones[i]->GetNode().Position(), animated[i]), 0.01f)
            << g.bones[i]->GetNode().Name();
    }

    // 240 frames give the bodies 4 s to fall and settle.
    for (int i = 0; i < 240; ++i)
    {
        g.world.Step(k_frame);
    }
    for (const engine::RigidBody* bone : g.bones)
    {
        SCOPED_TRACE(bone->GetNode().Name());
        EXPECT_LT(bone->Velocity().Length(), 0.05f);
        // This is the joint's position, not the collider's centre; the centimetre below zero
        // allows for slight sinking into the floor.
        EXPECT_GT(bone->GetNode().Position().y, -0.01f);
        EXPECT_LT(bone->GetNode().Position().y, 0.45f);  // fallen, not held up by the animation
    }
    EXPECT_TRUE(g.ragdoll->Ragdoll);  // death is final
}

TEST(Ragdoll, WhileAnimatedTheCapsuleFollowsColOffAndTheRootBodyIsLeftAlone)
{
    Guard g;
    auto& root = g.node->AddComponent<engine::RigidBody>();
    root.SetKinematic(true);
    // Puts the guard's own body into the rig beside the limbs, to show that the switch passes over
    // it.
    g.ragdoll->BoneRig.emplace_back(&root);
    // The stagger clip has no curves, so the value set here stands until the next SetFloat.
    g.animator->SetFloat("ColOff", 1.0f);
    g.world.Step(k_frame);
    EXPECT_FALSE(g.capsule->IsEnabledSelf());
    g.animator->SetFloat("ColOff", 0.0f);
    g.world.Step(k_frame);
    EXPECT_TRUE(g.capsule->IsEnabledSelf());

    g.health->DeathKO();
    // A full physics interval, so the switch is checked with a physics step behind it.
    g.world.Step(1.0f / 50.0f);
    EXPECT_TRUE(g.ragdoll->Ragdoll);
    EXPECT_TRUE(root.IsKinematic());
    // Shows that the switch did happen for the limbs, so the root staying kinematic is not just a
    // ragdoll that never started.
    EXPECT_FALSE(g.bones[0]->IsKinematic());
}

}  // namespace
