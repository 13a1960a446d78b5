/*
 * Builds a complete player in an otherwise bare world, so a controller test can feed it inputs and
 * watch the animator. The constructor makes the floor, camera, joints and components and then
 * links them to the controller, all before the first world step. A test schedules inputs with
 * Press or Stick, which target the coming frame, and then calls Run to step the world through it,
 * so inputs have to be given before the Run that should see them. InState and the public pointers
 * then show the outcome.
 */
#pragma once
// The player on the stealth animation set, built in code for the controller's tests: the
// humanoid's joint nodes, the animation component and the player controller asset, the capsule
// and its height script, a ground ray, a left-hand joint and a camera looking along +z. Inputs
// come from a scripted device.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimationComponent.h"
#include "engine/animation/Animator.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInputDevice.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "scenarios/stealth/StealthAssets.h"
#include "stealth/StealthTypes.h"
#include "stealth/Vesk_CharacterHieght.h"
#include "stealth/Vesk_Controller.h"

namespace stealthtest
{

// Used both as the physics delta and as the length of each world step, so the two stay matched.
inline constexpr float k_rigFrame = 1.0f / 60.0f;

// Nodes named like the skeleton's joints under a_root, at their bind offsets (the joints the
// animation component writes).
inline void AddJointNodes(engine::World& a_world, engine::Node& a_root, const engine::Skeleton& a_skeleton)
{
    std::vector<engine::Node*> nodes(static_cast<std::size_t>(a_skeleton.JointCount()));
    for (int j = 0; j < a_skeleton.JointCount(); ++j)
    {
        // Needs parents to come before their children in the skeleton, because nodes[parent] is
        // filled only once the parent has had its turn. A negative parent marks a root joint,
        // which goes directly under a_root.
        const int parent = a_skeleton.JointAt(j).parent;
        engine::Node& node = a_world.CreateNode(std::string(a_skeleton.JointAt(j).name),
                                                parent < 0 ? &a_root : nodes[static_cast<std::size_t>(parent)]);
        // Only the bind translation is copied, not the bind rotation.
        node.SetLocalPosition(a_skeleton.BindPose()[static_cast<std::size_t>(j)].translation);
        nodes[static_cast<std::size_t>(j)] = &node;
    }
}

// Searches depth first and returns the first match, or null. Each child is compared before its own
// subtree, and a_node itself is not compared.
inline engine::Node* FindBelow(engine::Node& a_node, std::string_view a_name)
{
    for (engine::Node* child : a_node.Children())
    {
        if (child->Name() == a_name)
        {
            return child;
        }
        if (engine::Node* found = FindBelow(*child, a_name))
        {
            return found;
        }
    }
    return nullptr;
}

// The world comes first because physics and input are built on it, and members are constructed in
// the order they are declared. The raw pointers own nothing: they refer to nodes and components
// created in the world, and are set by the constructor.
struct PlayerRig
{
    engine::World world;
    engine::PhysicsWorld physics{world};
    engine::Input input{world};
    engine::ScriptedInputDevice device;
    engine::Node* player = nullptr;
    Vesk_Controller* controller = nullptr;
    engine::Animator* animator = nullptr;
    engine::CapsuleController* capsule = nullptr;
    engine::Joint* hand = nullptr;
    engine::Camera* camera = nullptr;

