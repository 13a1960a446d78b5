#pragma once
// The stealth kit's test level (scenes/stealth-kit.json): the player with inventory, outfits
// and a hit box, the game manager with its prompt board and weapon wheel, three doors, the
// guns and access tools, a folded uniform. The player's animator gets a small controller with
// every parameter of the player's vocabulary (so the player controller's writes land): triggers lead to short states, "BZWep" is curve-driven (1 in the
// busy, swap, interact and reload clips, 0 otherwise; a_busySwap false leaves it 0 while
// changing clothes), the bool "Busy" holds a busy state and the firing clip calls FireWeapon
// 0.1 s in.

#include <gtest/gtest.h>

#include <string>

#include "StealthTestKit.h"
#include "engine/animation/Animator.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInputDevice.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Display.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/tween/Tweener.h"
#include "mission/input/MobileInputKeys.h"
#include "stealth/StealthTypes.h"
#include "stealth/Vesk_Controller.h"
#include "stealth/Vesk_DisplayHelp.h"
#include "stealth/Vesk_GameManager.h"
#include "stealth/Vesk_Inventory.h"

namespace stealthtest
{

constexpr float k_physicsStep = 1.0f / 50.0f;
constexpr float k_frame = 1.0f / 60.0f;

inline std::string ScenePath(const char* a_file)
{
    return std::string(ORVO_STEALTH_SCENES) + "/" + a_file;
}

inline std::shared_ptr<engine::AnimatorControllerAsset> PlayerKitController(bool a_busySwap = true)
{
    auto fire = CurveClip("fire", 0.4f, false);
    fire->AddEvent({0.1f, "FireWeapon", {}});
    return Controller(R"({"clips": {"idle": "idle", "busy": "busy", "swap": "swap", "act": "act", "fire": "fire",
                                     "reload": "reload"},
      "parameters": [
        {"name": "Disguise", "type": "trigger"}, {"name": "Interact", "type": "trigger"},
        {"name": "AccessTrig", "type": "trigger"}, {"name": "AccessType", "type": "float"},
        {"name": "Holster", "type": "trigger"}, {"name": "Fire", "type": "trigger"},
        {"name": "Reload", "type": "trigger"}, {"name": "BZWep", "type": "float"},
        {"name": "Busy", "type": "bool"}, {"name": "Dead", "type": "bool"},
        {"name": "TurnAngle", "type": "float"}, {"name": "InputY", "type": "float"}, {"name": "SPD", "type": "float"},
        {"name": "DIR", "type": "float"}, {"name": "JumpID", "type": "float"}, {"name": "AngleDir", "type": "float"},
        {"name": "WeaponType", "type": "float"}, {"name": "TakeDownID", "type": "float"},
        {"name": "ParkourState", "type": "float"},
        {"name": "Aim", "type": "bool"}, {"name": "Jump", "type": "bool"}, {"name": "Sprint", "type": "bool"},
        {"name": "Crouch", "type": "bool"}, {"name": "Fall", "type": "bool"}, {"name": "BodyDrag", "type": "bool"},
        {"name": "Holstered", "type": "bool"}, {"name": "Subdue", "type": "trigger"},
        {"name": "PickUp_Ground", "type": "trigger"}, {"name": "PickUp_Surface", "type": "trigger"}],
      "layers": [{"name": "Base", "states": [
        {"name": "Movement", "clip": "idle", "transitions": [
          {"to": "Busy", "conditions": [{"parameter": "Busy", "mode": "if"}]},
          {"to": "Disguise", "conditions": [{"parameter": "Disguise", "mode": "if"}]},
          {"to": "Interact", "conditions": [{"parameter": "Interact", "mode": "if"}]},
          {"to": "Unlock", "conditions": [{"parameter": "AccessTrig", "mode": "if"}]},
          {"to": "Fire", "conditions": [{"parameter": "Fire", "mode": "if"}]},
          {"to": "Reload", "conditions": [{"parameter": "Reload", "mode": "if"}]}]},
        {"name": "Busy", "clip": "busy", "transitions": [{"to": "Movement", "conditions": [{"parameter": "Busy", "mode": "ifNot"}]}]},
        {"name": "Disguise", "clip": "swap", "transitions": [{"to": "Movement", "exitTime": 1.0}]},
        {"name": "Interact", "clip": "act", "transitions": [{"to": "Movement", "exitTime": 1.0}]},
        {"name": "Unlock", "clip": "act", "transitions": [{"to": "Movement", "exitTime": 1.0}]},
        {"name": "Fire", "clip": "fire", "transitions": [{"to": "Movement", "exitTime": 1.0}]},
        {"name": "Reload", "clip": "reload", "transitions": [{"to": "Movement", "exitTime": 1.0}]}]}]})",
                      {{"idle", CurveClip("idle", 1.0f, true)},
                       {"busy", CurveClip("busy", 1.0f, true, {{"BZWep", 1.0f}})},
                       {"swap", CurveClip("swap", 3.5f, false, {{"BZWep", a_busySwap ? 1.0f : 0.0f}})},
                       {"act", CurveClip("act", 0.5f, false, {{"BZWep", 1.0f}})},
                       {"fire", fire},
                       {"reload", CurveClip("reload", 1.5f, false, {{"BZWep", 1.0f}})}});
}

