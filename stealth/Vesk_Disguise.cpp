/*
 * Offers an outfit swap to a player standing in the trigger volume and carries it out after a
 * delay. Each OnTriggerStay call hides the offer, or shows it and, if the outfit is not already
 * worn, looks for a press. A press starts the animation and schedules ChangeCloth, which exchanges
 * the two outfit IDs. The player handle and ChangeID carry the state across that delay.
 */
#include "stealth/Vesk_Disguise.h"

#include "engine/animation/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "mission/input/MobileInputKeys.h"
#include "stealth/PlayerQueries.h"
#include "stealth/Vesk_Controller.h"
#include "stealth/Vesk_DisplayHelp.h"
#include "stealth/Vesk_GameManager.h"
#include "stealth/Vesk_Inventory.h"
#include "stealth/Vesk_OutFit.h"

void Vesk_Disguise::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("DisguiseID", &Vesk_Disguise::DisguiseID);
    a_fields.Add("ChangeID", &Vesk_Disguise::ChangeID);
}

void Vesk_Disguise::OnCreate()
{
    Global_Script = stealth::FindGlobalManager(GetWorld());
    displayHelp = stealth::PromptBoard(Global_Script);
    // CallDelayed and IsSwapPending refer to the operation by this same string, so the three must
    // stay identical.
    RegisterOperation("ChangeCloth", [this] { ChangeCloth(); });
}

void Vesk_Disguise::OnTriggerStay(engine::Collider& a_other)
{
    engine::Node& playerNode = a_other.GetNode();
    const Vesk_Controller* controller = playerNode.GetComponent<Vesk_Controller>();
    Vesk_OutFit* outfits = playerNode.GetComponent<Vesk_OutFit>();
    if (controller == nullptr || outfits == nullptr)
    {
        return;
    }
    // Stored before the early returns, so the delayed ChangeCloth can still find the player after
    // they have left the volume.
    player = &playerNode;
    const int worn = outfits->OutfitID;
    const bool idle = stealth::Busy(playerNode) == 0.0f;
    Vesk_DisplayHelp* help = displayHelp.Get();
    const engine::Vec3 position = GetNode().Position();

    if (worn == DisguiseID)
    {
        if (!idle)
        {
            HideOffer();
        }
        else if (help != nullptr)
        {
            help->Show_Disguise(position, "Already Wearing");
            help->EnableDisable_DisguiseButton(true);
        }
        return;
    }
    if (!idle || controller->DragBody)
    {
        if (Vesk_Inventory* inventory = playerNode.GetComponent<Vesk_Inventory>())
        {
            inventory->Holster = false;
        }
        HideOffer();
        return;
    }
    const OutfitSettings* offered = outfits->Outfit(DisguiseID);
    if (offered == nullptr)
    {
        HideOffer();
        return;
    }
    if (help != nullptr)
    {
        help->Show_Disguise(position, offered->OutFitName);
        help->EnableDisable_DisguiseButton(true);
    }
    MobileInputKeys* keys = MobileInputKeys::Instance(GetWorld());
    if (!stealth::Pressed(GetWorld(), "Disguise", keys != nullptr ? &keys->disguisePressed : nullptr))
    {
        return;
    }
    // The latch is cleared before the pending check, so a tap made during a swap is used up
    // instead of starting another swap afterwards.
    if (keys != nullptr)
    {
        keys->disguisePressed = false;
    }
    if (IsSwapPending())
    {
        return;
    }
    if (engine::Animator* animator = playerNode.GetComponent<engine::Animator>())
    {
        animator->SetTrigger("Disguise");
    }
    // With worn = 0 and DisguiseID = 2, ChangeID keeps 0; ChangeCloth then sets OutfitID to 2 and
    // DisguiseID to 0, so the pickup offers the old outfit.
    ChangeID = worn;
    CallDelayed("ChangeCloth", k_swapSeconds);
}

void Vesk_Disguise::OnTriggerExit(engine::Collider& a_other)
{
    // Leaving only withdraws the offer; a swap already scheduled is not cancelled here.
    if (a_other.GetNode().GetComponent<Vesk_Controller>() != nullptr)
    {
        HideOffer();
    }
}

void Vesk_Disguise::ChangeCloth()
{
    const engine::Node* playerNode = player.Get();
    Vesk_OutFit* outfits = playerNode != nullptr ? playerNode->GetComponent<Vesk_OutFit>() : nullptr;
    if (outfits == nullptr)
    {
        // Returning before either ID is written keeps the pickup's outfit when the player can no
        // longer be found.
        return;
    }
    outfits->OutfitID = DisguiseID;
    DisguiseID = ChangeID;
}

void Vesk_Disguise::HideOffer() const
{
    if (Vesk_DisplayHelp* help = displayHelp.Get())
    {
        help->Hide_Disguise();
        help->EnableDisable_DisguiseButton(false);
    }
}
