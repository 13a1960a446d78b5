/*
 * Connects the local player to the camera objects and turns wheel input into slot numbers on the
 * player's Vesk_Inventory. Buttons arrive through SelectWeapon() and swipes through UpdateWheel();
 * both write only ids, and Vesk_Inventory::Select() later turns those ids into the current item.
 * UpdateWheel() also reads the ids back to draw the slots and icons, and runs only while the wheel
 * object is active. The player is looked up through its handle on each use, so a missing player
 * makes these steps do nothing.
 */
#include "stealth/Vesk_GameManager.h"

#include "engine/render/AudioSource.h"
#include "engine/render/Camera.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Image.h"
#include "mission/input/MobileInputKeys.h"
#include "stealth/Vesk_CameraRig.h"
#include "stealth/Vesk_Controller.h"
#include "stealth/Vesk_Inventory.h"
#include "stealth/Vesk_UnlockDoor.h"
#include "stealth/Vesk_WeaponInfo.h"

namespace
{
// Wrap-around for SelectWeapon(); the ids must stay in step with the branches of
// Vesk_Inventory::Select().
constexpr int k_weaponSlots = 2;  // pistol, rifle
// Also the bound for indexing the tools array in UpdateWheel(), so the two must change together.
constexpr int k_toolSlots = 3;    // lock pick, key card, key

// A null a_icon means there is no item, which clears and disables the image. A non-null pointer to
// an empty sprite still leaves the image enabled.
void ShowIcon(engine::Image* a_image, const std::shared_ptr<engine::Sprite>* a_icon)
{
    if (a_image == nullptr)
    {
        return;
    }
    a_image->m_sprite = a_icon != nullptr ? *a_icon : nullptr;
    a_image->SetEnabled(a_icon != nullptr);
}
}  // namespace

void WeaponWheelUI::DescribeFields(engine::RecordFields<WeaponWheelUI>& a_fields)
{
    a_fields.Add("NotSelected", &WeaponWheelUI::NotSelected);
    a_fields.Add("Selected", &WeaponWheelUI::Selected);
    a_fields.Add("Wheel", &WeaponWheelUI::Wheel);
    a_fields.Add("SwitchSFX", &WeaponWheelUI::SwitchSFX);
    a_fields.Add("SwitchEndSFX", &WeaponWheelUI::SwitchEndSFX);
    a_fields.Add("Slot0", &WeaponWheelUI::Slot0);
    a_fields.Add("Slot1", &WeaponWheelUI::Slot1);
    a_fields.Add("Slot2", &WeaponWheelUI::Slot2);
    a_fields.Add("Item1", &WeaponWheelUI::Item1);
    a_fields.Add("Item2", &WeaponWheelUI::Item2);
}

void Vesk_GameManager::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("LocalPlayer", &Vesk_GameManager::m_localPlayer);
    a_fields.Add("cam", &Vesk_GameManager::cam);
    a_fields.Add("Mcamera", &Vesk_GameManager::Mcamera);
    a_fields.Add("Crosshair", &Vesk_GameManager::Crosshair);
    a_fields.Add("showInventory", &Vesk_GameManager::showInventory);
    a_fields.Add("WeaponUI", &Vesk_GameManager::WeaponUI);
    a_fields.Add("UIAudio", &Vesk_GameManager::UIAudio);
    a_fields.Add("lastWeaponIndex", &Vesk_GameManager::lastWeaponIndex);
}

Vesk_GameManager* Vesk_GameManager::Instance(const engine::World& a_world)
{
    return a_world.FindFirst<Vesk_GameManager>();
}

void Vesk_GameManager::OnCreate()
{
    // Registered before the player check below, so both operations exist even when LocalPlayer is
    // not set.
    RegisterOperation("SelectWeapon", [this](int a_index) { SelectWeapon(a_index); });
    RegisterOperation("OpenInventory", [this] { OpenInventory(); });
    engine::Node* player = m_localPlayer.Get();
    if (player == nullptr)
    {
        return;
    }
    if (Vesk_Controller* controller = player->GetComponent<Vesk_Controller>())
    {
        controller->Mcamera = Mcamera;
        controller->VeskManager = this;
    }
    if (const engine::Node* rig = cam.Get())
    {
        if (Vesk_CameraRig* cameraRig = rig->GetComponent<Vesk_CameraRig>())
        {
            cameraRig->target = player;
        }
    }
}

void Vesk_GameManager::OnPhysicsStep()
{
    const engine::Node* player = m_localPlayer.Get();
    if (player == nullptr)
    {
        return;
    }
    if (engine::Node* crosshair = Crosshair.Get())
    {
        const Vesk_Controller* controller = player->GetComponent<Vesk_Controller>();
        // A player without a Vesk_Controller counts as not aiming, which hides the crosshair.
        crosshair->SetActive(controller != nullptr && controller->Aim);
    }
    const engine::Node* wheel = WeaponUI.Wheel.Get();
    Vesk_Inventory* inventory = PlayerInventory();
    if (wheel != nullptr && wheel->ActiveSelf() && inventory != nullptr)
    {
        UpdateWheel(*inventory);
    }
}

