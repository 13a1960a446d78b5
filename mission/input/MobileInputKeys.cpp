/*
 * Turns touch-button presses into state that other components poll. Authored buttons reach the
 * methods through the operations bound in OnCreate. The inventory and the sounds are looked up at
 * the moment of use, so a scene may lack either and the rest of the action still runs.
 */
#include "mission/input/MobileInputKeys.h"

#include "engine/render/AudioSource.h"
#include "engine/scene/World.h"
#include "mission/input/IInventoryControls.h"

void MobileInputKeys::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("currentSwipe", &MobileInputKeys::currentSwipe);
    a_fields.Add("startPosition", &MobileInputKeys::startPosition);
    a_fields.Add("isOpen", &MobileInputKeys::isOpen);
    a_fields.Add("disguisePressed", &MobileInputKeys::disguisePressed);
    a_fields.Add("pickupPressed", &MobileInputKeys::pickupPressed);
    a_fields.Add("interactPressed", &MobileInputKeys::interactPressed);
    a_fields.Add("knockoutPressed", &MobileInputKeys::knockoutPressed);
    a_fields.Add("dragbodyPressed", &MobileInputKeys::dragbodyPressed);
    a_fields.Add("shootPressed", &MobileInputKeys::shootPressed);
    a_fields.Add("aimPressed", &MobileInputKeys::aimPressed);
    a_fields.Add("inventorySlots", &MobileInputKeys::inventorySlots);
    a_fields.Add("inventoryItems", &MobileInputKeys::inventoryItems);
}

MobileInputKeys* MobileInputKeys::Instance(const engine::World& a_world)
{
    // May be null: LimitCameraRotation tests the result before it reads isOpen.
    return a_world.FindFirst<MobileInputKeys>();
}

void MobileInputKeys::OnCreate()
{
    RegisterOperation("OnClickButton", [this](int a_index) { OnClickButton(a_index); });
    RegisterOperation("OpenInventory", [this] { OpenInventory(); });
    RegisterOperation("UpdateInventory", [this](int a_place) { UpdateInventory(a_place); });
    RegisterOperation("SelectItem", [this](int a_index) { SelectItem(a_index); });
}

void MobileInputKeys::OnClickButton(int buttonIndex)
{
    // The position in this array is the button index, so index 5 sets shootPressed. An entry
    // inserted in the middle would shift the meaning of each later authored button.
    bool* const latches[] = {&disguisePressed, &pickupPressed,  &interactPressed, &knockoutPressed,
                             &dragbodyPressed, &shootPressed, &aimPressed};
    if (buttonIndex >= 0 && buttonIndex < static_cast<int>(std::size(latches)))
    {
        *latches[buttonIndex] = true;
    }
}

void MobileInputKeys::OpenInventory()
{
    // Toggled before the sounds are looked up, so the inventory opens in a silent scene too, and
    // the choice of sound below sees the new state.
    isOpen = !isOpen;
    IWeaponWheelSounds* sounds = GetWorld().FindFirst<IWeaponWheelSounds>();
    if (sounds == nullptr)
    {
        return;
    }
    if (engine::AudioSource* source = sounds->UIAudioSource())
    {
        source->PlayOneShot(isOpen ? sounds->SwitchSound() : sounds->SwitchEndSound());
    }
}

void MobileInputKeys::UpdateInventory(int inventoryPlace)
{
    // The index comes from a button binding; an index outside either array is an authoring
    // slip that must not read past them.
    if (inventoryPlace < 0 || static_cast<std::size_t>(inventoryPlace) >= inventorySlots.size() ||
        static_cast<std::size_t>(inventoryPlace) >= inventoryItems.size())
    {
        return;
    }
    // An empty handle gives null, and that slot keeps what it shows.
    if (engine::Image* slot = inventorySlots[static_cast<std::size_t>(inventoryPlace)].Get())
    {
        slot->m_sprite = inventoryItems[static_cast<std::size_t>(inventoryPlace)];
    }
}

void MobileInputKeys::SelectItem(int itemIndex)
{
    IInventoryControls* inventory = GetWorld().FindFirst<IInventoryControls>();
    if (inventory == nullptr)
    {
        return;
    }
    if (itemIndex == 0)
    {
        inventory->SelectGun(true);
    }
    else if (itemIndex == 1)
    {
        inventory->SelectPistol(true);
    }
    // Comes after the selection because it takes no index: the inventory can learn the choice only
    // from the calls above.
    inventory->SetupWeapon();
}
