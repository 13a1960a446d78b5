#pragma once
// The scene's manager object (one per scene, on the object tagged "GlobalManager", which also
// carries the Vesk_DisplayHelp prompt board): wires the player to the cameras, shows the
// crosshair while aiming and drives the weapon wheel.
//
// On creation, with LocalPlayer set: the player's Vesk_Controller gets Mcamera and this manager;
// the Vesk_CameraRig on cam gets the player's node as target. Registers the operations
// "SelectWeapon" (int, the wheel's buttons) and "OpenInventory".
// Each physics step while LocalPlayer exists: Crosshair is active exactly while the player's
// controller aims; while the wheel object is active: MobileInputKeys' currentSwipe picks the
// player inventory's SelectedSlot (y > 0: slot 0; then with y <= 0.1, x > 0: slot 1, x < 0:
// slot 2), Slot0..Slot2 show Selected for the selected slot and NotSelected otherwise, Item1
// shows the icon of the gun in WeaponSlotID's slot and Item2 that of the tool in
// AccessToolSlotID's slot (enabled; an empty slot: no sprite, disabled).
// SelectWeapon(index): another button than last time selects wheel slot index and remembers it
// in lastWeaponIndex; the same button again cycles within its slot (slot 0: WeaponSlotID
// 0 -> 1 -> 0; slot 1: AccessToolSlotID 0 -> 1 -> 2 -> 0). OpenInventory(): toggles
// showInventory and activates the wheel exactly while it is open.
// Instance(world): the first Vesk_GameManager of the scene, searched on every call.
// The touch inventory's sounds (IWeaponWheelSounds) are UIAudio and the wheel's SwitchSFX /
// SwitchEndSFX.
//
// Main thread only.

#include <memory>

#include "engine/render/AudioClip.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"
#include "engine/ui/Sprite.h"
#include "mission/input/IInventoryControls.h"
#include "stealth/IStealthGameManager.h"

namespace engine
{
class AudioSource;
class Camera;
class Image;
}  // namespace engine
class Vesk_Inventory;

struct WeaponWheelUI
{
    static void DescribeFields(engine::RecordFields<WeaponWheelUI>& a_fields);

    std::shared_ptr<engine::Sprite> NotSelected;
    std::shared_ptr<engine::Sprite> Selected;
    engine::Handle<engine::Node> Wheel;
    std::shared_ptr<engine::AudioClip> SwitchSFX;
    std::shared_ptr<engine::AudioClip> SwitchEndSFX;
    engine::Handle<engine::Image> Slot0;
    engine::Handle<engine::Image> Slot1;
    engine::Handle<engine::Image> Slot2;
    engine::Handle<engine::Image> Item1;
    engine::Handle<engine::Image> Item2;
};

class Vesk_GameManager : public engine::Component, public IStealthGameManager, public IWeaponWheelSounds
{
public:
    static void DescribeFields(engine::FieldList& a_fields);
    static Vesk_GameManager* Instance(const engine::World& a_world);

    void OnCreate() override;
    void OnPhysicsStep() override;

    void SelectWeapon(int index);
    void OpenInventory();

    // IStealthGameManager
    engine::Node* LocalPlayer() const override { return m_localPlayer.Get(); }
    bool IsWeaponWheelOpen() const override { return showInventory; }
    // IWeaponWheelSounds
    engine::AudioSource* UIAudioSource() override { return UIAudio.Get(); }
    std::shared_ptr<engine::AudioClip> SwitchSound() override { return WeaponUI.SwitchSFX; }
    std::shared_ptr<engine::AudioClip> SwitchEndSound() override { return WeaponUI.SwitchEndSFX; }

    engine::Handle<engine::Node> m_localPlayer;  // authored as "LocalPlayer"
    engine::Handle<engine::Node> cam;
    engine::Handle<engine::Camera> Mcamera;
    engine::Handle<engine::Node> Crosshair;
    bool showInventory = false;
    WeaponWheelUI WeaponUI;
    engine::Handle<engine::AudioSource> UIAudio;
    int lastWeaponIndex = 0;

private:
    Vesk_Inventory* PlayerInventory() const;
    void UpdateWheel(Vesk_Inventory& a_inventory) const;
};