void Vesk_GameManager::UpdateWheel(Vesk_Inventory& a_inventory) const
{
    if (const MobileInputKeys* keys = MobileInputKeys::Instance(GetWorld()))
    {
        const engine::Vec2 swipe = keys->currentSwipe;
        // The two tests overlap for y above 0 and up to 0.1, where the later one wins: a swipe of
        // (1, 0.05) sets slot 0 and then slot 1, while (1, 0.5) stays at slot 0. A swipe of (0, 0)
        // changes nothing, so the last selection holds.
        if (swipe.y > 0.0f)
        {
            a_inventory.SelectedSlot = 0;
        }
        if (swipe.y <= 0.1f)
        {
            if (swipe.x > 0.0f)
            {
                a_inventory.SelectedSlot = 1;
            }
            else if (swipe.x < 0.0f)
            {
                a_inventory.SelectedSlot = 2;
            }
        }
    }
    // Listed in slot order, because the loop index is compared with SelectedSlot.
    const engine::Handle<engine::Image>* slots[] = {&WeaponUI.Slot0, &WeaponUI.Slot1, &WeaponUI.Slot2};
    for (int i = 0; i < 3; ++i)
    {
        if (engine::Image* slot = slots[i]->Get())
        {
            slot->m_sprite = i == a_inventory.SelectedSlot ? WeaponUI.Selected : WeaponUI.NotSelected;
        }
    }

    // Chosen by WeaponSlotID alone, so the gun icon stays visible while the tool slot is selected.
    // An id other than 0 or 1 gives no gun and an empty icon.
    const engine::Node* gun = a_inventory.WeaponSlotID == 0   ? a_inventory.PrimaryGun.Get()
                              : a_inventory.WeaponSlotID == 1 ? a_inventory.SecondaryGun.Get()
                                                              : nullptr;
    const Vesk_WeaponInfo* gunInfo = gun != nullptr ? gun->GetComponent<Vesk_WeaponInfo>() : nullptr;
    ShowIcon(WeaponUI.Item1.Get(), gunInfo != nullptr ? &gunInfo->Icon : nullptr);

    // The order must match the AccessToolSlotID values used by Vesk_Inventory::Select(): 0 lock
    // pick, 1 key card, 2 key.
    const engine::Node* tools[] = {a_inventory.AccessToolLockPick.Get(), a_inventory.AccessToolKeyCard.Get(),
                                   a_inventory.AccessToolKey.Get()};
    const int toolSlot = a_inventory.AccessToolSlotID;
    // The range check comes before the indexing, so an id outside 0 to 2 shows no tool instead of
    // reading past the array.
    const engine::Node* tool = toolSlot >= 0 && toolSlot < k_toolSlots ? tools[toolSlot] : nullptr;
    const Vesk_UnlockDoor* toolInfo = tool != nullptr ? tool->GetComponent<Vesk_UnlockDoor>() : nullptr;
    ShowIcon(WeaponUI.Item2.Get(), toolInfo != nullptr ? &toolInfo->Icon : nullptr);
}

void Vesk_GameManager::SelectWeapon(int index)
{
    Vesk_Inventory* inventory = PlayerInventory();
    if (inventory == nullptr)
    {
        return;
    }
    // Starting from lastWeaponIndex 0, SelectWeapon(1) only selects slot 1; further calls with 1
    // move AccessToolSlotID from 0 to 1, to 2, and by (2 + 1) % 3 back to 0. Repeating any index
    // other than 0 or 1 changes nothing.
    if (index != lastWeaponIndex)
    {
        inventory->SelectedSlot = index;
        lastWeaponIndex = index;
        return;
    }
    if (index == 0)
    {
        inventory->WeaponSlotID = (inventory->WeaponSlotID + 1) % k_weaponSlots;
    }
    else if (index == 1)
    {
        inventory->AccessToolSlotID = (inventory->AccessToolSlotID + 1) % k_toolSlots;
    }
}

void Vesk_GameManager::OpenInventory()
{
    showInventory = !showInventory;
    if (engine::Node* wheel = WeaponUI.Wheel.Get())
    {
        // Set from the flag rather than toggled on its own, so the wheel matches what
        // IsWeaponWheelOpen() reports.
        wheel->SetActive(showInventory);
    }
}

Vesk_Inventory* Vesk_GameManager::PlayerInventory() const
{
    const engine::Node* player = m_localPlayer.Get();
    return player != nullptr ? player->GetComponent<Vesk_Inventory>() : nullptr;
}
