// Outfits and disguise pickups: the worn model and body material, the offer at a pickup, the
// swap 3.5 s after the press, refusals while busy or dragging, and presses while a swap is
// pending.

#include <gtest/gtest.h>

#include "StealthLevel.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/ui/Text.h"
#include "stealth/Vesk_Disguise.h"
#include "stealth/Vesk_OutFit.h"

namespace
{
using stealthtest::StealthLevel;

constexpr engine::Vec3 k_atPickup{0.5f, 0.0f, -20.0f};

std::string Offer(const StealthLevel& a_level)
{
    return a_level.help->Disguise_Show ? a_level.help->Disguise_Text->m_text : std::string();
}

bool DisguiseButtonOn(StealthLevel& a_level)
{
    return a_level.Node("HUD/DisguiseButton").ActiveSelf();
}

TEST(Outfit, WearsOneModelAndItsBodyMaterialWithTheIdPulledIntoTheTable)
{
    struct Case
    {
        int id;
        int worn;
        const char* shown;     // the one active model
        const char* material;  // on the body afterwards
    };
    // Guard A and Guard B share the uniform model: wearing B keeps it on although A's entry
    // (not worn) names it too. The uniforms change no material ("": the body keeps none).
    for (const Case& c : {Case{0, 0, "Civilian", "skin-civilian"}, Case{1, 1, "Worker", "skin-worker"},
                          Case{3, 3, "Uniform", ""}, Case{7, 3, "Uniform", ""}, Case{-2, 0, "Civilian", "skin-civilian"}})
    {
        SCOPED_TRACE(c.id);
        StealthLevel level;
        auto& outfits = level.player->GetComponent<Vesk_OutFit>()[0];
        outfits.OutfitID = c.id;
        level.Run(0.05f);
        EXPECT_EQ(outfits.OutfitID, c.worn);
        for (const char* model : {"Civilian", "Worker", "Uniform"})
        {
            EXPECT_EQ(level.Node((std::string("Player/") + model).c_str()).ActiveSelf(), std::string(model) == c.shown)
                << model;
        }
        auto& body = level.Get<engine::SkinnedMeshRenderer>("Player/Body");
        const auto material = body.GetSharedMaterial(0);
        EXPECT_EQ(material != nullptr ? material->Name() : std::string(), c.material);
    }
}

TEST(Disguise, ThePickupOffersItsOutfitAndSwapsThreeAndAHalfSecondsAfterThePress)
{
    StealthLevel level;
    auto& pickup = level.Get<Vesk_Disguise>("FoldedUniform");
    auto& outfits = *level.player->GetComponent<Vesk_OutFit>();
    level.MovePlayer(k_atPickup);
    level.Run(0.1f);
    EXPECT_EQ(Offer(level), "Guard A");
    EXPECT_TRUE(DisguiseButtonOn(level));

    level.keys->OnClickButton(0);
    level.Run(0.1f);
    EXPECT_TRUE(level.InState("Disguise"));
    EXPECT_FALSE(level.keys->disguisePressed);
    EXPECT_EQ(Offer(level), "");  // busy changing
    level.Run(Vesk_Disguise::k_swapSeconds - 0.3f);
    EXPECT_EQ(outfits.OutfitID, 0);
    level.Run(0.3f);
    EXPECT_EQ(outfits.OutfitID, 2);
    EXPECT_EQ(pickup.DisguiseID, 0);  // now holds the clothes taken off
    level.Run(0.1f);
    EXPECT_TRUE(level.Node("Player/Uniform").ActiveSelf());
    EXPECT_EQ(Offer(level), "Civilian");

    level.MovePlayer({0.5f, 0.0f, -10.0f});
    level.Run(0.1f);
    EXPECT_EQ(Offer(level), "");
    EXPECT_FALSE(DisguiseButtonOn(level));
}

TEST(Disguise, PressesWhileASwapIsPendingAreDropped)
{
    // The swap clip here does not mark the player busy, so the offer stays open during the
    // swap; a second swap would hand the old outfit back and lose the pickup's.
    StealthLevel level;
    level.animator->SetControllerAsset(stealthtest::PlayerKitController(false));
    auto& pickup = level.Get<Vesk_Disguise>("FoldedUniform");
    auto& outfits = *level.player->GetComponent<Vesk_OutFit>();
    level.MovePlayer(k_atPickup);
    level.Run(0.1f);
    level.Press("Disguise");
    level.Run(1.0f);
    EXPECT_TRUE(pickup.IsSwapPending());
    EXPECT_EQ(Offer(level), "Guard A");
    level.Press("Disguise");
    level.Run(0.1f);
    level.keys->OnClickButton(0);
    level.Run(3.0f);
    EXPECT_FALSE(level.keys->disguisePressed);
    EXPECT_EQ(outfits.OutfitID, 2);
    EXPECT_EQ(pickup.DisguiseID, 0);
    level.Run(4.0f);
    EXPECT_EQ(outfits.OutfitID, 2);
    EXPECT_EQ(pickup.DisguiseID, 0);

    level.Press("Disguise");  // a new press after the swap swaps back
    level.Run(Vesk_Disguise::k_swapSeconds + 0.1f);
    EXPECT_EQ(outfits.OutfitID, 0);
    EXPECT_EQ(pickup.DisguiseID, 2);
}

TEST(Disguise, BusyOrDraggingRefusesAndPutsTheWeaponAway)
{
    struct Case
    {
        bool busy;
        bool dragging;
        int wearing;
        const char* offer;
    };
    for (const Case& c : {Case{true, false, 0, ""}, Case{false, true, 0, ""}, Case{false, false, 2, "Already Wearing"},
                          Case{true, false, 2, ""}})
    {
        SCOPED_TRACE(testing::Message() << "busy " << c.busy << " dragging " << c.dragging << " wearing " << c.wearing);
        StealthLevel level;
        auto& outfits = *level.player->GetComponent<Vesk_OutFit>();
        outfits.OutfitID = c.wearing;
        level.controller->DragBody = c.dragging;
        level.animator->SetBool("Busy", c.busy);
        level.inventory->PrimaryGun = &level.Node("Pistol");
        level.inventory->equipGun = true;  // draw the pistol first
        level.Run(0.1f);
        level.MovePlayer(k_atPickup);
        level.Run(0.1f);
        EXPECT_EQ(Offer(level), c.offer);
        EXPECT_EQ(DisguiseButtonOn(level), std::string(c.offer) != "");
        // Refusing an outfit puts the weapon away; at the outfit already worn it stays drawn.
        EXPECT_EQ(level.inventory->Holster, c.wearing == 2);
        level.Press("Disguise");
        level.Run(Vesk_Disguise::k_swapSeconds + 0.5f);
        EXPECT_EQ(outfits.OutfitID, c.wearing);
        EXPECT_FALSE(level.InState("Disguise"));
    }
}

TEST(Disguise, AnOutfitOutsideThePlayersTableIsNotOffered)
{
    StealthLevel level;
    level.Get<Vesk_Disguise>("FoldedUniform").DisguiseID = 9;
    level.MovePlayer(k_atPickup);
    level.Run(0.1f);
    EXPECT_EQ(Offer(level), "");
    level.Press("Disguise");
    level.Run(4.0f);
    EXPECT_EQ(level.player->GetComponent<Vesk_OutFit>()->OutfitID, 0);
}

}  // namespace