struct StealthLevel
{
    engine::World world;
    engine::PhysicsWorld physics{world};
    engine::Input input{world};
    engine::ScriptedInputDevice device;
    engine::Display display{world, {1280.0f, 720.0f}};
    engine::Tweener tweener{world};
    engine::Node* player = nullptr;
    Vesk_Controller* controller = nullptr;
    Vesk_Inventory* inventory = nullptr;
    engine::Animator* animator = nullptr;
    Vesk_GameManager* manager = nullptr;
    Vesk_DisplayHelp* help = nullptr;
    MobileInputKeys* keys = nullptr;

    explicit StealthLevel(const char* a_scene = "stealth-kit.json")
    {
        RegisterStealthTypes();
        world.SetPhysicsDelta(k_physicsStep);
        input.SetDevice(&device);
        input.BindButton("Disguise", engine::EKey::G);
        input.BindButton("Interact", engine::EKey::E);
        input.BindButton("Holster", engine::EKey::H);
        input.BindButton("Reload", engine::EKey::R);
        input.BindButton("PickUp", engine::EKey::F);
        input.BindButton("Crouch", engine::EKey::C);
        input.BindButton("DragBody", engine::EKey::B);
        input.BindButton("Melee", engine::EKey::V);
        EXPECT_TRUE(world.LoadScene(ScenePath(a_scene)));
        player = world.FindWithTag("Player");
        controller = player->GetComponent<Vesk_Controller>();
        inventory = player->GetComponent<Vesk_Inventory>();
        animator = player->GetComponent<engine::Animator>();
        animator->SetControllerAsset(PlayerKitController());
        manager = Vesk_GameManager::Instance(world);
        help = manager->GetComponent<Vesk_DisplayHelp>();
        keys = MobileInputKeys::Instance(world);
    }

    engine::Node& Node(const char* a_path) const
    {
        engine::Node* node = world.FindByPath(a_path);
        EXPECT_NE(node, nullptr) << a_path;
        return *node;
    }
    template <class T>
    T& Get(const char* a_path) const
    {
        T* component = Node(a_path).GetComponent<T>();
        EXPECT_NE(component, nullptr) << a_path;
        return *component;
    }

    // Frames of a_delta seconds for a_seconds of game time.
    void Run(float a_seconds, float a_delta = k_frame)
    {
        const double end = world.GetTime().FrameTime() + a_seconds - 1e-6;
        while (world.GetTime().FrameTime() < end)
        {
            world.Step(a_delta);
        }
    }
    // Holds the named button through the next frame only.
    void Press(const char* a_button)
    {
        const std::uint64_t next = world.GetTime().FrameCount() + 1;
        device.Press(a_button, next, next + 1);
    }
    void Scroll(float a_amount) { device.Scroll(world.GetTime().FrameCount() + 1, {0.0f, a_amount}); }
    // The base layer plays a_state or is fading into it.
    bool InState(const char* a_state) const
    {
        return animator->GetCurrentAnimatorStateInfo().IsName(a_state) ||
               (animator->IsInTransition() && animator->GetNextAnimatorStateInfo().IsName(a_state));
    }
    // Puts the player at a world point (its trigger overlaps follow at the next physics step).
    void MovePlayer(const engine::Vec3& a_position) { player->SetPosition(a_position); }
};

}  // namespace stealthtest
