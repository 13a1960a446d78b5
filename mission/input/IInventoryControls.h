#pragma once
// What the touch inventory asks of the scene's other game components, so that this leaf
// library does not depend on the stealth kit that depends on it: the player's inventory
// implements IInventoryControls, the scene's game manager IWeaponWheelSounds. MobileInputKeys
// finds them in the scene when a control is used.

#include <memory>

namespace engine
{
class AudioClip;
class AudioSource;
}  // namespace engine

// The player's inventory as the slot buttons drive it.
class IInventoryControls
{
public:
    virtual ~IInventoryControls() = default;
    virtual void SelectGun(bool a_state) = 0;
    virtual void SelectPistol(bool a_state) = 0;
    virtual void SetupWeapon() = 0;
};

// The UI sound source and the weapon wheel's open and close sounds.
class IWeaponWheelSounds
{
public:
    virtual ~IWeaponWheelSounds() = default;
    virtual engine::AudioSource* UIAudioSource() = 0;
    virtual std::shared_ptr<engine::AudioClip> SwitchSound() = 0;
    virtual std::shared_ptr<engine::AudioClip> SwitchEndSound() = 0;
};