    // a_groundDepth: how far below the feet the floor's top is.
    explicit PlayerRig(float a_groundDepth = 0.0f)
    {
        RegisterStealthTypes();
        world.SetPhysicsDelta(k_rigFrame);
        input.SetDevice(&device);
        // Gives the buttons and both axes a resting value from frame 1, before a test schedules
        // anything.
        for (const char* button : {"Melee", "DragBody", "Crouch", "PickUp", "Jump", "Fire2", "Holster", "Reload"})
        {
            device.SetButton(1, button, false);
        }
        device.SetAxis(1, "Vertical", 0.0f);
        device.SetAxis(1, "Horizontal", 0.0f);
        const auto skeleton = scenarios::StealthAssets::Skeleton();
        EXPECT_NE(skeleton, nullptr);
        engine::Node& floor = world.CreateNode("Floor");
        // The box is 1 m thick, so its centre lies half a metre under its top. A depth of 0.3 puts
        // the centre at -0.8 and the top at -0.3.
        floor.SetPosition({0, -0.5f - a_groundDepth, 0});
        floor.AddComponent<engine::BoxCollider>().SetSize({40, 1, 40});
        engine::Node& eye = world.CreateNode("Main Camera");
        eye.SetTag("MainCamera");
        eye.SetPosition({0, 1.8f, -4});
        camera = &eye.AddComponent<engine::Camera>();

        player = &world.CreateNode("Player");
        player->SetTag("Player");
        player->SetLayer(10);
        // The joints must exist before FindBelow looks up LeftHand and Spine1 further down.
        AddJointNodes(world, *player, *skeleton);
        auto& animation = player->AddComponent<engine::AnimationComponent>();
        animation.SetSkeleton(skeleton);
        animation.m_applyRootMotion = true;
        animator = &player->AddComponent<engine::Animator>();
        animator->SetControllerAsset(scenarios::StealthAssets::Player());
        capsule = &player->AddComponent<engine::CapsuleController>();
        capsule->SetHeight(1.76f);
        capsule->SetRadius(0.25f);
        // Half of 1.76 is 0.88, so the capsule reaches from 0.02 to 1.78 m and its bottom is 2 cm
        // above the feet.
        capsule->SetCenter({0, 0.9f, 0});
        capsule->SetStepOffset(0.2f);
        auto& height = player->AddComponent<Vesk_CharacterHieght>();
        height.anim = animator;
        height.ControllerC = capsule;
        // The same centre as given to the capsule above; change the two together.
        height.ColliderCentre = {0, 0.9f, 0};
        engine::Node& ground = world.CreateNode("ParkourDetectorJump", player);
        ground.SetLocalPosition({0, 0.5f, 0});
        // Pitched by 90 degrees, so this detector points down at the floor from half a metre above
        // the feet. The next three keep the player's heading.
        ground.SetLocalRotation(engine::Quat::Euler(90, 0, 0));
        engine::Node& low = world.CreateNode("ParkourDetector", player);
        low.SetLocalPosition({0, 0.9f, 0.2f});
        engine::Node& step = world.CreateNode("ParkourDetectorStep", player);
        step.SetLocalPosition({0, 0.2f, 0.2f});
        engine::Node& top = world.CreateNode("ParkourDetectorTop", player);
        top.SetLocalPosition({0, 1.9f, 0.2f});
        engine::Node& dense = world.CreateNode("ParkourDetectorDense", player);
        // Stands 1.3 m ahead of the player and looks down like the ground detector, so it meets
        // the top of what is in front rather than its face.
        dense.SetLocalPosition({0, 1.35f, 1.3f});
        dense.SetLocalRotation(engine::Quat::Euler(90, 0, 0));
        engine::Node& grip = *FindBelow(*player, "LeftHand");
        // Kinematic, so physics forces don't move the hand away from the animated pose.
        grip.AddComponent<engine::RigidBody>().SetKinematic(true);
        hand = &grip.AddComponent<engine::Joint>();
        hand->SetKind(engine::EJointKind::Point);
        controller = &player->AddComponent<Vesk_Controller>();
        controller->GetInput = true;
        controller->Mcamera = camera;
        controller->spine = FindBelow(*player, "Spine1");
        controller->ParkourDetectorJump = &ground;
        controller->ParkourDetector = &low;
        controller->ParkourDetectorStep = &step;
        controller->ParkourDetectorTop = &top;
        controller->ParkourDetectorDense = &dense;
        controller->prkrdtector = 0.6f;
        controller->HandGrabber = hand;
    }

    void Run(float a_seconds)
    {
        // Rounds to whole frames, because the division may land just under the count: 0.1 s has to
        // give 6 frames, and truncating could give 5. Less than half a frame runs nothing.
        for (int i = 0; i < static_cast<int>(std::lround(a_seconds / k_rigFrame)); ++i)
        {
            world.Step(k_rigFrame);
        }
    }
    // The current frame has already been counted, so the next one is the earliest that can still
    // see new input.
    std::uint64_t NextFrame() const { return world.GetTime().FrameCount() + 1; }
    // Holds the button through the next frame only.
    void Press(const char* a_button) { device.Press(a_button, NextFrame(), NextFrame() + 1); }
    // Takes the forward value first, so Stick(1, 0) pushes straight ahead. Both axes change on the
    // same frame.
    void Stick(float a_vertical, float a_horizontal)
    {
        device.SetAxis(NextFrame(), "Vertical", a_vertical);
        device.SetAxis(NextFrame(), "Horizontal", a_horizontal);
    }
    bool InState(const char* a_name) const { return animator->GetCurrentAnimatorStateInfo(0).IsName(a_name); }
};

}  // namespace stealthtest
