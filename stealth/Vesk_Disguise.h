#pragma once
// An outfit pickup with a trigger volume: a folded disguise in the level, or the clothes of a
// knocked-out guard (Vesk_AIDisguise copies the guard's DisguiseID here at its creation). The
// player swaps outfits with it.
//
// While a collider carrying a Vesk_Controller stays in the volume (each physics step), with w =
// the player's Vesk_OutFit.OutfitID and b = the player's animator "BZWep":
//   - w = DisguiseID: with b = 0 the disguise prompt says "Already Wearing" and the disguise
//     touch button is on; otherwise the prompt and the button are off;
//   - otherwise, with b = 0 and no body dragged: the prompt shows the player's outfit name of
//     DisguiseID and the button is on; a press (the "Disguise" button going down, seen by one
//     physics step, or MobileInputKeys' disguisePressed latch, cleared here) sets the player's
//     trigger "Disguise", ChangeID = w, and ChangeCloth() follows 3.5 s later. Presses while
//     that swap is pending are dropped (a second swap would give the player's old outfit back
//     and lose the pickup's). Busy or dragging: the player's weapon is put away (inventory
//     Holster = false), the prompt and the button are off;
//   - a DisguiseID outside the player's table offers nothing (prompt and button off).
// When such a collider leaves, the prompt and the button are off.
// ChangeCloth(): the player (the last one seen in the volume) wears DisguiseID and the pickup
// now offers ChangeID, the outfit the player took off.
//
// Authored fields: DisguiseID (0). ChangeID and player are runtime state; Global_Script and
// displayHelp are found at creation through the object tagged "GlobalManager". Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

class Vesk_DisplayHelp;
class Vesk_GameManager;

class Vesk_Disguise : public engine::Component
{
public:
    static constexpr float k_swapSeconds = 3.5f;

    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnTriggerStay(engine::Collider& a_other) override;
    void OnTriggerExit(engine::Collider& a_other) override;

    void ChangeCloth();
    // A swap was started and ChangeCloth has not run yet.
    bool IsSwapPending() const { return IsDelayedPending("ChangeCloth"); }

    int DisguiseID = 0;
    int ChangeID = 0;
    engine::Handle<engine::Node> player;
    engine::Handle<Vesk_GameManager> Global_Script;
    engine::Handle<Vesk_DisplayHelp> displayHelp;

private:
    void HideOffer() const;
};
