#pragma once
// What the camera rig asks of the scene's game manager (the object tagged "GlobalManager"):
// the player it wired up and whether the weapon wheel is open. The game manager implements it.

namespace engine
{
class Node;
}  // namespace engine

class IStealthGameManager
{
public:
    virtual ~IStealthGameManager() = default;
    // The player's object, or null.
    virtual engine::Node* LocalPlayer() const = 0;
    virtual bool IsWeaponWheelOpen() const = 0;
};
