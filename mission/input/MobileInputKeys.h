#pragma once
// The touch-button latch of the HUD (one per scene). Touch buttons call OnClickButton(index),
// which sets a one-shot latch; the gameplay component that consumes the press reads the latch
// as "pressed this frame", together with its keyboard or pad button, and clears it when it
// acts. A latch that nobody consumes stays set and fires when its consumer next runs.
//
//   OnClickButton(i)    0 disguisePressed, 1 pickupPressed, 2 interactPressed,
//                       3 knockoutPressed, 4 dragbodyPressed, 5 shootPressed, 6 aimPressed;
//                       any other index does nothing.
//   OpenInventory()     toggles isOpen; plays the weapon wheel's switch sound when it opens and
//                       its end sound when it closes, once, on the UI audio source of the
//                       scene's game manager (IWeaponWheelSounds; without one, no sound).
//   UpdateInventory(i)  inventorySlots[i] shows inventoryItems[i] (an index outside either
//                       array is ignored).
//   SelectItem(i)       on the scene's inventory (IInventoryControls): SelectGun(true) for 0,
//                       SelectPistol(true) for 1, then SetupWeapon() for every index.
// These are also registered as named operations, for authored buttons.
//
// Instance(world): the first MobileInputKeys in the scene, searched on every call (the static
// slot is never filled). Fields are the authored and runtime state named below; currentSwipe
// is read by the weapon wheel and never written here; startPosition is unused.
// Main thread only.

#include <memory>
#include <vector>

#include "engine/core/Vec2.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"

class MobileInputKeys : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    static MobileInputKeys* Instance(const engine::World& a_world);

    void OnCreate() override;

    void OnClickButton(int buttonIndex);
    void OpenInventory();
    void UpdateInventory(int inventoryPlace);
    void SelectItem(int itemIndex);

    engine::Vec2 currentSwipe;
    engine::Vec2 startPosition;
    bool isOpen = false;
    bool disguisePressed = false;
    bool pickupPressed = false;
    bool interactPressed = false;
    bool knockoutPressed = false;
    bool dragbodyPressed = false;
    bool shootPressed = false;
    bool aimPressed = false;
    std::vector<engine::Handle<engine::Image>> inventorySlots;
    std::vector<std::shared_ptr<engine::Sprite>> inventoryItems;
};
